/*
 * Drives a recycling list through a running engine, a scroll view and a loaded template, and
 * checks which rows exist, where they sit and what they were told. Rows write their calls into a
 * journal reached through a global pointer, so the tests can compare the exact order of
 * Initialize, Setup and Removed. The usual path is Make, then the handler's Setup, then ScrollTo,
 * after which the handler's own account (Shown, top and bottom index, pool) is compared with
 * geometry read from the rectangles (Overlapping). The fixture must have loaded its view before a
 * handler can be made.
 */
#include "framework/RecyclableListHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UIText.h"

using namespace engine;

namespace {

struct Entry {
    int id = 0;
    std::string title;
};

// What the rows were told, in order ("init 3", "setup 3", "removed 0").
std::vector<std::string>* journal = nullptr;
// Rows are created inside the handler, so they reach the fixture's notes through the global
// journal instead of a pointer of their own. A call that comes after TearDown has cleared the
// journal is dropped.
void Note(const std::string& what, int id) {
    if (journal)
        journal->push_back(what + " " + std::to_string(id));
}

// The row of the fixture's list: shows the entry's title in its label.
class ListTestRow : public Pellmoor::RecyclableListItem<Entry> {
public:
    Ref<Text> label;
    // Removed is given no entry, so the row keeps the id of its last Setup to report there; -1
    // means it has not been set up yet.
    int shownId = -1;

    void VisitFields(FieldVisitor& v) override { v.Field("label", label); }
    void Initialize(Entry entry) override { Note("init", entry.id); }
    void Setup(Entry entry) override {
        shownId = entry.id;
        if (label)
            label->SetText(entry.title);
        Note("setup", entry.id);
    }
    void Removed() override { Note("removed", shownId); }
};
// Registration lets a template name the row type as a component, which is how SetUp can find one
// on the RowTemplate object.
ENGINE_REGISTER_COMPONENT(ListTestRow);

using Handler = Pellmoor::RecyclableListHandler<Entry>;

// Ids equal positions, so the row at index i shows the right entry exactly when its shownId is i.
// A count of 0 gives an empty list.
std::vector<Entry> Entries(int count, const std::string& prefix = "Entry") {
    std::vector<Entry> out;
    for (int i = 0; i < count; ++i)
        out.push_back({i, prefix + " " + std::to_string(i)});
    return out;
}

// Both ends are included: Range(1, 5) is 1, 2, 3, 4, 5.
std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

// The fixture's list view (tests/framework/fixtures/lists/templates/list_view.json): a viewport
// of 1000 × 500 holding five rows of 100, on a canvas at its reference size.
class RecyclableListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The content root is shared by the whole process, so the old one is kept for TearDown to
        // put back. The new root has to be in place before list_view is loaded by name.
        previousRoot = Content::Root();
        Content::SetRoot(std::string(CORVANE_SOURCE_DIR) + "/tests/framework/fixtures/lists");
        journal = &notes;
        ui->SetScreenSize(Vec2{1080, 1920});
        AssetRef<Template> view = engine.GetAssets().Load<Template>("list_view");
        // A failed ASSERT leaves SetUp and gtest then skips the test body, but TearDown still
        // runs, with a handler that was never made.
        ASSERT_TRUE(view);
        SceneObject* root = engine.Instantiate(*view);
        ASSERT_NE(root, nullptr);
        viewport = static_cast<UIRect*>(root->GetTransform()->Find("ScrollView"));
        scroll = viewport->GetSceneObject()->GetComponent<ScrollView>();
        content = static_cast<UIRect*>(root->GetTransform()->Find("ScrollView/Content"));
        rowTemplate =
            root->GetTransform()->Find("RowTemplate")->GetSceneObject()->GetComponent<ListTestRow>();
        ASSERT_TRUE(scroll && content && rowTemplate);
        engine.Step(1 / 60.0f);
    }
    void TearDown() override {
        // The handler goes while the rows, content and scroll view it was given still exist. The
        // journal is cleared here because notes, declared after engine, is destroyed before it,
        // and the pointer must not outlive it.
        handler.reset();
        journal = nullptr;
        Content::SetRoot(previousRoot);
    }

    // The listener is added between construction and the handler's Setup, so created also receives
    // the rows of the first screen.
    void Make(int count) {
        handler = std::make_unique<Handler>(Entries(count), rowTemplate, content, scroll);
        handler->OnListItemCreated.AddListener([this](Handler::ListItem* row) { created.push_back(row); });
    }
    // A larger y shows later rows: y = 300 puts the top of row 3 at the top edge of the viewport.
    // The step afterwards gives the scroll view a frame in which the move can reach the handler.
    void ScrollTo(float y) {
        content->SetAnchoredPosition({0, y});
        engine.Step(1 / 60.0f);
    }
    ListTestRow* RowAt(int index) const {
        SceneObject* object = Handler::RowObjectOf(handler->Placeholder(index));
        return object ? object->GetComponent<ListTestRow>() : nullptr;
    }
    // Indices of the placeholders that hold a row.
    std::vector<int> Shown() const {
        std::vector<int> out;
        for (int i = 0; i < handler->PlaceholderCount(); ++i)
            if (RowAt(i))
                out.push_back(i);
        return out;
    }
    // Indices of the active placeholders whose rectangle overlaps the viewport's on screen.
    std::vector<int> Overlapping() const {
        // Worked out from rectangles without asking the handler which rows it placed, so it is an
        // independent check on Shown. Corner 0 is the low corner and corner 2 the high one
        // opposite. After ScrollTo(100) the low edge of row 0 lies on the high edge of the
        // viewport, so the first comparison fails by the 0.01 margin and row 0 is left out.
        auto view = viewport->WorldCorners();
        std::vector<int> out;
        for (int i = 0; i < handler->PlaceholderCount(); ++i) {
            UIRect* placeholder = handler->Placeholder(i);
            // Placeholders kept from a longer list are still in the handler but inactive; their
            // rectangles must not count.
            if (!placeholder->GetSceneObject()->ActiveInHierarchy())
                continue;
            auto corners = placeholder->WorldCorners();
            // A row that only touches an edge is not shown; a hair allows for rounding.
            if (corners[0].y < view[2].y - 0.01f && corners[2].y > view[0].y + 0.01f)
                out.push_back(i);
        }
        return out;
    }
    int PoolSize() const { return static_cast<int>(handler->Pool()->PoolObjects().size()); }
    // rfind with position 0 can match only at the start of a note, so it is a prefix test, and its
    // true or false is added as 1 or 0. The added space keeps a word from matching a longer one.
    int Count(const std::string& what) const {
        int n = 0;
        for (const auto& note : notes)
            n += note.rfind(what + " ", 0) == 0;
        return n;
    }
    // Press and release get a frame each, so the systems see the pointer go down before it comes
    // up.
    void Tap(Vec2 at) {
        input->InjectPointerDown(at);
        engine.Step(1 / 60.0f);
        input->InjectPointerUp(at);
        engine.Step(1 / 60.0f);
    }
    // The screen point at the centre of a placeholder (the overlay canvas's world is the screen).
    Vec2 CentreOf(int index) const {
        auto corners = handler->Placeholder(index)->WorldCorners();
        return (corners[0] + corners[2]) * 0.5f;
    }

    // Declared before engine and so destroyed after it. The scene and system members below are
    // initialised from engine, so they have to follow it.
    LogCapture log;
    Engine engine;
    Scene& scene = engine.CreateScene("Lists");
    InputSystem* input = engine.AddSystem<InputSystem>();
    UISystem* ui = engine.AddSystem<UISystem>();
    std::string previousRoot;
    UIRect* viewport = nullptr;
    UIRect* content = nullptr;
    ScrollView* scroll = nullptr;
    ListTestRow* rowTemplate = nullptr;
    std::unique_ptr<Handler> handler;
    std::vector<std::string> notes;
    std::vector<Handler::ListItem*> created;
};

TEST_F(RecyclableListTest, SetupShowsRowsOnlyWhereTheViewportIs) {
    Make(100);
    handler->Setup();

    // A placeholder for every entry gives the content its full height.
    EXPECT_EQ(handler->PlaceholderCount(), 100);
    // 100 placeholders of 100 units give 100 × 100 = 10000, although only five rows exist.
    EXPECT_FLOAT_EQ(content->Size().y, 10000);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0);
    EXPECT_EQ(Shown(), Range(0, 4));
    EXPECT_EQ(Overlapping(), Range(0, 4));
    EXPECT_EQ(handler->TopItemIndex(), 0);
    EXPECT_EQ(handler->BottomItemIndex(), 4);
    EXPECT_EQ(notes, (std::vector<std::string>{"init 0", "setup 0", "init 1", "setup 1", "init 2", "setup 2",
                                               "init 3", "setup 3", "init 4", "setup 4"}));
    ASSERT_EQ(created.size(), 5u);
    for (int i = 0; i <= 4; ++i) {
        ListTestRow* row = RowAt(i);
        EXPECT_EQ(row, created[static_cast<std::size_t>(i)]);
        EXPECT_EQ(row->Index(), i);
        EXPECT_EQ(row->label->GetText(), "Entry " + std::to_string(i));
        EXPECT_TRUE(row->GetSceneObject()->ActiveInHierarchy());
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RecyclableListTest, ScrollingOneRowRecyclesOneRowAtEachEdge) {
    Make(100);
    handler->Setup();
    ListTestRow* first = RowAt(0);
    notes.clear();

    // The window is now 100 to 600 and row 0, spanning 0 to 100, has just left it. Rows must be
    // taken out before new ones are brought in: in the other order the pool would be empty when
    // row 5 asks, and a sixth copy would be made.
    ScrollTo(100);
    // The row that left at the top comes back at the bottom: no new copy, no Initialize.
    EXPECT_EQ(notes, (std::vector<std::string>{"removed 0", "setup 5"}));
    EXPECT_EQ(RowAt(5), first);
    EXPECT_EQ(Shown(), Range(1, 5));
    EXPECT_EQ(handler->TopItemIndex(), 1);
    EXPECT_EQ(handler->BottomItemIndex(), 5);
    EXPECT_EQ(PoolSize(), 5);

    // Half a row further, a row is cut at each edge: six rows, so one new copy.
    notes.clear();
    // The window is 150 to 650. Row 1 (100 to 200) is still partly in view, so nothing is removed,
    // the pool has no spare row, and row 6 needs a fresh copy with its own Initialize.
    ScrollTo(150);
    EXPECT_EQ(notes, (std::vector<std::string>{"init 6", "setup 6"}));
    EXPECT_EQ(Shown(), Range(1, 6));
    EXPECT_EQ(PoolSize(), 6);
    EXPECT_EQ(created.size(), 6u);
}

TEST_F(RecyclableListTest, RowsFollowTheViewportDownAndBackFromThePool) {
    Make(100);
    handler->Setup();
    // ASSERT_EQ returns from the lambda only, so a mismatch skips the rest of that offset and the
    // sweep goes on.
    auto check = [&](float y) {
        ScrollTo(y);
        ASSERT_EQ(Shown(), Overlapping()) << "at " << y;
        EXPECT_EQ(handler->TopItemIndex(), Shown().front()) << "at " << y;
        EXPECT_EQ(handler->BottomItemIndex(), Shown().back()) << "at " << y;
        for (int i : Shown()) {
            EXPECT_EQ(RowAt(i)->shownId, i) << "at " << y;
            EXPECT_EQ(RowAt(i)->Index(), i) << "at " << y;
        }
    };
    // Uneven steps, so rows are cut at the edges in every way.
    for (float y = 0; y <= 2000; y += 37)
        check(y);
    for (float y = 2000; y >= 0; y -= 37)
        check(y);
    check(0);

    // One screen of copies serves the whole way; only they were made and initialised.
    EXPECT_LE(PoolSize(), 6);
    EXPECT_EQ(Count("init"), PoolSize());
    EXPECT_EQ(static_cast<int>(created.size()), PoolSize());
    EXPECT_GT(Count("setup"), 40);  // every row that came into view, twice over the way
    // Each Setup is matched by one Removed, except for the rows still in view. Going down sets up
    // rows 0 to 24 and coming back rows 19 to 0, which is 45; less the five shown at the end, 40
    // were removed.
    EXPECT_EQ(Count("removed"), Count("setup") - static_cast<int>(Shown().size()));
}

// The velocity is in units per second and the test lets it act for one frame: 300000 / 60 is about
// 5000 units, or ten viewports. Positive values move towards later rows. The name becomes the
// test's suffix, so it has to be unique.
struct FlingCase {
    const char* name;
    float from;
    float velocity;
};

class RecyclableListFlingTest : public RecyclableListTest, public ::testing::WithParamInterface<FlingCase> {};

TEST_P(RecyclableListFlingTest, FlingPastTheWholeWindowRestartsWhereTheContentIs) {
    Make(100);
    handler->Setup();
    ScrollTo(GetParam().from);
    std::vector<int> before = Shown();
    notes.clear();

    scroll->SetVelocity({0, GetParam().velocity});
    engine.Step(1 / 60.0f);

    std::vector<int> after = Shown();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after, Overlapping());
    // 500 is the height of the viewport. A larger move means the old and new windows share no row,
    // which the checks on "removed" and "setup" rely on.
    EXPECT_GT(std::abs(content->AnchoredPosition().y - GetParam().from), 500);
    // Every old row went, and rows were set up only where the content now is: a jump, not a
    // walk through the placeholders in between.
    for (int i : before)
        EXPECT_NE(std::find(notes.begin(), notes.end(), "removed " + std::to_string(i)), notes.end()) << i;
    EXPECT_EQ(Count("setup"), static_cast<int>(after.size()));
    EXPECT_EQ(handler->TopItemIndex(), after.front());
    EXPECT_EQ(handler->BottomItemIndex(), after.back());
}

// With 100 rows the last full window starts at 10000 - 500 = 9500. The last two cases ask for
// about 50000 units in one frame, far past either end, and rows must still appear wherever the
// content comes to.
INSTANTIATE_TEST_SUITE_P(Directions, RecyclableListFlingTest,
                         ::testing::Values(FlingCase{"Down", 0, 300000}, FlingCase{"Up", 5000, -300000},
                                           FlingCase{"DownToTheEnd", 3000, 3000000},
                                           FlingCase{"UpToTheTop", 9500, -3000000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecyclableListTest, NewDataReplacesTheListFromTheTop) {
    Make(100);
    handler->Setup();
    ScrollTo(3000);

    // At offset 3000 the window would lie far below the new content, which is only 300 high, so
    // the list has to return to offset 0.
    handler->UpdateDataObjects(Entries(3, "New"));
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 0);
    EXPECT_EQ(handler->PlaceholderCount(), 100);  // kept for a longer list later
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(handler->Placeholder(i)->GetSceneObject()->ActiveSelf(), i < 3) << i;
    EXPECT_FLOAT_EQ(content->Size().y, 300);
    EXPECT_EQ(Shown(), Range(0, 2));
    EXPECT_EQ(RowAt(2)->label->GetText(), "New 2");
    EXPECT_EQ(handler->BottomItemIndex(), 2);

    // Growing past the 100 kept placeholders adds 20 and wakes the 97 that were switched off. The
    // last position is then 12000 - 500 = 11500, where rows 115 to 119 fill the window.
    handler->UpdateDataObjects(Entries(120));
    EXPECT_EQ(handler->PlaceholderCount(), 120);
    EXPECT_FLOAT_EQ(content->Size().y, 12000);
    EXPECT_EQ(Shown(), Range(0, 4));
    ScrollTo(11500);
    EXPECT_EQ(Shown(), Range(115, 119));
    EXPECT_EQ(RowAt(119)->label->GetText(), "Entry 119");
}

TEST_F(RecyclableListTest, RefreshShowsChangedDataAndClicksReportIt) {
    std::vector<std::string> clicked;
    Make(100);
    handler->OnListItemClicked.AddListener([&](const Entry& entry) { clicked.push_back(entry.title); });
    handler->Setup();
    engine.Step(1 / 60.0f);  // the rows wire their buttons on their first frame

    Tap(CentreOf(3));
    EXPECT_EQ(clicked, (std::vector<std::string>{"Entry 3"}));

    // DataObject gives a pointer into the handler's own data, so the write changes the entry,
    // while the label keeps its old text until Refresh runs Setup again. Index 100 is one past the
    // last entry and gives null.
    handler->DataObject(2)->title = "Changed";
    EXPECT_EQ(handler->DataObject(100), nullptr);
    ListTestRow* row = RowAt(2);
    notes.clear();
    handler->Refresh();
    EXPECT_EQ(notes, (std::vector<std::string>{"setup 0", "setup 1", "setup 2", "setup 3", "setup 4"}));
    EXPECT_EQ(RowAt(2), row);
    EXPECT_EQ(row->label->GetText(), "Changed");
    // The click reports what the row shows now.
    Tap(CentreOf(2));
    EXPECT_EQ(clicked.back(), "Changed");

    // The rows stay in the scene after their handler has gone; a click on one does nothing.
    handler.reset();
    clicked.clear();
    // CentreOf needs the handler, which is gone, so the tap goes to the middle of the 1080 × 1920
    // screen.
    Tap({540, 960});
    EXPECT_TRUE(clicked.empty());
}

TEST_F(RecyclableListTest, AnEmptyListShowsNothingAndTakesEveryCall) {
    Make(0);
    handler->Setup();
    EXPECT_EQ(handler->PlaceholderCount(), 0);
    // Both indices read 0 when there are no rows, so on their own they cannot tell an empty list
    // from one that shows only row 0.
    EXPECT_EQ(handler->TopItemIndex(), 0);
    EXPECT_EQ(handler->BottomItemIndex(), 0);
    handler->Refresh();
    handler->OnListScrolled({0, 0});
    ScrollTo(300);
    handler->Reset();
    EXPECT_TRUE(notes.empty());

    handler->UpdateDataObjects(Entries(2));
    EXPECT_EQ(Shown(), Range(0, 1));
    // Emptying the list puts its two rows back in the pool, and these are the two "removed" notes
    // counted below; the later Refresh and scroll must add none.
    handler->UpdateDataObjects({});
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(handler->TopItemIndex(), 0);
    EXPECT_EQ(handler->BottomItemIndex(), 0);
    for (const auto& marker : handler->Pool()->PoolObjects())
        EXPECT_TRUE(marker->isInPool);
    handler->Refresh();
    ScrollTo(100);
    EXPECT_EQ(Count("removed"), 2);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RecyclableListTest, WithoutAScrollViewItSaysSoOnceAndDoesNothing) {
    // Made directly because Make passes the fixture's scroll view. Three calls follow, yet the log
    // may hold only one error.
    handler = std::make_unique<Handler>(Entries(10), rowTemplate, content, nullptr);
    handler->Setup();
    handler->Reset();
    handler->OnListScrolled({0, 0});
    EXPECT_EQ(handler->PlaceholderCount(), 0);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[RecyclableListHandler] Cannot show the list: there is no scroll view."));
}

}  // namespace
