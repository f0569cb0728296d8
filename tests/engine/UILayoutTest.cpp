/*
 * Builds small UI trees and compares where rectangles end up with figures worked out by hand. A
 * test makes a canvas for a given window size, hangs rectangles under it by anchors, pivot,
 * anchored position and size delta, then has the layout resolved and reads corners, sizes or
 * anchored positions back. The pass is run in three ways: by UpdateLayout on the UI system, by
 * ForceRebuildLayout on one container, or by stepping the engine a frame. The parameterised suites
 * at the end first let frames pass at rest, so that the layouts have a settled state from which a
 * later change must be noticed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "UITestSupport.h"
#include "engine/render/Camera.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UILayout.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UISlider.h"

using namespace engine;
using uitest::RectSpec;

namespace {

class UILayoutTest : public uitest::UITestBase {};

// The bottom-left and top-right corners of a rectangle in screen pixels.
struct Corners {
    float x0, y0, x1, y1;
};
// Takes world corners as pixels without any conversion, which holds for an overlay canvas but not
// for one drawn through a camera. Two opposite corners describe the box, so the rectangle must not
// be turned.
Corners ScreenBox(const UIRect& r) {
    auto c = r.WorldCorners();
    return {c[0].x, c[0].y, c[2].x, c[2].y};
}
// The edges are checked with EXPECT rather than ASSERT, so one wrong box reports its other wrong
// edges too, and the label tells which box it was. The tolerance is there for scales such as 2/3
// that a float cannot hold exactly.
void ExpectBox(const Corners& actual, const Corners& expected, const char* what) {
    constexpr float tolerance = 0.01f;
    EXPECT_NEAR(actual.x0, expected.x0, tolerance) << what;
    EXPECT_NEAR(actual.y0, expected.y0, tolerance) << what;
    EXPECT_NEAR(actual.x1, expected.x1, tolerance) << what;
    EXPECT_NEAR(actual.y1, expected.y1, tolerance) << what;
}

// One window size to run the anchor test at. Both sizes used have the 1080 × 1920 proportions of
// the reference, so width and height ask for the same scale: 720 / 1080 and 1280 / 1920 are both
// 2/3.
struct ScreenCase {
    Vec2 screen;
    float scale;  // pixels per reference unit
};

class UIAnchorTest : public UILayoutTest, public ::testing::WithParamInterface<ScreenCase> {};

// Expected boxes are written in reference units and multiplied by the scale, so the same figures
// serve for every window size in the suite.
TEST_P(UIAnchorTest, AnchorsAndPivotsResolveToTheirRectanglesAtThisWindowSize) {
    const ScreenCase& c = GetParam();
    float s = c.scale;
    UIRect* canvas = MakeCanvas(c.screen);
    EXPECT_NEAR(canvas->GetSceneObject()->GetComponent<UICanvas>()->ScaleFactor(), s, 1e-5f);
    // The canvas is the reference size in its own units and the screen in pixels.
    EXPECT_NEAR(canvas->Size().x, 1080, 0.01f);
    EXPECT_NEAR(canvas->Size().y, 1920, 0.01f);
    ExpectBox(ScreenBox(*canvas), {0, 0, c.screen.x, c.screen.y}, "canvas");

    // The specification lists anchor min, anchor max, pivot, anchored position and size delta.
    // Here both anchors and the pivot sit at the top-left, so the box starts 48 in and 48 down
    // from the corner: its top is 1920 - 48 = 1872 and its bottom 1772.
    UIRect* topLeft = Make("TopLeft", canvas, {{0, 1}, {0, 1}, {0, 1}, {48, -48}, {200, 100}});
    // With the anchors on opposite corners the size delta is added to the parent's size: 1080 - 96
    // = 984 wide and 1920 - 96 = 1824 high, which leaves 48 on every side.
    UIRect* stretched = Make("Stretched", canvas, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-96, -96}});
    UIRect* bottom = Make("Bottom", canvas, {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 150}, {600, 160}});
    // Resolved against the stretched rectangle, not the canvas. Its anchor is the middle of that
    // right edge, (1032, 960); the offset gives (1022, 980), and the pivot puts the box to the
    // left of that point and half above, half below it.
    UIRect* inside = Make("Inside", stretched, {{1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-10, 20}, {100, 50}});
    // Stretched in x and fixed in y: 984 - 40 = 944 wide around x = 540, so 68 to 1012, with its
    // top 20 below the parent's top at 1872.
    UIRect* band = Make("Band", stretched, {{0, 1}, {1, 1}, {0.5f, 1}, {0, -20}, {-40, 200}});

    ExpectBox(ScreenBox(*topLeft), {48 * s, 1772 * s, 248 * s, 1872 * s}, "top-left");
    ExpectBox(ScreenBox(*stretched), {48 * s, 48 * s, 1032 * s, 1872 * s}, "stretched");
    ExpectBox(ScreenBox(*bottom), {240 * s, 150 * s, 840 * s, 310 * s}, "bottom");
    ExpectBox(ScreenBox(*inside), {922 * s, 955 * s, 1022 * s, 1005 * s}, "inside");
    ExpectBox(ScreenBox(*band), {68 * s, 1652 * s, 1012 * s, 1852 * s}, "band");
    // The rectangle in local space has its origin at the pivot.
    RectF local = topLeft->Rect();
    // The pivot is the top-left corner, so the rectangle begins at x = 0 and hangs down from y = 0
    // to -100.
    EXPECT_FLOAT_EQ(local.x, 0);
    EXPECT_FLOAT_EQ(local.y, -100);
    EXPECT_FLOAT_EQ(band->Size().x, 984 - 40);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, UIAnchorTest,
                         ::testing::Values(ScreenCase{{1080, 1920}, 1.0f},
                                           ScreenCase{{720, 1280}, 2.0f / 3.0f}));

// A resolved position must not outlive the screen size it was resolved for.
TEST_F(UILayoutTest, ResizingTheWindowMovesChildrenWithTheirAnchors) {
    UIRect* canvas = MakeCanvas({1080, 1920});
    UIRect* corner = Make("Corner", canvas, {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 100}});
    // Read once so that the resize must invalidate what was resolved.
    EXPECT_NEAR(corner->Position().x, 1080, 0.01f);
    ui->SetScreenSize(Vec2{540, 960});
    ui->UpdateLayout();
    // Half the window gives a scale of 0.5, so the corner at 1080 units lands on pixel 540. The
    // local x read below is also 540 but for another reason: it is in canvas units from the
    // canvas's centre, half of 1080.
    EXPECT_NEAR(corner->Position().x, 540, 0.01f);
    EXPECT_NEAR(corner->Position().y, 960, 0.01f);
    // A plain read of the local position (as a tween does) is up to date too.
    EXPECT_NEAR(corner->LocalPosition().x, 540, 0.01f);
}

// Position and anchored position are two views of the same place, so writing either the world or
// the local one has to be carried over into the anchored one, or the next layout would put the box
// back.
TEST_F(UILayoutTest, WritingThePositionDirectlyMovesTheAnchoredPosition) {
    UIRect* canvas = MakeCanvas({1080, 1920});
    UIRect* box = Make("Box", canvas, {{0, 0}, {0, 0}, {0.5f, 0.5f}, {100, 100}, {50, 50}});
    // The window has the reference size, so one world unit is one canvas unit, and with anchors at
    // the bottom-left the anchored position comes out equal to the world position.
    box->SetPosition({300, 400, 0});
    EXPECT_NEAR(box->AnchoredPosition().x, 300, 0.01f);
    EXPECT_NEAR(box->AnchoredPosition().y, 400, 0.01f);
    box->SetLocalPosition({-540 + 10, -960 + 20, 0});  // local to the canvas, whose origin is its centre
    EXPECT_NEAR(box->AnchoredPosition().x, 10, 0.01f);
    EXPECT_NEAR(box->AnchoredPosition().y, 20, 0.01f);

    // Moving it under another rectangle keeping its place on the screen changes its anchored
    // position; keeping local values keeps it.
    UIRect* panel = Make("Panel", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {400, 400}});
    Vec3 before = box->Position();
    // With true the world position is kept. The box stands at x = 10 and its anchor is now the
    // panel's left edge at 440, so the anchored x becomes -430.
    box->SetParent(panel, true);
    EXPECT_NEAR(box->Position().x, before.x, 0.01f);
    EXPECT_NEAR(box->Position().y, before.y, 0.01f);
    EXPECT_NEAR(box->AnchoredPosition().x, 10 - (640 - 200), 0.01f);  // the panel's bottom-left is (440, 760)
    // With false the anchored -430 is kept and measured from the canvas's left edge instead, so
    // the box itself moves to x = -430, off the screen.
    box->SetParent(canvas, false);
    EXPECT_NEAR(box->AnchoredPosition().x, 10 - 440, 0.01f);
    EXPECT_NEAR(box->Position().x, 10 - 440, 0.01f);
}

// The 2/3 canvas scale, a quarter turn and a scale of 2 are combined so that a conversion which
// drops or swaps one of them cannot return the starting point (10, 20).
TEST_F(UILayoutTest, ScreenPointsMapIntoARectanglesLocalSpaceAndBack) {
    UIRect* canvas = MakeCanvas({720, 1280});
    UIRect* target = Make("Target", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, -200}, {300, 300}});
    target->SetLocalEulerAngles({0, 0, 90});
    target->SetLocalScale({2, 2, 1});
    Vec2 screen = UIRect::WorldToScreenPoint(nullptr, target->TransformPoint({10, 20, 0}));
    Vec2 local;
    ASSERT_TRUE(target->ScreenPointToLocal(screen, nullptr, local));
    EXPECT_NEAR(local.x, 10, 1e-3f);
    EXPECT_NEAR(local.y, 20, 1e-3f);
    EXPECT_TRUE(target->ContainsScreenPoint(screen, nullptr));
    // Turned 90° counter-clockwise: its local +x runs up the screen.
    Vec2 pivot = UIRect::WorldToScreenPoint(nullptr, target->Position());
    // The pivot is the rectangle's bottom-left corner. After the turn the rectangle reaches left
    // and up from it on the screen, so 10 right and 10 down is outside, while 10 left and 10 up is
    // inside.
    EXPECT_FALSE(target->ContainsScreenPoint(pivot + Vec2{10, -10}, nullptr));
    EXPECT_TRUE(target->ContainsScreenPoint(pivot + Vec2{-10, 10}, nullptr));

    // A rectangle scaled to nothing has no inverse mapping, so the conversion must report failure
    // instead of dividing by zero.
    target->SetLocalScale({0, 0, 1});
    EXPECT_FALSE(target->ScreenPointToLocal(screen, nullptr, local));
}

// The same screen point is converted once in overlay mode and once through the camera, and both
// must give the same local point although the canvas has a quite different world size in each.
TEST_F(UILayoutTest, CanvasCameraIsTheWorldCameraOnlyOutsideOverlayMode) {
    SceneObject* cameraObject = scene.CreateObject("Camera");
    cameraObject->SetTag("MainCamera");
    Camera* camera = cameraObject->AddComponent<Camera>();
    UIRect* canvas = MakeCanvas({1080, 1920});
    UIRect* widget =
        Make("Widget", canvas, {{0.25f, 0.25f}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0, 0}, {100, 100}});
    // Null here means that world units are screen pixels, although a main camera does exist in the
    // scene.
    EXPECT_EQ(UICanvas::CameraOf(widget), nullptr);
    // A quarter of 1080 × 1920, which is where the widget's anchor and centre are.
    Vec2 screenPoint{270, 480};
    Vec2 overlayLocal;
    ASSERT_TRUE(widget->ScreenPointToLocal(screenPoint, nullptr, overlayLocal));

    canvas->GetSceneObject()->GetComponent<UICanvas>()->renderMode = UICanvas::RenderMode::Camera;
    // The mode is a plain member write, so the layout is run before anything that depends on the
    // canvas's new scale is read.
    ui->UpdateLayout();
    EXPECT_EQ(UICanvas::CameraOf(widget), camera);
    // The canvas now covers the camera's view in world units; the same screen point lands on
    // the same spot of the widget through the camera.
    EXPECT_NEAR(canvas->LossyScale().y * 1920, camera->WorldHeight(), 1e-3f);
    Vec2 cameraLocal;
    ASSERT_TRUE(widget->ScreenPointToLocal(screenPoint, camera, cameraLocal));
    EXPECT_NEAR(cameraLocal.x, overlayLocal.x, 1e-2f);
    EXPECT_NEAR(cameraLocal.y, overlayLocal.y, 1e-2f);
}

// Covers the value before any area is set, one that fits the screen, and one that overlaps its
// edges.
TEST_F(UILayoutTest, SafeAreaIsTheWholeScreenUnlessSetAndStaysInsideIt) {
    MakeCanvas({1080, 1920});
    RectF whole = UICanvas::SafeArea();
    EXPECT_EQ(whole.width, 1080);
    EXPECT_EQ(whole.height, 1920);
    ui->SetSafeArea(RectF{0, 80, 1080, 1780});
    EXPECT_EQ(UICanvas::SafeArea().y, 80);
    EXPECT_EQ(UICanvas::SafeArea().height, 1780);
    // Runs from x = -20 to 1980 and from y = 100 to 5100, past the screen on the left, right and
    // top; what is reported must be cut to 0..1080 and end at 1920.
    ui->SetSafeArea(RectF{-20, 100, 2000, 5000});
    RectF clamped = UICanvas::SafeArea();
    EXPECT_EQ(clamped.x, 0);
    EXPECT_EQ(clamped.width, 1080);
    EXPECT_EQ(clamped.y + clamped.height, 1920);
}

// The grid stretches across the canvas less 80, so it is 1000 wide and starts at x = 40. Its
// height begins at 0 and comes from the fit.
TEST_F(UILayoutTest, GridLaysOutTwelveCellsInRows) {
    UIRect* canvas = MakeCanvas({1080, 1920});
    UIRect* grid = Make("Grid", canvas, {{0, 1}, {1, 1}, {0.5f, 1}, {0, -100}, {-80, 0}});
    auto* layout = grid->GetSceneObject()->AddComponent<GridLayout>();
    layout->cellSize = {220, 260};
    layout->spacing = {20, 30};
    // In the order left, right, top, bottom, as the expected figures below use them.
    layout->padding = {10, 10, 40, 40};
    layout->childAlignment = UIAlignment::UpperCenter;
    layout->fitContent = true;
    std::vector<UIRect*> cells;
    for (int i = 0; i < 12; ++i)
        cells.push_back(Box("Cell" + std::to_string(i), grid, {0, 0}, {50, 50}));
    // No frame has run since the cells were added, so the pass has to be asked for before sizes
    // are read.
    grid->ForceRebuildLayout();

    // 1000 wide less padding fits four 220 cells with 20 between: three rows of four.
    int columns = 0, rows = 0;
    // Four cells need 4 × 220 + 3 × 20 = 940 of the 980 inside the padding; a fifth would need
    // 1180.
    layout->CellCounts(12, columns, rows);
    EXPECT_EQ(columns, 4);
    EXPECT_EQ(rows, 3);
    // Top padding, three rows, the two gaps between them and bottom padding: 920.
    EXPECT_FLOAT_EQ(grid->Size().y, 40 + 3 * 260 + 2 * 30 + 40);
    // The 40 left over beside the 940 wide block is split in two because of the centre alignment:
    // 40 + 10 + 20 = 70.
    float blockLeft = 40 + 10 + (1000 - 20 - (4 * 220 + 3 * 20)) * 0.5f;  // canvas x of the first column
    float top = 1920 - 100 - 40;
    for (int i = 0; i < 12; ++i) {
        Corners b = ScreenBox(*cells[static_cast<std::size_t>(i)]);
        // The integer division gives the row and the remainder the column; the steps are cell plus
        // spacing, 220 + 20 and 260 + 30. Cell 6 is in column 2 of row 1, so x = 70 + 480 = 550
        // and y = 1780 - 290 = 1490.
        float x = blockLeft + (i % 4) * 240, y = top - (i / 4) * 290;
        EXPECT_NEAR(b.x0, x, 0.01f) << "cell " << i;
        EXPECT_NEAR(b.y1, y, 0.01f) << "cell " << i;
        EXPECT_NEAR(b.x1 - b.x0, 220, 0.01f);
        EXPECT_NEAR(b.y1 - b.y0, 260, 0.01f);
    }
    // A hidden cell leaves no gap; the next frame's pass closes it without being asked.
    cells[1]->GetSceneObject()->SetActive(false);
    engine.Step(1 / 60.0f);
    // With cell 1 out, each later cell moves up one slot: cell 2 takes slot 1, cell 4 goes from
    // the start of the second row to the end of the first, and cell 5 starts the second row.
    EXPECT_NEAR(ScreenBox(*cells[2]).x0, blockLeft + 240, 0.01f);
    EXPECT_NEAR(ScreenBox(*cells[4]).x0, blockLeft + 3 * 240, 0.01f);
    EXPECT_NEAR(ScreenBox(*cells[4]).y1, top, 0.01f);
    EXPECT_NEAR(ScreenBox(*cells[5]).x0, blockLeft, 0.01f);
    EXPECT_NEAR(ScreenBox(*cells[5]).y1, top - 290, 0.01f);
}

// Expected sizes are in reference units, so the list is 1080 wide even though the window is 720
// pixels.
TEST_F(UILayoutTest, VerticalLayoutStacksRowsAndFitsItsContainer) {
    UIRect* canvas = MakeCanvas({720, 1280});
    UIRect* list = Make("List", canvas, {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}});
    auto* layout = list->GetSceneObject()->AddComponent<VerticalLayout>();
    layout->spacing = 10;
    layout->padding = {20, 20, 30, 30};
    layout->fitContent = true;
    UIRect* a = Box("A", list, {0, 0}, {100, 100});
    UIRect* hidden = Box("Hidden", list, {0, 0}, {100, 500});
    hidden->GetSceneObject()->SetActive(false);
    UIRect* b = Box("B", list, {0, 0}, {100, 200});
    list->ForceRebuildLayout();
    // 370 in all. The hidden row between the two adds neither its 500 nor a second gap of 10.
    EXPECT_FLOAT_EQ(list->Size().y, 30 + 100 + 10 + 200 + 30);
    // Rows take the full inner width and sit below the top, the centre of each at its anchored y.
    EXPECT_FLOAT_EQ(a->Size().x, 1080 - 40);
    // Anchored y is measured down from the list's top to the row's centre: the padding of 30 and
    // half of 100 give -80, and the second row comes to -240.
    EXPECT_FLOAT_EQ(a->AnchoredPosition().y, -(30 + 50));
    EXPECT_FLOAT_EQ(b->AnchoredPosition().y, -(30 + 100 + 10 + 100));
    // A layout nested in another: the inner one fits first, the outer one places it.
    UIRect* inner = Box("Inner", list, {0, 0}, {100, 10});
    auto* innerLayout = inner->GetSceneObject()->AddComponent<VerticalLayout>();
    innerLayout->fitContent = true;
    Box("Row1", inner, {0, 0}, {100, 40});
    Box("Row2", inner, {0, 0}, {100, 60});
    list->ForceRebuildLayout();
    // The inner list was made 10 high and has to become 40 + 60 = 100 before the outer one adds it
    // up. Were the outer one fitted first, it would come out 90 short of its 480.
    EXPECT_FLOAT_EQ(inner->Size().y, 100);
    EXPECT_FLOAT_EQ(list->Size().y, 30 + 100 + 10 + 200 + 10 + 100 + 30);
}

// A copied component that refers to a part of its own object must refer to the copy's part
// afterwards, not to the original's.
TEST_F(UILayoutTest, CopiesKeepTheirRectanglesAndPointAtTheirOwnParts) {
    UIRect* canvas = MakeCanvas({1080, 1920});
    UIRect* bar = Make("Bar", canvas, {{0, 1}, {1, 1}, {0.5f, 1}, {0, -48}, {-96, 40}});
    bar->GetSceneObject()->SetActive(false);  // the original stays out of the frame
    UIRect* fill = Make("Fill", bar, {{0, 0}, {1, 1}, {0, 0.5f}, {0, 0}, {0, 0}});
    fill->GetSceneObject()->AddComponent<Image>();
    auto* slider = bar->GetSceneObject()->AddComponent<Slider>();
    slider->fillRect = fill;
    slider->SetValue(0.5f);

    SceneObject* copy = engine.Instantiate(*bar->GetSceneObject(), canvas);
    // The source was switched off before copying, so the copy is switched on explicitly.
    copy->SetActive(true);
    // A checked cast, because the copy must have been given a UIRect as its transform and not a
    // plain Transform.
    auto* copyRect = dynamic_cast<UIRect*>(copy->GetTransform());
    ASSERT_NE(copyRect, nullptr);
    EXPECT_EQ(copyRect->AnchorMax(), (Vec2{1, 1}));
    EXPECT_EQ(copyRect->AnchoredPosition(), (Vec2{0, -48}));
    EXPECT_FLOAT_EQ(copyRect->Size().x, 984);
    auto* copySlider = copy->GetComponent<Slider>();
    ASSERT_NE(copySlider, nullptr);
    EXPECT_FLOAT_EQ(copySlider->Value(), 0.5f);
    ASSERT_TRUE(copySlider->fillRect);
    // The fill found through the copied slider has to be a child of the copy.
    EXPECT_EQ(copySlider->fillRect->GetSceneObject()->GetTransform()->Parent(), copyRect);
    copySlider->SetValue(1);
    // Full value fills the copy's 984, while the original's fill stays at half, 492. A shared
    // reference would have widened the original instead.
    EXPECT_FLOAT_EQ(copySlider->fillRect->Size().x, 984);
    EXPECT_FLOAT_EQ(fill->Size().x, 492);
}

}  // namespace

// Layouts skip their pass while nothing they read changed; every kind of change made after
// frames at rest must still be placed by the next frame.
struct RestChange {
    // Becomes the last part of the test's name, so it has to be unique in the suite and made of
    // letters, digits or underscores.
    const char* name;
    // Makes the change on the list (rows A, B, C of 100 high under a fitted vertical layout).
    void (*change)(Scene& scene, UIRect& list, std::vector<UIRect*>& rows);
    // The rows' expected distances from the list's top, in order of the list's children,
    // and the list's fitted height.
    std::vector<float> tops;
    float height;
};

class UILayoutRestTest : public UILayoutTest, public ::testing::WithParamInterface<RestChange> {};

// Every case starts from rows at 0, 100 and 200 in a list 300 high. The layout gets exactly one
// frame after the change, with no forced rebuild from the test itself.
TEST_P(UILayoutRestTest, AChangeAfterFramesAtRestIsLaidOutByTheNextFrame) {
    UIRect* canvas = MakeCanvas({1080, 1920});
    UIRect* list = Make("List", canvas, {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}});
    auto* layout = list->GetSceneObject()->AddComponent<VerticalLayout>();
    layout->fitContent = true;
    std::vector<UIRect*> rows;
    for (const char* name : {"A", "B", "C"})
        rows.push_back(Box(name, list, {0, 0}, {100, 100}));
    for (int i = 0; i < 3; ++i)
        engine.Step(1 / 60.0f);
    ASSERT_FLOAT_EQ(list->Size().y, 300);
    GetParam().change(scene, *list, rows);
    engine.Step(1 / 60.0f);
    std::vector<float> tops;
    // Walks the list's children rather than the rows vector, so added, removed and reordered rows
    // are seen as the layout sees them. The anchored y is that of a row's centre, so half the
    // height is added to reach its top: a 100 high row centred at -100 begins at 50.
    for (Transform* child : list->Children()) {
        auto* row = static_cast<UIRect*>(child);
        if (row->GetSceneObject()->ActiveSelf())
            tops.push_back(-(row->AnchoredPosition().y + row->Size().y * 0.5f));
    }
    EXPECT_EQ(tops, GetParam().tops);
    EXPECT_FLOAT_EQ(list->Size().y, GetParam().height);
    // Rows take the list's width, which matters most where the list's anchors change and the tops
    // do not. It reads the first row, so no case may destroy that one.
    EXPECT_FLOAT_EQ(rows[0]->Size().x, list->Size().x);
}

INSTANTIATE_TEST_SUITE_P(Changes, UILayoutRestTest,
                         ::testing::Values(RestChange{"RowResized",
                                                      [](Scene&, UIRect&, std::vector<UIRect*>& r) {
                                                          // The first row gives up 50, so the two after it
                                                          // move up by 50 and the list shrinks to 250.
                                                          r[0]->SetSizeDelta({100, 50});
                                                      },
                                                      {0, 50, 150},
                                                      250},
                                           RestChange{"RowAdded",
                                                      [](Scene& scene, UIRect& list, std::vector<UIRect*>&) {
                                                          // The object is created with a UIRect in place of
                                                          // the default transform, which is what makes the
                                                          // static cast below valid.
                                                          SceneObject* o = scene.CreateObject(
                                                              "D", std::make_unique<UIRect>());
                                                          auto* d = static_cast<UIRect*>(o->GetTransform());
                                                          // Joins as the last child, so it starts at 300 and
                                                          // its 40 makes the list 340 high.
                                                          d->SetParent(&list, false);
                                                          d->SetSizeDelta({100, 40});
                                                      },
                                                      {0, 100, 200, 300},
                                                      340},
                                           RestChange{"RowRemoved",
                                                      [](Scene&, UIRect&, std::vector<UIRect*>& r) {
                                                          // Gone at the end of that frame, placed by the one
                                                          // after.
                                                          Engine::Current().Destroy(r[1]->GetSceneObject());
                                                          Engine::Current().Step(1 / 60.0f);
                                                      },
                                                      {0, 100},
                                                      200},
                                           RestChange{"RowHidden",
                                                      [](Scene&, UIRect&, std::vector<UIRect*>& r) {
                                                          r[0]->GetSceneObject()->SetActive(false);
                                                      },
                                                      {0, 100},
                                                      200},
                                           RestChange{"RowShown",
                                                      [](Scene&, UIRect& list, std::vector<UIRect*>& r) {
                                                          // Hidden and shown again in the same frame as
                                                          // another row grows: both count.
                                                          r[1]->GetSceneObject()->SetActive(false);
                                                          // The forced pass settles the list at two rows.
                                                          // Without it the row would be back in its old state
                                                          // before any layout had seen it hidden, and there
                                                          // would be nothing to notice.
                                                          list.ForceRebuildLayout();
                                                          r[1]->GetSceneObject()->SetActive(true);
                                                      },
                                                      {0, 100, 200},
                                                      300},
                                           RestChange{"RowMovedFirst",
                                                      [](Scene&, UIRect&, std::vector<UIRect*>& r) {
                                                          // The moved row needs a height of its own, since
                                                          // equal rows would give the same tops in any order.
                                                          // A frame then settles the list at 210, so that the
                                                          // order is the one thing left to change.
                                                          r[2]->SetSizeDelta({100, 10});
                                                          Engine::Current().Step(1 / 60.0f);
                                                          r[2]->SetAsFirstSibling();
                                                      },
                                                      {0, 10, 110},
                                                      210},
                                           RestChange{"RowPushedAside",
                                                      [](Scene&, UIRect&, std::vector<UIRect*>& r) {
                                                          // Neither sizes nor order change here, so the
                                                          // expected figures are those at rest: the layout has
                                                          // to notice that a row has left its place and put it
                                                          // back.
                                                          r[1]->SetAnchoredPosition({300, 300});
                                                      },
                                                      {0, 100, 200},
                                                      300},
                                           RestChange{"RowPositionWritten",
                                                      [](Scene&, UIRect&, std::vector<UIRect*>& r) {
                                                          // The same displacement written through the local
                                                          // position, which must be noticed just as well.
                                                          r[1]->SetLocalPosition({300, 300, 0});
                                                      },
                                                      {0, 100, 200},
                                                      300},
                                           RestChange{"SpacingWritten",
                                                      [](Scene&, UIRect& list, std::vector<UIRect*>&) {
                                                          // Nothing tells the layout about this write; it has
                                                          // to find the new value itself. Two gaps of 5 move
                                                          // the rows to 105 and 210 and make the list 310
                                                          // high.
                                                          list.GetSceneObject()
                                                              ->GetComponent<VerticalLayout>()
                                                              ->spacing = 5;
                                                      },
                                                      {0, 105, 210},
                                                      310},
                                           RestChange{"ListAnchorsChanged",
                                                      [](Scene&, UIRect& list, std::vector<UIRect*>&) {
                                                          // The tops and the height stay as they were, so it
                                                          // is the width check at the end of the test that
                                                          // shows whether the rows followed the list.
                                                          list.SetAnchors({0.25f, 1}, {0.75f, 1});
                                                      },
                                                      {0, 100, 200},
                                                      300},
                                           RestChange{
                                               "LayoutDisabledAndEnabled",
                                               [](Scene&, UIRect& list, std::vector<UIRect*>& r) {
                                                   auto* layout =
                                                       list.GetSceneObject()->GetComponent<VerticalLayout>();
                                                   // The row shrinks and a whole frame passes while the
                                                   // layout is off. Enabling it must bring a full pass
                                                   // over what was missed: 100 + 100 + 20 = 220.
                                                   layout->SetEnabled(false);
                                                   r[2]->SetSizeDelta({100, 20});
                                                   Engine::Current().Step(1 / 60.0f);
                                                   layout->SetEnabled(true);
                                               },
                                               {0, 100, 200},
                                               220}),
                         [](const ::testing::TestParamInfo<RestChange>& info) {
                             return std::string(info.param.name);
                         });

// A layout pass skips the second placing where the fits changed nothing it reads; whichever
// row is resized after frames at rest, the next frame must stack the rows as a full pass
// would, also for a centred or bottom-aligned list (whose rows move with its height before it
// is fitted) and a resize inside a nested fitted list.
struct ResizeCase {
    const char* name;
    UIAlignment alignment;
    int row;  // 0 to 4 in the list (2 is the nested list), 5 or 6 in the nested list
};

class UILayoutResizeTest : public UILayoutTest, public ::testing::WithParamInterface<ResizeCase> {};

// Recomputes the whole stack by hand after one row has grown by 45. The list is anchored at
// mid-height with a centre pivot, so it grows both up and down.
TEST_P(UILayoutResizeTest, ResizingOneRowRestacksTheRowsAfterIt) {
    UIRect* canvas = MakeCanvas({1080, 1920});
    UIRect* list = Make("List", canvas, {{0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    auto* layout = list->GetSceneObject()->AddComponent<VerticalLayout>();
    layout->fitContent = true;
    layout->spacing = 7;
    layout->padding = {5, 5, 11, 3};
    layout->childAlignment = GetParam().alignment;
    // Entries 0 to 4 are the list's rows, 5 and 6 those inside row 2. The 10 for row 2 is a
    // starting size that its own fit replaces with 30 + 20 = 50.
    std::vector<float> heights{40, 50, 10, 70, 80, 30, 20};
    std::vector<UIRect*> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(Box("Row", list, {0, 0}, {100, heights[static_cast<std::size_t>(i)]}));
    rows[2]->GetSceneObject()->AddComponent<VerticalLayout>()->fitContent = true;
    for (int i = 5; i < 7; ++i)
        rows.push_back(Box("Inner", rows[2], {0, 0}, {100, heights[static_cast<std::size_t>(i)]}));
    // Lets the layouts come to rest, so that the resize below meets a pass that has something to
    // skip.
    for (int i = 0; i < 3; ++i)
        engine.Step(1 / 60.0f);

    const auto row = static_cast<std::size_t>(GetParam().row);
    // The same 45 is added to the expected heights and to the row. Row 2 is not among the cases,
    // as its height follows from its children.
    heights[row] += 45;
    rows[row]->SetSizeDelta({100, heights[row]});
    engine.Step(1 / 60.0f);

    // Taken after the change, so growth inside the nested list reaches the outer stack: with row 6
    // at 65 it becomes 30 + 65 = 95, and row 3 starts at 217.
    heights[2] = heights[5] + heights[6];
    float top = 11;
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(rows[i]->Size().y, heights[i]) << "row " << i;
        EXPECT_FLOAT_EQ(rows[i]->AnchoredPosition().y, -(top + heights[i] * 0.5f)) << "row " << i;
        // Padding of 5 on both sides leaves rows 1070 wide, with their centre at 5 + 535 = 540
        // whatever the alignment.
        EXPECT_FLOAT_EQ(rows[i]->AnchoredPosition().x, 540) << "row " << i;
        top += heights[i] + 7;
    }
    // The loop adds a gap after the last row too, so one 7 is taken off before the bottom padding
    // of 3. At rest the list is 332 high, and 377 after any of the cases.
    EXPECT_FLOAT_EQ(list->Size().y, top - 7 + 3);
    // The nested list sets no padding or spacing, so its rows lie directly against its top and
    // each other.
    EXPECT_FLOAT_EQ(rows[5]->AnchoredPosition().y, -heights[5] * 0.5f);
    EXPECT_FLOAT_EQ(rows[6]->AnchoredPosition().y, -(heights[5] + heights[6] * 0.5f));
}

// Mixes the three vertical alignments with a first, middle, last and nested row, since the rows
// that must move, and whether the old height misplaces them, depend on both.
INSTANTIATE_TEST_SUITE_P(Rows, UILayoutResizeTest,
                         ::testing::Values(ResizeCase{"TopFirst", UIAlignment::UpperLeft, 0},
                                           ResizeCase{"TopMiddle", UIAlignment::UpperLeft, 3},
                                           ResizeCase{"TopNested", UIAlignment::UpperLeft, 6},
                                           ResizeCase{"CentredMiddle", UIAlignment::MiddleCenter, 3},
                                           ResizeCase{"CentredNested", UIAlignment::MiddleCenter, 5},
                                           ResizeCase{"BottomLast", UIAlignment::LowerRight, 4}),
                         [](const auto& info) { return std::string(info.param.name); });
