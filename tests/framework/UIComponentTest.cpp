/*
 * Runs a real engine with one scene and checks UI effects, list items and safe-area anchors
 * through what they leave on transforms, events and the log. An effect test starts a motion, then
 * passes a reader to the timeline helper, which steps the engine and compares values at given
 * frames and during a rest period afterwards. Effect durations are whole numbers of frames: 0.125
 * s is 8 frames of 1/64 s.
 */
#include "framework/UIComponent.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UISystem.h"
#include "framework/ClickableListItem.h"
#include "framework/RecyclableListItem.h"
#include "framework/ScreenSafeArea.h"
#include "framework/UIAnimation.h"

using namespace engine;

namespace Pellmoor {
namespace {

// Frames of 1/64 s are exact in binary, so every step of an effect ends on the frame its
// routine moves on.
constexpr float kDt = 1.0f / 64;

class UIComponentTest : public ::testing::Test {
protected:
    template <class T = UIComponent>
    T* MakeWidget(const std::string& name) {
        SceneObject* o = scene.CreateObject(name, std::make_unique<UIRect>());
        return o->AddComponent<T>();
    }
    // Steps frame by frame and checks the value read after the listed frames (counted from
    // the last call), then that it stays at `rest` until `untilFrame`.
    void ExpectTimeline(const std::function<float()>& read, const std::vector<std::pair<int, float>>& samples,
                        float rest, int untilFrame) {
        // The count restarts on each call, so a second timeline is measured from its own start.
        // Samples must be in ascending frame order, because the loop only steps forward.
        int frame = 0;
        for (const auto& [at, value] : samples) {
            while (frame < at) {
                engine.Step(kDt);
                ++frame;
            }
            EXPECT_NEAR(read(), value, 1e-4) << "at frame " << frame;
        }
        // Does nothing when untilFrame is not beyond the last sample. The assertion leaves the
        // helper at the first wrong frame, so a motion that goes on does not report each later
        // one.
        while (frame < untilFrame) {
            engine.Step(kDt);
            ++frame;
            ASSERT_NEAR(read(), rest, 1e-4) << "at frame " << frame;
        }
    }

    // Members are built in this order and destroyed in reverse, so the capture exists before the
    // engine starts and until it has shut down.
    LogCapture log;
    Engine engine;
    Scene& scene = engine.CreateScene("UI");
};

TEST_F(UIComponentTest, ShakeGoesLeftRightLeftThenBack) {
    UIComponent* w = MakeWidget("Button");
    UIRect* r = w->RectT();
    ASSERT_NE(r, nullptr);
    // Three swings of 8 frames and an 8-frame return make 32 frames: 0 to -10, to 10, to -10, to
    // 0. The motion is linear, so frame 4 reads -5.
    w->Shake(0, 3, 10, 0.125f);
    ExpectTimeline([r] { return r->AnchoredPosition().x; },
                   {{4, -5}, {8, -10}, {12, 0}, {16, 10}, {20, 0}, {24, -10}, {28, -5}, {32, 0}}, 0, 64);
    EXPECT_TRUE(r->GetSceneObject()->GetComponents<UIAnimation>().empty());
}

TEST_F(UIComponentTest, ShakeAgainStopsTheFirstSequence) {
    UIComponent* w = MakeWidget("Button");
    UIRect* r = w->RectT();
    w->Shake(0, 4, 10, 0.125f);
    ExpectTimeline([r] { return r->AnchoredPosition().x; }, {{8, -10}, {12, 0}}, 0, 0);
    // Takes over the move under way (now at 0) instead of waiting for it.
    w->Shake(0, 1, 30, 0.125f);
    // The first shake alone would have lasted 40 frames. Watching 48 more after its frame 12
    // covers that span, so a leftover move would show up as a value other than 0.
    ExpectTimeline([r] { return r->AnchoredPosition().x; }, {{4, -15}, {8, -30}, {12, -15}, {16, 0}}, 0, 48);
}

TEST_F(UIComponentTest, PulseBeatsUpAndBackInHalves) {
    UIComponent* w = MakeWidget("Play");
    UIRect* r = w->RectT();
    w->Pulse({1, 1}, 2, 1.2f, 0.25f);
    auto scale = [r] {
        EXPECT_FLOAT_EQ(r->LocalScale().y, r->LocalScale().x);
        return r->LocalScale().x;
    };
    ExpectTimeline(scale,
                   {{4, 1.1f}, {8, 1.2f}, {12, 1.1f}, {16, 1}, {20, 1.1f}, {24, 1.2f}, {28, 1.1f}, {32, 1}},
                   1, 64);
    EXPECT_EQ(r->LocalScale().z, 1);
}

TEST_F(UIComponentTest, TwistSwingsBetweenTheForcesAndComesBack) {
    // Amount 2 goes from 0 to -15, 15, -15 and back to 0, with 8 frames for each move. With amount
    // 0, frame 9 is one eighth into the way back: 15 - 15 / 8 = 13.125.
    const struct {
        int amount;
        std::vector<std::pair<int, float>> samples;
    } cases[] = {
        {2, {{4, -7.5f}, {8, -15}, {12, 0}, {16, 15}, {20, 0}, {24, -15}, {28, -7.5f}, {32, 0}}},
        // No swings: the way back starts from +force, so the knob jumps from -15 to +15.
        {0, {{8, -15}, {9, 15 - 15 / 8.0f}, {16, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        UIComponent* w = MakeWidget("Knife");
        UIRect* r = w->RectT();
        w->Twist(c.amount, 15, 0.125f);
        ExpectTimeline([r] { return r->LocalEulerAngles().z; }, c.samples, 0, 48);
    }
}

TEST_F(UIComponentTest, RectTAndCG) {
    UIComponent* w = MakeWidget("Screen");
    EXPECT_EQ(w->RectT(), w->GetTransform());
    EXPECT_EQ(w->GetSceneObject()->GetComponent<FadeGroup>(), nullptr);
    // The first call adds the missing group; the second must find it again instead of adding
    // another.
    FadeGroup* cg = w->CG();
    ASSERT_NE(cg, nullptr);
    EXPECT_EQ(w->CG(), cg);
    EXPECT_EQ(w->GetSceneObject()->GetComponents<FadeGroup>().size(), 1u);

    SceneObject* plain = scene.CreateObject("Plain");
    auto* other = plain->AddComponent<UIComponent>();
    auto* own = plain->AddComponent<FadeGroup>();
    // An object without a UIRect gives null here, while CG still works and picks up the group
    // already present.
    EXPECT_EQ(other->RectT(), nullptr);
    EXPECT_EQ(other->CG(), own);
}

// A row of a recycling list, as the knife collection makes them.
class TestRow : public RecyclableListItem<int> {
public:
    void Initialize(int) override {}
    void Setup(int) override {}
    void Removed() override {}
};

TEST_F(UIComponentTest, ListItemReportsClicksWithIndexAndData) {
    SceneObject* o = scene.CreateObject("Row", std::make_unique<UIRect>());
    o->AddComponent<Image>();
    auto* button = o->AddComponent<Button>();
    auto* row = o->AddComponent<TestRow>();
    row->SetIndex(3);
    // Held as std::string because the listener casts it back to that exact type, and std::any_cast
    // throws on another.
    row->SetData(std::string("knife_7"));
    engine.Step(kDt);  // wires the button

    button->Click();
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "[ClickableListItem] OnListItemClicked has not been set on object Row"));

    // Set after the wiring: the listener reads it at click time.
    std::vector<std::pair<int, std::string>> clicks;
    row->OnListItemClicked.AddListener([&](int index, const std::any& data) {
        clicks.emplace_back(index, std::any_cast<std::string>(data));
    });
    button->Click();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], (std::pair<int, std::string>{3, "knife_7"}));
}

TEST_F(UIComponentTest, ListItemWithoutButtonLogsOnItsFirstFrame) {
    MakeWidget<ClickableListItem>("Row");
    EXPECT_TRUE(log.Lines().empty());
    engine.Step(kDt);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_EQ(log.Lines()[0].text, "[ClickableListItem] There is no Button component on this SceneObject.");
}

TEST_F(UIComponentTest, SafeAreaSetsTheAnchorsOnce) {
    UISystem* ui = engine.AddSystem<UISystem>();
    ui->SetScreenSize(Vec2{1080, 1920});
    auto* whole = MakeWidget<ScreenSafeArea>("Whole");
    auto* wholeRect = static_cast<UIRect*>(whole->GetTransform());
    // No frame has run yet, so the anchors are set while the component is added. Without a safe
    // area they span the full screen.
    EXPECT_EQ(wholeRect->AnchorMin(), (Vec2{0, 0}));
    EXPECT_EQ(wholeRect->AnchorMax(), (Vec2{1, 1}));

    ui->SetSafeArea(RectF{0, 96, 1080, 1728});  // a notch on top, a home bar below
    auto* notched = MakeWidget<ScreenSafeArea>("Notched");
    auto* rect = static_cast<UIRect*>(notched->GetTransform());
    // The area starts at 96 / 1920 = 0.05 of the height and ends at (96 + 1728) / 1920 = 0.95.
    EXPECT_FLOAT_EQ(rect->AnchorMin().y, 0.05f);
    EXPECT_FLOAT_EQ(rect->AnchorMax().y, 0.95f);
    ui->SetSafeArea(std::nullopt);
    engine.Step(kDt);
    EXPECT_FLOAT_EQ(rect->AnchorMax().y, 0.95f);  // not followed afterwards

    scene.CreateObject("Plain")->AddComponent<ScreenSafeArea>();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[ScreenSafeArea] Plain has no UIRect"));
}

}  // namespace
}  // namespace Pellmoor
