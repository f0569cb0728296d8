#include "framework/ExpandableListHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UIText.h"
#include "framework/ExpandableListItem.h"
#include "framework/RoutineRunner.h"

using namespace engine;

namespace {

struct Entry {
    int id = 0;
    std::string title;
};

// What the rows were told, in order ("setup 3", "setup+ 3" when shown expanded, "collapsed 1").
std::vector<std::string>* journal = nullptr;
void Note(const std::string& what, int id) {
    if (journal)
        journal->push_back(what + " " + std::to_string(id));
}

// The row of the fixture's list: a tap on it expands it (showing its details) or collapses it.
class ListTestExpandableRow : public Pellmoor::ExpandableListItem<Entry> {
public:
    Ref<Text> label;
    Ref<SceneObject> details;
    float extraHeight = 200;
    int shownId = -1;

    void VisitFields(FieldVisitor& v) override {
        v.Field("label", label);
        v.Field("details", details);
        v.Field("extraHeight", extraHeight);
    }
    void Toggle() {
        if (IsExpanded()) {
            Collapse();
        } else {
            Expand(extraHeight);
            ShowDetails(IsExpanded());
        }
    }
    void Initialize(Entry entry) override { Note("init", entry.id); }
    void Setup(Entry entry, bool isExpanded) override {
        shownId = entry.id;
        if (label)
            label->SetText(entry.title);
        ShowDetails(isExpanded);
        Note(isExpanded ? "setup+" : "setup", entry.id);
    }
    void Collapsed() override {
        ShowDetails(false);
        Note("collapsed", shownId);
    }
    void Removed() override { Note("removed", shownId); }

protected:
    void Start() override {
        Ref<ListTestExpandableRow> self(this);
        if (Button* button = GetComponent<Button>())
            button->AddListener([self] {
                if (self)
                    self->Toggle();
            });
    }

private:
    void ShowDetails(bool show) {
        if (details)
            details->SetActive(show);
    }
};
ENGINE_REGISTER_COMPONENT(ListTestExpandableRow);

using Handler = Pellmoor::ExpandableListHandler<Entry>;
constexpr float kDuration = 0.25f;
constexpr float kView = 500;  // the viewport's height; rows are 100 tall

std::vector<Entry> Entries(int count) {
    std::vector<Entry> out;
    for (int i = 0; i < count; ++i)
        out.push_back({i, "Entry " + std::to_string(i)});
    return out;
}

// Looks at the frame as it is drawn: after the UI's layout pass.
struct RenderProbe : EngineSystem {
    std::function<void()> atRender;
    void Render() override {
        if (atRender)
            atRender();
    }
};

// The fixture's list view (tests/framework/fixtures/lists/templates/expandable_list_view.json):
// a viewport of 1000 × 500 holding five rows of 100, on a canvas at its reference size.
class ExpandableListTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousRoot = Content::Root();
        Content::SetRoot(std::string(CORVANE_SOURCE_DIR) + "/tests/framework/fixtures/lists");
        journal = &notes;
        ui->SetScreenSize(Vec2{1080, 1920});
        AssetRef<Template> view = engine.GetAssets().Load<Template>("expandable_list_view");
        ASSERT_TRUE(view);
        SceneObject* root = engine.Instantiate(*view);
        ASSERT_NE(root, nullptr);
        viewport = static_cast<UIRect*>(root->GetTransform()->Find("ScrollView"));
        scroll = viewport->GetSceneObject()->GetComponent<ScrollView>();
        content = static_cast<UIRect*>(root->GetTransform()->Find("ScrollView/Content"));
        rowTemplate = root->GetTransform()
                          ->Find("ExpandableRowTemplate")
                          ->GetSceneObject()
                          ->GetComponent<ListTestExpandableRow>();
        ASSERT_TRUE(scroll && content && rowTemplate);
        engine.Step(1 / 60.0f);
    }
    void TearDown() override {
        handler.reset();
        journal = nullptr;
        Content::SetRoot(previousRoot);
    }

    void Make(int count) {
        handler = std::make_unique<Handler>(Entries(count), rowTemplate, content, scroll, kDuration);
        handler->OnItemCreated.AddListener([this](Handler::ListItem*) { ++created; });
        handler->Setup();
        engine.Step(1 / 60.0f);
    }
    float Scrolled() const { return content->AnchoredPosition().y; }
    void ScrollTo(float y) {
        content->SetAnchoredPosition({0, y});
        engine.Step(1 / 60.0f);
    }
    float HeightOf(int index) const { return handler->Placeholder(index)->Size().y; }
    ListTestExpandableRow* RowAt(int index) const {
        SceneObject* object = Handler::RowObjectOf(handler->Placeholder(index));
        return object ? object->GetComponent<ListTestExpandableRow>() : nullptr;
    }
    std::vector<int> Shown() const {
        std::vector<int> out;
        for (int i = 0; i < handler->PlaceholderCount(); ++i)
            if (RowAt(i))
                out.push_back(i);
        return out;
    }
    std::vector<int> Overlapping() const {
        auto view = viewport->WorldCorners();
        std::vector<int> out;
        for (int i = 0; i < handler->PlaceholderCount(); ++i) {
            auto corners = handler->Placeholder(i)->WorldCorners();
            // A row that only touches an edge is not shown; a hair allows for rounding.
            if (corners[0].y < view[2].y - 0.01f && corners[2].y > view[0].y + 0.01f)
                out.push_back(i);
        }
        return out;
    }
    // How far the centre of a placeholder lies above the viewport's centre, on screen.
    float OffCentre(int index) const {
        auto row = handler->Placeholder(index)->WorldCorners();
        auto view = viewport->WorldCorners();
        return (row[0].y + row[2].y) * 0.5f - (view[0].y + view[2].y) * 0.5f;
    }
    // Steps until the animation has ended (and one frame more), checking every frame.
    int Settle(const std::function<void()>& everyFrame = nullptr) {
        int frames = 0;
        while (handler->IsExpandingOrCollapsing() && frames < 120) {
            engine.Step(1 / 60.0f);
            ++frames;
            if (everyFrame)
                everyFrame();
        }
        engine.Step(1 / 60.0f);
        return frames;
    }
    int Count(const std::string& note) const {
        return static_cast<int>(std::count(notes.begin(), notes.end(), note));
    }
    int RoutineObjects() const {
        int n = 0;
        for (const auto& object : scene.Objects())
            n += object->Name() == "routine" && !object->IsDestroying();
        return n;
    }
    void Tap(Vec2 at) {
        input->InjectPointerDown(at);
        engine.Step(1 / 60.0f);
        input->InjectPointerUp(at);
        engine.Step(1 / 60.0f);
    }
    Vec2 CentreOf(int index) const {
        auto corners = handler->Placeholder(index)->WorldCorners();
        return (corners[0] + corners[2]) * 0.5f;
    }

    LogCapture log;
    Engine engine;
    Scene& scene = engine.CreateScene("Lists");
    InputSystem* input = engine.AddSystem<InputSystem>();
    UISystem* ui = engine.AddSystem<UISystem>();
    RenderProbe* probe = engine.AddSystem<RenderProbe>();
    std::string previousRoot;
    UIRect* viewport = nullptr;
    UIRect* content = nullptr;
    ScrollView* scroll = nullptr;
    ListTestExpandableRow* rowTemplate = nullptr;
    std::unique_ptr<Handler> handler;
    std::vector<std::string> notes;
    int created = 0;
};

TEST_F(ExpandableListTest, ExpandGrowsTheRowAndCentresItWhileTheScrollViewWaits) {
    Make(100);
    EXPECT_EQ(handler->ExpandedItemIndex(), -1);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(created, 5);
    ListTestExpandableRow* row = RowAt(3);
    // Rows are stretched over their placeholders.
    EXPECT_FLOAT_EQ(row->RectT()->Size().y, 100);
    EXPECT_FLOAT_EQ(row->RectT()->Size().x, 1000);
    scroll->SetVelocity({0, 500});

    row->Expand(200);
    EXPECT_TRUE(handler->IsExpandingOrCollapsing());
    EXPECT_EQ(handler->ExpandedItemIndex(), 3);
    EXPECT_FLOAT_EQ(handler->ExpandedHeight(), 300);
    EXPECT_TRUE(row->IsExpanded());
    EXPECT_FALSE(scroll->Enabled());
    EXPECT_EQ(scroll->Velocity(), Vec2(0, 0));
    EXPECT_EQ(RoutineObjects(), 1);
    // Requests while it runs change nothing.
    RowAt(1)->Expand(200);
    handler->CollapseListItem(3, false);
    EXPECT_EQ(handler->ExpandedItemIndex(), 3);

    float lastY = Scrolled(), lastHeight = HeightOf(3);
    int frames = Settle([&] {
        // Both grow steadily, and the window of rows follows the moving content every frame.
        EXPECT_GE(Scrolled(), lastY);
        EXPECT_GE(HeightOf(3), lastHeight);
        lastY = Scrolled();
        lastHeight = HeightOf(3);
        EXPECT_EQ(Shown(), Overlapping());
        EXPECT_EQ(scroll->Enabled(), !handler->IsExpandingOrCollapsing());
    });
    EXPECT_NEAR(frames, kDuration * 60, 1);
    EXPECT_FLOAT_EQ(HeightOf(3), 300);
    EXPECT_FLOAT_EQ(content->Size().y, 10200);
    EXPECT_FLOAT_EQ(Scrolled(), 200);
    EXPECT_NEAR(OffCentre(3), 0, 0.01f);
    EXPECT_TRUE(scroll->Enabled());
    EXPECT_EQ(RoutineObjects(), 0);

    // Asked again, the expanded row takes the new height; it is not collapsed on the way.
    notes.clear();
    row->Expand(300);
    Settle();
    EXPECT_FLOAT_EQ(HeightOf(3), 400);
    EXPECT_TRUE(row->IsExpanded());
    EXPECT_EQ(Count("collapsed 3"), 0);
    EXPECT_NEAR(OffCentre(3), 0, 0.01f);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ExpandableListTest, ExpandingRowThreeCollapsesRowOneInTheSameAnimation) {
    Make(100);
    RowAt(1)->Expand(200);
    Settle();
    EXPECT_FLOAT_EQ(Scrolled(), 0);  // already in the middle as far as the top allows
    notes.clear();

    // Row 3 is below the viewport now (row 1 fills 100 to 400).
    EXPECT_EQ(RowAt(3), nullptr);
    handler->ExpandListItem(3, 200);
    EXPECT_FALSE(RowAt(1)->IsExpanded());
    // As drawn: one shrinks as the other grows, from the same start over the same time.
    int drawn = 0;
    probe->atRender = [&] {
        if (!handler->IsExpandingOrCollapsing())
            return;
        ++drawn;
        EXPECT_NEAR(HeightOf(1) + HeightOf(3), 400, 0.01f);
        EXPECT_GT(HeightOf(1), 100);
        EXPECT_LT(HeightOf(3), 300);
    };
    int frames = Settle([&] {
        if (!handler->IsExpandingOrCollapsing())
            return;
        EXPECT_EQ(Count("collapsed 1"), 0);
        EXPECT_FALSE(scroll->Enabled());
        EXPECT_EQ(Shown(), Overlapping());
    });
    EXPECT_NEAR(frames, kDuration * 60, 1);
    EXPECT_EQ(drawn, frames - 1);
    EXPECT_EQ(Count("collapsed 1"), 1);
    EXPECT_FLOAT_EQ(HeightOf(1), 100);
    EXPECT_FLOAT_EQ(HeightOf(3), 300);
    // The target allowed for row 1 shrinking: row 3 ends in the middle.
    EXPECT_FLOAT_EQ(Scrolled(), 200);
    EXPECT_NEAR(OffCentre(3), 0, 0.01f);
    EXPECT_TRUE(scroll->Enabled());
    EXPECT_EQ(handler->ExpandedItemIndex(), 3);
    // It came into view on the way, and was shown expanded.
    ASSERT_NE(RowAt(3), nullptr);
    EXPECT_TRUE(RowAt(3)->IsExpanded());
    EXPECT_TRUE(RowAt(3)->details->ActiveSelf());
}

// Where an expansion or collapse leaves the content, and that it never leaves the content on
// the way (past the end of the content as it is in that frame, or above the top).
class ExpandableListLimitTest;
struct LimitCase {
    const char* name;
    int rows;
    std::function<void(ExpandableListLimitTest&)> before;
    int index;
    float extraHeight;  // below 0: collapse the row instead
    float expectedY;
};

class ExpandableListLimitTest : public ExpandableListTest, public ::testing::WithParamInterface<LimitCase> {
public:
    // Steps the cases take first.
    void ExpandNow(int index, float extra) {
        handler->ExpandListItem(index, extra);
        Settle();
    }
    using ExpandableListTest::ScrollTo;
};

TEST_P(ExpandableListLimitTest, TheScrollStaysInsideTheContent) {
    const LimitCase& c = GetParam();
    Make(c.rows);
    if (c.before)
        c.before(*this);
    if (c.extraHeight < 0)
        handler->CollapseListItem(c.index, false);
    else
        handler->ExpandListItem(c.index, c.extraHeight);
    ASSERT_TRUE(handler->IsExpandingOrCollapsing());
    Pellmoor::UIAnimation* move = Pellmoor::UIAnimation::GetAnimation(content->GetSceneObject(),
                                                                      Pellmoor::UIAnimation::Type::PositionY);
    ASSERT_NE(move, nullptr);
    EXPECT_NEAR(move->ToValue(), c.expectedY, 0.01f);
    Settle([&] {
        EXPECT_GE(Scrolled(), -0.01f);
        EXPECT_LE(Scrolled(), std::max(0.0f, content->Size().y - kView) + 0.01f);
    });
    // Where it rests once the scroll view has it again (its clamp rounds in world space).
    EXPECT_NEAR(Scrolled(), c.expectedY, 0.1f);
    EXPECT_EQ(Shown(), Overlapping());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandableListLimitTest,
    ::testing::Values(
        // From the end (9500): the middle would be 9800, the end of the grown content is 9700.
        LimitCase{"LastRowStopsAtTheEnd", 100, [](ExpandableListLimitTest& t) { t.ScrollTo(9500); }, 99, 200,
                  9700},
        // Row 1 (500 tall) shrinks as the last row grows to 300: the content ends at 10200.
        LimitCase{"LastRowWhileATallerRowCollapses", 100,
                  [](ExpandableListLimitTest& t) {
                      t.ExpandNow(1, 400);
                      t.ScrollTo(9900);
                  },
                  99, 200, 9700},
        // 700 tall in a viewport of 500: its top (at 300) goes to the viewport's top.
        LimitCase{"TallerThanTheViewportShowsItsTop", 100, nullptr, 3, 600, 300},
        // The middle is above the top: it stays at the top, expanding and collapsing.
        LimitCase{"FirstRowStaysAtTheTop", 100, nullptr, 0, 200, 0},
        LimitCase{"CollapseNearTheTopStaysAtTheTop", 100,
                  [](ExpandableListLimitTest& t) { t.ExpandNow(0, 200); }, 0, -1, 0},
        // Three rows grow to fill the viewport exactly: nothing to scroll.
        LimitCase{"ShortListStaysAtTheTop", 3, nullptr, 2, 200, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExpandableListTest, TheExpandedRowComesBackExpandedWhenScrolledTo) {
    Make(100);
    RowAt(3)->Expand(200);
    Settle();
    ScrollTo(3000);
    EXPECT_TRUE(RowAt(3) == nullptr);
    EXPECT_EQ(Count("removed 3"), 1);

    // Back to just below it, then up so that it comes in at the top.
    ScrollTo(650);
    EXPECT_TRUE(RowAt(3) == nullptr);
    notes.clear();
    ScrollTo(550);
    ASSERT_NE(RowAt(3), nullptr);
    EXPECT_TRUE(RowAt(3)->IsExpanded());
    EXPECT_TRUE(RowAt(3)->details->ActiveSelf());
    EXPECT_EQ(notes, (std::vector<std::string>{"removed 9", "setup+ 3"}));
    EXPECT_FLOAT_EQ(HeightOf(3), 300);
    // It had kept its height, so nothing below it moves.
    EXPECT_FLOAT_EQ(Scrolled(), 550);
    EXPECT_EQ(Shown(), Overlapping());

    // Refresh tells every shown row again, the expanded one as such.
    notes.clear();
    handler->Refresh();
    EXPECT_EQ(notes,
              (std::vector<std::string>{"setup+ 3", "setup 4", "setup 5", "setup 6", "setup 7", "setup 8"}));
}

TEST_F(ExpandableListTest, TappingARowExpandsItAndTappingAgainCollapsesIt) {
    Make(100);
    Tap(CentreOf(2));
    EXPECT_TRUE(handler->IsExpandingOrCollapsing());
    EXPECT_TRUE(RowAt(2)->details->ActiveSelf());
    Settle();
    EXPECT_FLOAT_EQ(HeightOf(2), 300);
    EXPECT_EQ(handler->ExpandedItemIndex(), 2);
    notes.clear();

    Tap(CentreOf(2));
    EXPECT_EQ(handler->ExpandedItemIndex(), -1);
    EXPECT_FALSE(RowAt(2)->IsExpanded());
    Settle();
    EXPECT_EQ(Count("collapsed 2"), 1);
    EXPECT_FALSE(RowAt(2)->details->ActiveSelf());
    EXPECT_FLOAT_EQ(HeightOf(2), 100);
    EXPECT_FLOAT_EQ(content->Size().y, 10000);
    EXPECT_TRUE(scroll->Enabled());
}

TEST_F(ExpandableListTest, ResetCutsARunningAnimationShort) {
    Make(100);
    RowAt(4)->Expand(300);
    for (int i = 0; i < 5; ++i)
        engine.Step(1 / 60.0f);
    ASSERT_GT(Scrolled(), 0);

    handler->Reset();
    EXPECT_FALSE(handler->IsExpandingOrCollapsing());
    EXPECT_EQ(handler->ExpandedItemIndex(), -1);
    EXPECT_TRUE(scroll->Enabled());
    for (int i = 0; i < 30; ++i)
        engine.Step(1 / 60.0f);
    EXPECT_FLOAT_EQ(Scrolled(), 0);
    EXPECT_FLOAT_EQ(HeightOf(4), 100);
    EXPECT_FLOAT_EQ(content->Size().y, 10000);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(RowAt(4)->IsExpanded());
    EXPECT_EQ(RoutineObjects(), 0);
}

TEST_F(ExpandableListTest, TheHandlerGoingMidAnimationLeavesAWorkingScrollView) {
    Make(100);
    Ref<ListTestExpandableRow> row(RowAt(3));
    row->Expand(200);
    engine.Step(1 / 60.0f);
    handler.reset();
    EXPECT_TRUE(scroll->Enabled());
    for (int i = 0; i < 30; ++i)
        engine.Step(1 / 60.0f);
    EXPECT_EQ(RoutineObjects(), 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ExpandableListHandler(), nullptr);
    row->Expand(200);  // nothing to ask any more
    row->Collapse();
    engine.Step(1 / 60.0f);
    EXPECT_TRUE(log.Lines().empty());
}

// A row the handler never pooled (the template here) may be told of it too: once the handler
// has gone, it has none and asks nothing.
TEST_F(ExpandableListTest, ARowOutsideThePoolFindsNoHandlerOnceItHasGone) {
    Make(100);
    rowTemplate->SetExpandableListHandler(handler.get());
    EXPECT_EQ(rowTemplate->ExpandableListHandler(), handler.get());
    handler.reset();
    EXPECT_EQ(rowTemplate->ExpandableListHandler(), nullptr);
    rowTemplate->Expand(200);
    rowTemplate->Collapse();
    engine.Step(1 / 60.0f);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ExpandableListTest, AnEmptyListTakesEveryCall) {
    Make(0);
    EXPECT_EQ(handler->PlaceholderCount(), 0);
    handler->ExpandListItem(0, 200);
    handler->CollapseListItem(0, false);
    handler->Refresh();
    handler->Reset();
    ScrollTo(100);
    EXPECT_FALSE(handler->IsExpandingOrCollapsing());
    EXPECT_EQ(handler->ExpandedItemIndex(), -1);
    EXPECT_TRUE(scroll->Enabled());
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(log.Lines().empty());
}

engine::Routine CountFrames(int* counter, int frames) {
    for (int i = 0; i < frames; ++i) {
        co_await engine::NextFrame{};
        ++*counter;
    }
}

TEST_F(ExpandableListTest, RoutineRunnerRunsTheRoutineToItsEndThenGoes) {
    int counted = 0;
    Pellmoor::RoutineRunner* runner = Pellmoor::RoutineRunner::Start(CountFrames(&counted, 3), &scene);
    ASSERT_NE(runner, nullptr);
    Ref<SceneObject> object(runner->GetSceneObject());
    EXPECT_EQ(object->Name(), "routine");
    EXPECT_EQ(object->GetScene(), &scene);
    engine.Step(1 / 60.0f);
    engine.Step(1 / 60.0f);
    EXPECT_EQ(counted, 2);
    EXPECT_TRUE(object);
    engine.Step(1 / 60.0f);
    EXPECT_EQ(counted, 3);
    EXPECT_FALSE(object);
    EXPECT_EQ(Pellmoor::RoutineRunner::Start(engine::Routine{}), nullptr);
}

}  // namespace
