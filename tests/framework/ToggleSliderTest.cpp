/*
 * Drives a ToggleSlider through a real engine, scene, input system and UI system, and checks its
 * state, the values passed to OnValueChanged, and the knob's position and paint against each
 * other. Build assembles the widget and runs one frame, so a test starts with the default state
 * already reported and one entry in changes. The pointer helpers inject an event and then step a
 * frame, while Run just lets time pass. Build has to come before KnobX or ExpectPainted, because
 * the pointers they use are null until then.
 */
#include "framework/ToggleSlider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UIText.h"

using namespace engine;

namespace Pellmoor {
namespace {

// Frames of 1/64 s are exact in binary, so a 0.25 s slide ends on its 16th frame.
constexpr float kDt = 1.0f / 64;
constexpr Color kOff{1, 0, 0, 1};
constexpr Color kOn{0, 1, 0, 1};

// A switch in the middle of a 1080 × 1920 screen at scale 1: a 200 × 80 body with a 100 wide
// track and a knob, and the two labels. Track-local x is the screen x minus 540.
class ToggleSliderTest : public ::testing::Test {
protected:
    void Build(float animSpeed, bool followsMouse, bool defaultIsOn = false) {
        ui->SetScreenSize(Vec2{1080, 1920});
        UIRect* canvas = Rect("Canvas", nullptr, {1080, 1920});
        canvas->GetSceneObject()->AddComponent<UICanvas>();
        UIRect* body = Rect("Toggle", canvas, {200, 80});
        body->GetSceneObject()->AddComponent<Image>();
        track = Rect("Track", body, {100, 60});
        knob = Rect("Knob", track, {40, 40});
        knobImage = knob->GetSceneObject()->AddComponent<Image>();
        textOn = Rect("On", body, {80, 40})->GetSceneObject()->AddComponent<Text>();
        textOff = Rect("Off", body, {80, 40})->GetSceneObject()->AddComponent<Text>();
        // Uneven channels make it visible if painting overwrites more than the alpha; the 0.5
        // alpha itself is expected to be replaced.
        textOn->SetColor({0.2f, 0.3f, 0.4f, 0.5f});

        slider = body->GetSceneObject()->AddComponent<ToggleSlider>();
        slider->defaultIsOn = defaultIsOn;
        slider->handle = knob;
        slider->handleSlideArea = track;
        slider->handleAnimSpeed = animSpeed;
        slider->handleFollowsMouse = followsMouse;
        slider->handleColorGraphic = knobImage;
        slider->handleOnColor = kOn;
        slider->handleOffColor = kOff;
        slider->textON = textOn;
        slider->textOFF = textOff;
        // The listener goes in before the first frame, because that frame reports the default
        // state. Added later, it would miss the leading entry that the tests count on in changes.
        slider->OnValueChanged.AddListener([this](bool on) { changes.push_back(on); });
        // The layout is brought up to date first, so the first frame places the knob on a track
        // that has its size.
        ui->UpdateLayout();
        engine.Step(kDt);  // first frame: default state, painted
    }
    UIRect* Rect(const std::string& name, UIRect* parent, Vec2 size) {
        SceneObject* o = scene.CreateObject(name, std::make_unique<UIRect>());
        auto* r = static_cast<UIRect*>(o->GetTransform());
        if (parent)
            r->SetParent(parent, false);
        r->SetSizeDelta(size);
        return r;
    }
    static Vec2 At(float trackX) { return {540 + trackX, 960}; }
    void Run(float seconds) {
        // Adding 0.5 before the cast rounds to the nearest whole frame: 0.125 s gives 8.5, cut to
        // 8 frames.
        for (int i = 0; i < static_cast<int>(seconds / kDt + 0.5f); ++i)
            engine.Step(kDt);
    }
    // Each pointer helper steps its own frame, so a press, a move and a release reach the slider
    // in separate frames. A running slide therefore also advances by 1/64 s per call.
    void Down(float x) {
        input->InjectPointerDown(At(x));
        engine.Step(kDt);
    }
    void Move(float x) {
        input->InjectPointerMove(At(x));
        engine.Step(kDt);
    }
    void Up(float x) {
        input->InjectPointerUp(At(x));
        engine.Step(kDt);
    }
    void Press(float x) {
        Down(x);
        Up(x);
    }
    float KnobX() const { return knob->AnchoredPosition().x; }
    // The paint for progress t: knob tint, ON alpha t, OFF alpha 1 - t.
    void ExpectPainted(float t) const {
        // On this 100 wide track the progress is (knob x + 50) / 100. A knob at 10 gives t = 0.6:
        // red 0.4, green 0.6, ON alpha 0.6 and OFF alpha 0.4.
        Color c = knobImage->GetColor();
        EXPECT_FLOAT_EQ(c.r, 1 - t);
        EXPECT_FLOAT_EQ(c.g, t);
        EXPECT_FLOAT_EQ(c.a, 1);
        EXPECT_FLOAT_EQ(textOn->GetColor().a, t);
        EXPECT_FLOAT_EQ(textOff->GetColor().a, 1 - t);
    }

    // Members are initialised in this order and destroyed in reverse. The log comes first so that
    // it covers the engine's whole life, and scene, input and ui need an engine that already
    // exists.
    LogCapture log;
    Engine engine;
    Scene& scene = engine.CreateScene("UI");
    InputSystem* input = engine.AddSystem<InputSystem>();
    UISystem* ui = engine.AddSystem<UISystem>();
    ToggleSlider* slider = nullptr;
    UIRect* track = nullptr;
    UIRect* knob = nullptr;
    Image* knobImage = nullptr;
    Text* textOn = nullptr;
    Text* textOff = nullptr;
    std::vector<bool> changes;
};

TEST_F(ToggleSliderTest, FirstFrameAndSetToggleWithoutAnimationPlaceAndPaint) {
    Build(0.25f, false, false);
    EXPECT_EQ(changes, (std::vector<bool>{false}));
    EXPECT_EQ(knob->AnchoredPosition(), (Vec2{-50, 0}));
    ExpectPainted(0);

    // No frame is stepped after this call, so state, knob and paint must all be in place when it
    // returns.
    slider->SetToggle(true, false);
    EXPECT_TRUE(slider->IsOn());
    EXPECT_EQ(knob->AnchoredPosition(), (Vec2{50, 0}));
    ExpectPainted(1);
    // Labels keep their colour channels.
    EXPECT_EQ(textOn->GetColor(), (Color{0.2f, 0.3f, 0.4f, 1}));

    slider->SetToggle(true, false);  // the same state is still reported
    EXPECT_EQ(changes, (std::vector<bool>{false, true, true}));

    slider->SetIsOn(false);  // the state alone: nothing told, nothing moved
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_EQ(KnobX(), 50);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ToggleSliderTest, ToggleSlidesWithEaseOutAndPaintsFromTheKnob) {
    Build(0.25f, false);
    slider->Toggle();
    EXPECT_TRUE(slider->IsOn());
    EXPECT_EQ(changes.back(), true);
    // Half of the slide time is 8 frames. Ease-out has covered 0.875 of the way by then, and the
    // paint follows that knob position rather than the new on state.
    Run(0.125f);
    EXPECT_FLOAT_EQ(KnobX(), 37.5f);  // -50 + 100 × (1 - 0.5³)
    ExpectPainted(0.875f);
    Run(0.125f);
    EXPECT_FLOAT_EQ(KnobX(), 50);
    ExpectPainted(1);

    // Without a slide time the knob jumps.
    slider->handleAnimSpeed = 0;
    slider->Toggle();
    EXPECT_FLOAT_EQ(KnobX(), -50);
    ExpectPainted(0);
}

TEST_F(ToggleSliderTest, SwitchWithoutAnimationDuringASlideStaysSwitched) {
    Build(0.25f, false);
    slider->Toggle();
    Run(0.125f);
    // The knob is at 37.5 on its way to 50 here. The call has to end that slide as well as move
    // the knob, or the next 0.25 s would carry it on to the on side.
    slider->SetToggle(false, false);
    Run(0.25f);
    EXPECT_FALSE(slider->IsOn());
    EXPECT_FLOAT_EQ(KnobX(), -50);
    ExpectPainted(0);
}

// A tap switches wherever it lands on the widget: on the knob, on either half of the track,
// beside the track on the body; with the knob following the pointer too.
class ToggleSliderTapTest : public ToggleSliderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ToggleSliderTapTest, TapAnywhereSwitches) {
    // A slide time of 0 makes the knob jump, so its place can be checked right after the tap
    // without running more frames.
    Build(0, GetParam());
    // The taps run in order on one switch, and each starts from the state the previous one left.
    // The body reaches 100 to either side and the track 50, so -90 lies on the body beside the
    // track.
    const struct {
        float x;
        bool on;
    } taps[] = {
        {-50, true},  // the knob of an off switch
        {50, false},  // the knob of an on switch
        {20, true},  {-20, false}, {0, true}, {-90, false},
    };
    for (const auto& t : taps) {
        SCOPED_TRACE(t.x);
        Press(t.x);
        EXPECT_EQ(slider->IsOn(), t.on);
        EXPECT_FLOAT_EQ(KnobX(), t.on ? 50 : -50);
        ExpectPainted(t.on ? 1 : 0);
    }
    // The first false comes from Build, followed by one report for each of the six taps.
    EXPECT_EQ(changes, (std::vector<bool>{false, true, false, true, false, true, false}));
}

INSTANTIATE_TEST_SUITE_P(Knob, ToggleSliderTapTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Follows" : "Stays"; });

TEST_F(ToggleSliderTest, DragWithoutFollowingSwitchesAtEveryCrossing) {
    Build(0, false);
    Down(-40);
    // From -40 to -10 the pointer stays on the off half, so nothing switches until it passes the
    // middle at 0.
    Move(-10);
    EXPECT_FLOAT_EQ(KnobX(), -50);  // the knob does not follow
    Move(30);
    EXPECT_TRUE(slider->IsOn());
    EXPECT_FLOAT_EQ(KnobX(), 50);
    Move(-30);
    EXPECT_FALSE(slider->IsOn());
    // The release adds no change of its own: a drag that has switched must not count as a tap too,
    // which would flip the state once more.
    Up(-30);
    EXPECT_EQ(changes, (std::vector<bool>{false, true, false}));
}

TEST_F(ToggleSliderTest, FollowingKnobTracksThePointerAndTheReleaseSideDecides) {
    Build(0.25f, true);
    Down(-50);
    Move(80);
    EXPECT_FLOAT_EQ(KnobX(), 50);  // clamped to the track
    Move(10);
    EXPECT_FLOAT_EQ(KnobX(), 10);
    // While the knob is held, the paint follows it but the state waits for the release, even
    // though 10 is already on the on half.
    EXPECT_FALSE(slider->IsOn());
    ExpectPainted(0.6f);
    EXPECT_EQ(changes.size(), 1u);

    Up(10);
    EXPECT_TRUE(slider->IsOn());
    EXPECT_EQ(changes.back(), true);
    // The knob slides the remaining way from 10 to 50, not from the off end.
    Run(0.25f);
    EXPECT_FLOAT_EQ(KnobX(), 50);
    ExpectPainted(1);
}

TEST_F(ToggleSliderTest, FollowingKnobReleasedOnItsOwnSideStaysWhereItWasLeft) {
    Build(0.25f, true);
    Down(-50);
    // The pointer travels 40 units, so the release is judged by its side and not as a tap. -10 is
    // still on the off half: no switch, no report, and no slide back to -50.
    Move(-10);
    Up(-10);
    Run(0.25f);
    EXPECT_FALSE(slider->IsOn());
    EXPECT_FLOAT_EQ(KnobX(), -10);
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(ToggleSliderTest, MissingPartsAreNamedAndNothingBreaks) {
    // The widget is assembled by hand because Build would supply the parts that have to be absent
    // here. The fixture's slider and knob stay null, so just the state of bare can be checked.
    ui->SetScreenSize(Vec2{1080, 1920});
    UIRect* canvas = Rect("Canvas", nullptr, {1080, 1920});
    canvas->GetSceneObject()->AddComponent<UICanvas>();
    UIRect* body = Rect("Toggle", canvas, {200, 80});
    body->GetSceneObject()->AddComponent<Image>();
    auto* bare = body->GetSceneObject()->AddComponent<ToggleSlider>();
    engine.Step(kDt);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[ToggleSlider] Toggle is missing: handle, handleSlideArea, handleColorGraphic, "
                             "textON, textOFF"));
    // With no track to measure against, a tap on the body still has to switch.
    Press(20);
    EXPECT_FALSE(bare->IsOn());  // default on, tapped once
    bare->Toggle();
    engine.Step(kDt);
    EXPECT_TRUE(bare->IsOn());
}

}  // namespace
}  // namespace Pellmoor
