#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"

namespace engine {

class UIRect;

// Where content sits inside a rectangle: the nine usual places.
enum class UIAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
template <>
struct EnumNames<UIAlignment> {
    static std::vector<std::string> Get() {
        return {"upperLeft",   "upperCenter", "upperRight",  "middleLeft", "middleCenter",
                "middleRight", "lowerLeft",   "lowerCenter", "lowerRight"};
    }
};
// The alignment as fractions of the free space: x from the left, y from the bottom.
Vec2 AlignmentFraction(UIAlignment alignment);

// Space kept free inside a layout's rectangle, in reference units.
struct UIPadding {
    float left = 0, right = 0, top = 0, bottom = 0;
    void VisitFields(FieldVisitor& v);
};

// Base of the components that place the active children of their UI rectangle. Every active
// layout runs before each frame is drawn and before the pointer is routed, so children that
// come, go, show or hide are placed without asking; UIRect::ForceRebuildLayout runs a tree's
// layouts at once. A layout owns its children's anchors (it pins them to its top-left corner),
// anchored positions and the sizes it controls; tweening those on a laid-out child is undone
// by the next pass (scale and rotation are free).
class LayoutGroup : public Component {
public:
    UIPadding padding;
    // Where the block of children sits when it is smaller than the rectangle.
    UIAlignment childAlignment = UIAlignment::UpperLeft;
    // Grow or shrink the own rectangle to the content (its height, for a grid filled by
    // columns its width): a scroll view's content gets the full length of its list this way.
    bool fitContent = false;

    // Places the children now.
    virtual void Arrange() = 0;
    // Sets the own size to the content when `fitContent` is on.
    virtual void Fit() = 0;

    // Every active layout, parents first.
    static void RebuildAll();
    // The active layouts of this rectangle's tree, now.
    static void RebuildNow(UIRect& root);
    // Layouts run before each frame is drawn whenever something they read changed, so a mark
    // needs nothing more; kept for callers that say what they mean.
    static void MarkForRebuild(UIRect& root);

    // The public fields, to notice writes to them between passes.
    using Settings = std::array<float, 16>;
    virtual Settings CurrentSettings() const = 0;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void VisitLayoutFields(FieldVisitor& v);
    // Puts the base fields at the start of `out`; returns the next free slot.
    std::size_t BaseSettings(Settings& out) const;

    UIRect* OwnRect() const;
    // Active children with UI rectangles, in order; gathered once for a whole pass.
    const std::vector<UIRect*>& LayoutChildren() const;
    // Puts a child's top-left corner at (x, down) from the own rectangle's top-left corner.
    static void Place(UIRect& child, float x, float down, float width, float height);
    // Whether the last Arrange still holds after the fits of a pass, given that no child was
    // resized by them: what it read from the own rectangle is unchanged. Layouts that cannot
    // tell are placed again.
    virtual bool ArrangedInputsHold() const { return false; }

private:
    // Places top-down, fits bottom-up, then places again where the fits changed something.
    static void Pass(const std::vector<LayoutGroup*>& groups);

    mutable std::vector<UIRect*> passChildren;
    mutable bool passChildrenKept = false;
};

// Stacks the children from the top down, each at its own height.
class VerticalLayout : public LayoutGroup {
public:
    float spacing = 0;
    // Give each child the full inner width.
    bool controlChildWidth = true;

    void Arrange() override;
    void Fit() override;
    void VisitFields(FieldVisitor& v) override;
    Settings CurrentSettings() const override;

protected:
    bool ArrangedInputsHold() const override;

private:
    float ContentHeight(const std::vector<UIRect*>& children) const;
    // The first row's distance from the top, which is all Arrange reads of the own height.
    float StartDown(const RectF& area, const std::vector<UIRect*>& children) const;

    // What the last Arrange read from the own rectangle.
    float arrangedWidth = 0;
    float arrangedDown = 0;
    bool arranged = false;
};

// Places the children in cells of one size, row by row (or column by column).
class GridLayout : public LayoutGroup {
public:
    enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class Axis { Horizontal, Vertical };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    Corner startCorner = Corner::UpperLeft;
    // Horizontal fills a row before the next one.
    Axis startAxis = Axis::Horizontal;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    // Columns and rows for this many children in the current rectangle.
    void CellCounts(int children, int& columns, int& rows) const;

    void Arrange() override;
    void Fit() override;
    void VisitFields(FieldVisitor& v) override;
    Settings CurrentSettings() const override;
};

}  // namespace engine
