#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UITestSupport.h"
#include "engine/core/Registry.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIEvents.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UILayout.h"
#include "engine/ui/UIMask.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UISlider.h"
#include "engine/ui/UIText.h"

using namespace engine;

namespace {

// Writes down every pointer event it gets, by name.
class EventRecorder : public Component,
                      public IPointerDownHandler,
                      public IPointerUpHandler,
                      public IPointerClickHandler,
                      public IBeginDragHandler,
                      public IDragHandler,
                      public IEndDragHandler {
public:
    std::vector<std::string> seen;
    Vec2 lastDelta;
    void OnPointerDown(const PointerEvent&) override { seen.push_back("down"); }
    void OnPointerUp(const PointerEvent&) override { seen.push_back("up"); }
    void OnPointerClick(const PointerEvent&) override { seen.push_back("click"); }
    void OnBeginDrag(const PointerEvent&) override { seen.push_back("begin"); }
    void OnDrag(const PointerEvent& e) override {
        if (seen.empty() || seen.back() != "drag")
            seen.push_back("drag");
        lastDelta = e.delta;
    }
    void OnEndDrag(const PointerEvent&) override { seen.push_back("end"); }
};

class UIEventsTest : public uitest::UITestBase {
protected:
    Button* MakeButton(const std::string& name, UIRect* parent, Vec2 position, Vec2 size, int* clicks) {
        UIRect* r = Box(name, parent, position, size);
        r->GetSceneObject()->AddComponent<Image>();
        auto* button = r->GetSceneObject()->AddComponent<Button>();
        button->AddListener([clicks] { ++*clicks; });
        return button;
    }
    // Screen point of a widget's centre.
    static Vec2 Centre(const UIRect& r) {
        auto c = r.WorldCorners();
        return (c[0] + c[2]) * 0.5f;
    }
};

TEST_F(UIEventsTest, ClickLandsOnTheTopmostWidgetThatTakesInput) {
    UIRect* canvas = MakeCanvas({720, 1280});
    int behind = 0, front = 0;
    Button* back = MakeButton("Back", canvas, {0, 0}, {400, 400}, &behind);
    MakeButton("Front", canvas, {100, 0}, {400, 400}, &front);
    // A label and a decoration above both: they take no input, so they hide nothing.
    UIRect* label = Box("Label", canvas, {0, 0}, {800, 800});
    label->GetSceneObject()->AddComponent<Text>();
    UIRect* glass = Box("Glass", canvas, {0, 0}, {800, 800});
    glass->GetSceneObject()->AddComponent<Image>()->SetTakesInput(false);

    Tap(Centre(*canvas));
    EXPECT_EQ(front, 1);  // the centre of the canvas is where both overlap
    EXPECT_EQ(behind, 0);
    Vec2 leftOnly = UIRect::WorldToScreenPoint(nullptr, canvas->TransformPoint({-180, 0, 0}));
    Tap(leftOnly);
    EXPECT_EQ(behind, 1);
    EXPECT_EQ(front, 1);

    // A press on a button's child image goes to the button above it.
    UIRect* icon = Box("Icon", static_cast<UIRect*>(back->GetTransform()), {-150, 0}, {60, 60});
    icon->GetSceneObject()->AddComponent<Image>();
    Tap(Centre(*icon));
    EXPECT_EQ(behind, 2);

    // Pressed on one button and released on another: no click at all.
    input->InjectPointerDown(leftOnly);
    engine.Step(1 / 60.0f);
    EXPECT_TRUE(back->IsPressed());
    EXPECT_EQ(back->GetComponent<Image>()->Tint(), back->pressedColor);
    Vec2 rightOnly = UIRect::WorldToScreenPoint(nullptr, canvas->TransformPoint({280, 0, 0}));
    input->InjectPointerUp(rightOnly);
    engine.Step(1 / 60.0f);
    EXPECT_EQ(behind, 2);
    EXPECT_EQ(front, 1);
    EXPECT_FALSE(back->IsPressed());

    // The pointer is over a widget where a button is and not over the empty field.
    input->InjectPointerDown(leftOnly);
    engine.Step(1 / 60.0f);
    EXPECT_TRUE(UIEvents::IsPointerOverWidget());
    input->InjectPointerUp(leftOnly);
    input->InjectPointerDown({10, 10});
    engine.Step(1 / 60.0f);
    EXPECT_FALSE(UIEvents::IsPointerOverWidget());
    input->InjectPointerUp({10, 10});
    engine.Step(1 / 60.0f);
}

// A press that lands on a widget is the UI's for its frame, also when the widget's own click
// takes the widget away in that frame (a popup's button that closes the popup); a press on the
// bare field is nobody's.
TEST_F(UIEventsTest, APressOnAWidgetIsTakenForItsFrameEvenWhenTheClickRemovesTheWidget) {
    UIRect* canvas = MakeCanvas({720, 1280});
    int clicks = 0;
    Button* close = MakeButton("Close", canvas, {0, 0}, {200, 200}, &clicks);
    close->AddListener([close] { close->GetSceneObject()->SetActive(false); });
    const Vec2 at = Centre(*static_cast<UIRect*>(close->GetTransform()));
    input->InjectPointerDown(at);
    input->InjectPointerUp(at);
    engine.Step(1 / 60.0f);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(close->GetSceneObject()->ActiveSelf());
    EXPECT_TRUE(UIEvents::IsPressTaken());
    engine.Step(1 / 60.0f);
    EXPECT_FALSE(UIEvents::IsPressTaken()) << "only for the frame of the press";

    input->InjectPointerDown(at);  // the button has gone: the field is bare there
    engine.Step(1 / 60.0f);
    EXPECT_FALSE(UIEvents::IsPressTaken());
    input->InjectPointerUp(at);
    engine.Step(1 / 60.0f);
}

TEST_F(UIEventsTest, HigherCanvasTakesThePointerFirst) {
    UIRect* low = MakeCanvas({1080, 1920}, "Low");
    UIRect* high = MakeCanvas({1080, 1920}, "High");
    high->GetSceneObject()->GetComponent<UICanvas>()->sortOrder = 10;
    int lowClicks = 0, highClicks = 0;
    // The high canvas is made second but also first in the list: order comes from sortOrder.
    MakeButton("OnHigh", high, {0, 0}, {300, 300}, &highClicks);
    MakeButton("OnLow", low, {0, 0}, {300, 300}, &lowClicks);
    Tap({540, 960});
    EXPECT_EQ(highClicks, 1);
    EXPECT_EQ(lowClicks, 0);
    high->GetSceneObject()->GetComponent<UICanvas>()->sortOrder = -1;
    Tap({540, 960});
    EXPECT_EQ(lowClicks, 1);
}

TEST_F(UIEventsTest, FadeGroupsGateInputAndNestedAlphaZeroBlocksNothing) {
    UIRect* canvas = MakeCanvas({1080, 1920});
    int below = 0, popup = 0;
    Button* belowButton = MakeButton("Below", canvas, {0, 0}, {500, 500}, &below);
    UIRect* screen = Box("Screen", canvas, {0, 0}, {1080, 1920});
    auto* outer = screen->GetSceneObject()->AddComponent<FadeGroup>();
    UIRect* panel = Box("Panel", screen, {0, 0}, {800, 800});
    auto* inner = panel->GetSceneObject()->AddComponent<FadeGroup>();
    Button* button = MakeButton("Popup", panel, {0, 0}, {300, 300}, &popup);

    Tap({540, 960});
    EXPECT_EQ(popup, 1);

    // The outer group at 0 and the inner one at 1: nothing shows (0 × 1) and nothing is hit,
    // so the tap falls through to the button below.
    outer->SetAlpha(0);
    EXPECT_EQ(FadeGroup::Of(*button->GetTransform()).alpha, 0);
    Tap({540, 960});
    EXPECT_EQ(popup, 1);
    EXPECT_EQ(below, 1);
    EXPECT_EQ(UIEvents::Raycast({540, 960}), belowButton->GetComponent<Image>());

    // Visible but not interactable: the popup still covers what is below, and does nothing.
    outer->SetAlpha(1);
    inner->SetAlpha(0.5f);
    outer->SetInteractable(false);
    EXPECT_FLOAT_EQ(FadeGroup::Of(*button->GetTransform()).alpha, 0.5f);
    Tap({540, 960});
    EXPECT_EQ(popup, 1);
    EXPECT_EQ(below, 1);
    engine.Step(1 / 60.0f);  // the button shows its disabled tint from its next late update
    EXPECT_EQ(button->GetComponent<Image>()->Tint(), button->disabledColor);

    // Not blocking input: taps pass through to what is below.
    outer->SetInteractable(true);
    inner->SetBlocksInput(false);
    Tap({540, 960});
    EXPECT_EQ(popup, 1);
    EXPECT_EQ(below, 2);
}

TEST_F(UIEventsTest, DragGoesToTheDragHandlerAndLetsGoOfThePress) {
    UIRect* canvas = MakeCanvas({1080, 1920});
    UIRect* area = Box("Area", canvas, {0, 0}, {800, 800});
    area->GetSceneObject()->AddComponent<Image>();
    auto* recorder = area->GetSceneObject()->AddComponent<EventRecorder>();
    Drag({540, 960}, {540, 1060}, 5);
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"down", "begin", "drag", "up", "end"}));
    EXPECT_FLOAT_EQ(recorder->lastDelta.y, 20);

    // A small wobble below the drag threshold is still a click.
    recorder->seen.clear();
    Drag({540, 960}, {542, 961}, 2);
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"down", "up", "click"}));

    // Input lost while held (the app went to the background): up and end, no click.
    recorder->seen.clear();
    input->InjectPointerDown({540, 960});
    engine.Step(1 / 60.0f);
    input->InjectPointerMove({540, 1100});
    engine.Step(1 / 60.0f);
    SDL_Event background{};
    background.type = SDL_APP_WILLENTERBACKGROUND;
    input->HandleEvent(background);
    engine.Step(1 / 60.0f);
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"down", "begin", "drag", "up", "end"}));
}

class UIScrollTest : public UIEventsTest {
protected:
    // A viewport of 600 × 800 in the canvas centre with a list of 20 rows of 100 (2000 tall).
    void SetUp() override {
        canvas = MakeCanvas({1080, 1920});
        viewport = Box("Viewport", canvas, {0, 0}, {600, 800});
        viewport->GetSceneObject()->AddComponent<Image>();
        viewport->GetSceneObject()->AddComponent<Mask>();
        scroll = viewport->GetSceneObject()->AddComponent<ScrollView>();
        content = Make("Content", viewport, {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}});
        auto* layout = content->GetSceneObject()->AddComponent<VerticalLayout>();
        layout->fitContent = true;
        for (int i = 0; i < 20; ++i) {
            UIRect* row = Box("Row" + std::to_string(i), content, {0, 0}, {600, 100});
            row->GetSceneObject()->AddComponent<Image>();
            auto* button = row->GetSceneObject()->AddComponent<Button>();
            button->AddListener([this, i] { clicked.push_back(i); });
        }
        scroll->content = content;
        scroll->onValueChanged.AddListener([this](Vec2 p) { positions.push_back(p.y); });
        content->ForceRebuildLayout();
    }
    float Scrolled() const { return content->AnchoredPosition().y; }

    UIRect* canvas = nullptr;
    UIRect* viewport = nullptr;
    UIRect* content = nullptr;
    ScrollView* scroll = nullptr;
    std::vector<int> clicked;
    std::vector<float> positions;
};

TEST_F(UIScrollTest, DragMovesTheContentThenItGlidesAndStopsAtTheEnd) {
    scroll->movement = ScrollView::Movement::Clamped;
    EXPECT_FLOAT_EQ(content->Size().y, 2000);
    // Drag up by 300 over 10 frames, starting on a row: the content follows the finger from
    // where the drag began (the first step of 30, past the threshold).
    input->InjectPointerDown({540, 900});
    engine.Step(1 / 60.0f);
    for (int i = 1; i <= 10; ++i) {
        input->InjectPointerMove({540, 900 + 30.0f * i});
        engine.Step(1 / 60.0f);
    }
    EXPECT_NEAR(Scrolled(), 270, 0.01f);
    EXPECT_GT(scroll->Velocity().y, 1000);  // 30 units a frame
    ASSERT_FALSE(positions.empty());
    EXPECT_NEAR(positions.back(), 1 - 270 / 1200.0f, 1e-4f);  // of the 1200 that can be hidden, from the top

    // Released, it glides on, slowing down, and the row it started on is not clicked.
    float speed = scroll->Velocity().y;
    input->InjectPointerUp({540, 1200});
    engine.Step(1 / 60.0f);
    EXPECT_GT(Scrolled(), 270);
    EXPECT_LT(scroll->Velocity().y, speed);
    EXPECT_GT(scroll->Velocity().y, 0);
    EXPECT_TRUE(clicked.empty());
    // ... and a hard flick ends exactly at the bottom end (2000 − 800), standing still.
    scroll->SetVelocity({0, 20000});
    for (int i = 0; i < 120; ++i)
        engine.Step(1 / 60.0f);
    EXPECT_FLOAT_EQ(Scrolled(), 1200);
    EXPECT_EQ(scroll->Velocity().y, 0);
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0, 1e-4f);

    // A tap on a row while still: that row clicks. Row 16 is just below the viewport's centre.
    Tap({540, 910});
    EXPECT_EQ(clicked, (std::vector<int>{16}));
    // Rows hidden outside the viewport's mask cannot be hit.
    Tap({540, 960 + 500});
    EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(UIScrollTest, ElasticEndsStretchAndSpringBack) {
    scroll->movement = ScrollView::Movement::Elastic;
    // Pulled down past the top by 300: it follows by less than that ...
    Drag({540, 1000}, {540, 700}, 10);
    EXPECT_LT(Scrolled(), 0);
    EXPECT_GT(Scrolled(), -300);
    // ... and springs back to the top once let go.
    for (int i = 0; i < 90; ++i)
        engine.Step(1 / 60.0f);
    EXPECT_NEAR(Scrolled(), 0, 0.01f);
    EXPECT_EQ(scroll->Velocity().y, 0);

    // A switched-off scroll view ignores drags.
    scroll->SetEnabled(false);
    Drag({540, 900}, {540, 1200}, 10);
    EXPECT_NEAR(Scrolled(), 0, 0.01f);
}

TEST_F(UIEventsTest, SliderFollowsThePointerAlongItsTrackAndDrivesItsFill) {
    UIRect* canvas = MakeCanvas({1080, 1920});
    UIRect* track = Box("Track", canvas, {0, 0}, {800, 60});
    track->GetSceneObject()->AddComponent<Image>();
    UIRect* fill = Make("Fill", track, {{0, 0}, {1, 1}, {0, 0.5f}, {0, 0}, {0, 0}});
    auto* slider = track->GetSceneObject()->AddComponent<Slider>();
    slider->fillRect = fill;
    std::vector<float> heard;
    slider->onValueChanged.AddListener([&](float v) { heard.push_back(v); });
    slider->SetValue(0.25f);
    EXPECT_FLOAT_EQ(fill->Size().x, 200);
    // The track is the slider itself here (the fill's parent); press at three quarters.
    Tap({540 - 400 + 600, 960});
    EXPECT_NEAR(slider->Value(), 0.75f, 1e-4f);
    EXPECT_NEAR(fill->Size().x, 600, 0.01f);
    Drag({540, 960}, {540 + 1000, 960}, 4);
    EXPECT_FLOAT_EQ(slider->Value(), 1);
    slider->interactable = false;
    Tap({540 - 300, 960});
    EXPECT_FLOAT_EQ(slider->Value(), 1);
    EXPECT_FLOAT_EQ(heard.front(), 0.25f);
}

}  // namespace
