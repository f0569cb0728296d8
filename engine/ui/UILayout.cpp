/*
 * Sizes and positions the children of UI layout components, as a vertical stack or as a grid of
 * equal cells. Enabled layouts register in one shared list; a full rebuild filters it, compares
 * groups, settings and layout version with a record of its previous run, and stops there when all
 * agree. Otherwise a pass sorts the groups by depth, arranges parents first, fits sizes deepest
 * first, and arranges again where a fit may have changed the result. During the pass the groups
 * work from child lists gathered once at its start. Rebuilding a single tree runs the same pass
 * without the comparison.
 */
#include "engine/ui/UILayout.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIRect.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(VerticalLayout);
ENGINE_REGISTER_COMPONENT(GridLayout);

namespace {

// Holds plain pointers without owning them: OnEnable adds a layout and OnDisable must take it out
// again, or the next rebuild would follow a dangling pointer.
std::vector<LayoutGroup*>& Live() {
    static std::vector<LayoutGroup*> list;
    return list;
}

// What the last full pass saw: while none of it changes, the pass would place nothing anew.
struct LastPass {
    bool valid = false;
    unsigned version = 0;
    // Compared by address and order, never followed, so an entry may outlive its layout.
    std::vector<LayoutGroup*> groups;
    std::vector<LayoutGroup::Settings> settings;
};
LastPass& Last() {
    static LastPass last;
    return last;
}

// Counts the ancestors, so a root gives 0 and a parent always sorts before its descendants.
int Depth(const Transform* t) {
    int depth = 0;
    for (t = t->Parent(); t; t = t->Parent())
        ++depth;
    return depth;
}

}  // namespace

// Relies on the enumerators running row by row, three to a row. MiddleRight is 5: 5 % 3 = 2 gives
// x = 1, and 5 / 3 = 1 gives y = 0.5.
Vec2 AlignmentFraction(UIAlignment alignment) {
    int index = static_cast<int>(alignment);
    return {(index % 3) * 0.5f, 1.0f - (index / 3) * 0.5f};
}

void UIPadding::VisitFields(FieldVisitor& v) {
    v.Field("left", left);
    v.Field("right", right);
    v.Field("top", top);
    v.Field("bottom", bottom);
}

// ---- LayoutGroup ------------------------------------------------------------------------------

void LayoutGroup::OnEnable() {
    Live().push_back(this);
    if (UIRect* own = OwnRect()) {
        // A count instead of a flag, so that when one of several layouts on the same rectangle
        // goes off, the others still show.
        ++own->layoutGroups;
        for (Transform* child : own->Children())
            if (UIRect* rect = UIRect::Of(child))
                rect->underLayout = true;
    }
    UIRect::TouchLayout();
}

void LayoutGroup::OnDisable() {
    std::erase(Live(), this);
    if (UIRect* own = OwnRect())
        --own->layoutGroups;
    UIRect::TouchLayout();
}

std::size_t LayoutGroup::BaseSettings(Settings& out) const {
    // Callers pass an uninitialised array and RebuildAll compares all 16 slots, so the unused ones
    // must be zeroed or equal settings could look different.
    out = {};
    out[0] = padding.left;
    out[1] = padding.right;
    out[2] = padding.top;
    out[3] = padding.bottom;
    out[4] = static_cast<float>(childAlignment);
    out[5] = fitContent ? 1.0f : 0.0f;
    return 6;
}

void LayoutGroup::VisitLayoutFields(FieldVisitor& v) {
    v.Field("padding", padding);
    v.Field("childAlignment", childAlignment);
    v.Field("fitContent", fitContent);
}

void LayoutGroup::RebuildAll() {
    std::vector<LayoutGroup*> groups;
    for (LayoutGroup* g : Live())
        if (g->IsActiveAndEnabled() && g->OwnRect())
            groups.push_back(g);
    LastPass& last = Last();
    // Field writes are found by comparing snapshots, as a plain assignment to a public field
    // notifies nobody.
    std::vector<Settings> settings;
    settings.reserve(groups.size());
    for (LayoutGroup* g : groups)
        settings.push_back(g->CurrentSettings());
    if (last.valid && last.version == UIRect::LayoutVersion() && last.groups == groups &&
        last.settings == settings)
        return;
    Pass(groups);
    last.valid = true;
    // Read after the pass, so that version changes caused by the pass's own placing are not
    // mistaken for new ones at the next call.
    last.version = UIRect::LayoutVersion();
    last.groups = std::move(groups);
    last.settings = std::move(settings);
}

void LayoutGroup::Pass(const std::vector<LayoutGroup*>& groups) {
    std::vector<std::pair<int, LayoutGroup*>> byDepth;
    byDepth.reserve(groups.size());
    for (LayoutGroup* g : groups)
        byDepth.emplace_back(Depth(g->GetTransform()), g);
    // Stable, so layouts of equal depth keep the order in which they were enabled.
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Placing neither adds, removes nor shows children, so each group's list holds for the pass.
    for (auto& [depth, g] : byDepth) {
        // Gather first, set the flag second: with the flag already on, LayoutChildren would hand
        // back the old list.
        g->LayoutChildren();
        g->passChildrenKept = true;
    }
    // Widths come from above and heights from below: place top-down, fit bottom-up, then
    // place again with the fitted sizes.
    for (auto& [depth, g] : byDepth)
        g->Arrange();
    // A laid-out child keeps its size between the two placings unless a fit resized it (its
    // anchors are pinned by the first), so the parents of fitted rectangles are noted.
    std::vector<const Transform*> resizedParents;
    // Deepest first, because a parent's content height adds up its children's sizes. An inner
    // stack fitted to 70 must have that height before the outer one sums its rows.
    for (auto it = byDepth.rbegin(); it != byDepth.rend(); ++it) {
        UIRect* own = it->second->OwnRect();
        Vec2 before = own->Size();
        it->second->Fit();
        if (own->Size() != before)
            resizedParents.push_back(own->Parent());
    }
    // Parents first again: placing a parent anew can change a child layout's rectangle, and the
    // child's own check, made later in this loop, then sees it.
    for (auto& [depth, g] : byDepth) {
        bool childResized = std::find(resizedParents.begin(), resizedParents.end(), g->GetTransform()) !=
                            resizedParents.end();
        if (childResized || !g->ArrangedInputsHold())
            g->Arrange();
    }
    // The kept lists end with the pass; left in place, they would miss children added, removed or
    // hidden afterwards.
    for (auto& [depth, g] : byDepth) {
        g->passChildrenKept = false;
        g->passChildren.clear();
    }
}

// Leaves the record in Last() alone, since this pass covers one tree and says nothing about the
// others.
void LayoutGroup::RebuildNow(UIRect& root) {
    std::vector<LayoutGroup*> groups;
    for (LayoutGroup* g : Live())
        if (g->IsActiveAndEnabled() && g->OwnRect() && g->GetTransform()->IsChildOf(&root))
            groups.push_back(g);
    Pass(groups);
}

void LayoutGroup::MarkForRebuild(UIRect&) {}

// Can be null when the transform is not a UI rectangle. Both rebuilds filter such layouts out,
// which is why Arrange and Fit use the result unchecked.
UIRect* LayoutGroup::OwnRect() const {
    return UIRect::Of(GetTransform());
}

// Outside a pass, each call refills the same vector, so a reference from an earlier call shows the
// new contents.
const std::vector<UIRect*>& LayoutGroup::LayoutChildren() const {
    if (passChildrenKept)
        return passChildren;
    passChildren.clear();
    const auto& children = GetTransform()->Children();
    passChildren.reserve(children.size());
    for (Transform* child : children)
        if (UIRect* rect = UIRect::Of(child); rect && child->GetSceneObject()->ActiveSelf())
            passChildren.push_back(rect);
    return passChildren;
}

// Anchored positions grow upwards and refer to the pivot, hence the negated `down` and the pivot
// shares. A 100 × 40 child with a centred pivot, placed at x = 10, down = 20, gets the position
// (60, -40).
void LayoutGroup::Place(UIRect& child, float x, float down, float width, float height) {
    Vec2 pivot = child.Pivot();
    child.SetAnchors({0, 1}, {0, 1});
    child.SetSizeDelta({width, height});
    child.SetAnchoredPosition({x + width * pivot.x, -(down + height * (1 - pivot.y))});
}

// ---- VerticalLayout ---------------------------------------------------------------------------

void VerticalLayout::VisitFields(FieldVisitor& v) {
    VisitLayoutFields(v);
    v.Field("spacing", spacing);
    v.Field("controlChildWidth", controlChildWidth);
}

float VerticalLayout::ContentHeight(const std::vector<UIRect*>& children) const {
    float total = 0;
    for (UIRect* child : children)
        total += child->Size().y;
    // Gaps lie between rows only: three rows of 20 with spacing 5 make 70. The guard also keeps
    // `size() - 1` from wrapping around for an empty list.
    if (children.size() > 1)
        total += spacing * static_cast<float>(children.size() - 1);
    return total;
}

float VerticalLayout::StartDown(const RectF& area, const std::vector<UIRect*>& children) const {
    float share = 1 - AlignmentFraction(childAlignment).y;
    // Top-aligned rows start at the padding whatever the height: no need to add them up.
    if (share == 0)
        return padding.top;
    // With height 200, paddings of 10 and content of 100, middle alignment starts at 10 + (180 -
    // 100) * 0.5 = 50. Content taller than the room makes the free space negative, so the start
    // moves above the padding.
    float innerHeight = area.height - padding.top - padding.bottom;
    return padding.top + (innerHeight - ContentHeight(children)) * share;
}

bool VerticalLayout::ArrangedInputsHold() const {
    if (!arranged)
        return false;
    // Exact comparison works because Arrange computed the stored values with the same expressions;
    // keep the two in step.
    RectF area = OwnRect()->Rect();
    return area.width - padding.left - padding.right == arrangedWidth &&
           StartDown(area, LayoutChildren()) == arrangedDown;
}

void VerticalLayout::Arrange() {
    UIRect* own = OwnRect();
    RectF area = own->Rect();
    const std::vector<UIRect*>& children = LayoutChildren();
    Vec2 align = AlignmentFraction(childAlignment);
    float innerWidth = area.width - padding.left - padding.right;
    float down = StartDown(area, children);
    arranged = true;
    arrangedWidth = innerWidth;
    arrangedDown = down;
    for (UIRect* child : children) {
        // Read before Place overwrites the size; the height is passed back unchanged.
        Vec2 size = child->Size();
        float width = controlChildWidth ? innerWidth : size.x;
        Place(*child, padding.left + (innerWidth - width) * align.x, down, width, size.y);
        down += size.y + spacing;
    }
}

void VerticalLayout::Fit() {
    if (!fitContent)
        return;
    // Without children the height comes down to the two paddings. The width is left to whatever is
    // above.
    OwnRect()->SetSizeWithCurrentAnchors(UIRect::Axis::Vertical,
                                         padding.top + padding.bottom + ContentHeight(LayoutChildren()));
}

// Each field that Arrange or Fit reads needs a slot here, or a write to it would not trigger a new
// pass.
LayoutGroup::Settings VerticalLayout::CurrentSettings() const {
    Settings out;
    std::size_t i = BaseSettings(out);
    out[i++] = spacing;
    out[i] = controlChildWidth ? 1.0f : 0.0f;
    return out;
}

// ---- GridLayout -------------------------------------------------------------------------------

void GridLayout::VisitFields(FieldVisitor& v) {
    VisitLayoutFields(v);
    v.Field("cellSize", cellSize);
    v.Field("spacing", spacing);
    v.Field("startCorner", startCorner, {"upperLeft", "upperRight", "lowerLeft", "lowerRight"});
    v.Field("startAxis", startAxis, {"horizontal", "vertical"});
    v.Field("constraint", constraint, {"flexible", "fixedColumnCount", "fixedRowCount"});
    v.Field("constraintCount", constraintCount, Range(1, 1000));
}

LayoutGroup::Settings GridLayout::CurrentSettings() const {
    Settings out;
    // Six base slots and eight of its own fill 14 of the 16.
    std::size_t i = BaseSettings(out);
    out[i++] = cellSize.x;
    out[i++] = cellSize.y;
    out[i++] = spacing.x;
    out[i++] = spacing.y;
    out[i++] = static_cast<float>(startCorner);
    out[i++] = static_cast<float>(startAxis);
    out[i++] = static_cast<float>(constraint);
    out[i] = static_cast<float>(constraintCount);
    return out;
}

void GridLayout::CellCounts(int children, int& columns, int& rows) const {
    // Guards the divisions below against a count of zero or less written from code.
    int count = std::max(1, constraintCount);
    int n = std::max(children, 1);
    auto fitting = [](float space, float cell, float gap) {
        if (cell + gap <= 0)
            return 1;
        // A hair of slack so that an exact fit is not lost to rounding.
        return std::max(1, static_cast<int>(std::floor((space + gap + 0.001f) / (cell + gap))));
    };
    RectF area = OwnRect()->Rect();
    switch (constraint) {
        case Constraint::FixedColumnCount:
            columns = count;
            // Division rounded up: 7 children in 3 columns need (7 + 2) / 3 = 3 rows.
            rows = (n + columns - 1) / columns;
            break;
        case Constraint::FixedRowCount:
            rows = count;
            columns = (n + rows - 1) / rows;
            break;
        case Constraint::Flexible:
            if (startAxis == Axis::Horizontal) {
                columns =
                    std::min(n, fitting(area.width - padding.left - padding.right, cellSize.x, spacing.x));
                rows = (n + columns - 1) / columns;
            } else {
                rows =
                    std::min(n, fitting(area.height - padding.top - padding.bottom, cellSize.y, spacing.y));
                columns = (n + rows - 1) / rows;
            }
            break;
    }
    // A partly filled first row or column does not widen the block.
    if (startAxis == Axis::Horizontal)
        columns = std::min(columns, n);
    else
        rows = std::min(rows, n);
}

void GridLayout::Arrange() {
    const std::vector<UIRect*>& children = LayoutChildren();
    if (children.empty())
        return;
    int columns = 1, rows = 1;
    int n = static_cast<int>(children.size());
    CellCounts(n, columns, rows);
    RectF area = OwnRect()->Rect();
    Vec2 align = AlignmentFraction(childAlignment);
    float blockWidth = columns * cellSize.x + (columns - 1) * spacing.x;
    float blockHeight = rows * cellSize.y + (rows - 1) * spacing.y;
    float left = padding.left + (area.width - padding.left - padding.right - blockWidth) * align.x;
    // The alignment's y counts from the bottom while `top` counts downwards, hence `1 - align.y`.
    float top = padding.top + (area.height - padding.top - padding.bottom - blockHeight) * (1 - align.y);
    bool fromRight = startCorner == Corner::UpperRight || startCorner == Corner::LowerRight;
    bool fromBottom = startCorner == Corner::LowerLeft || startCorner == Corner::LowerRight;
    for (int i = 0; i < n; ++i) {
        // With 3 columns filled row by row, child 3 lands in column 0 of row 1. Starting from the
        // right mirrors that to column 2, which with cells of 100 and gaps of 10 is 220 from the
        // block's left.
        int column = startAxis == Axis::Horizontal ? i % columns : i / rows;
        int row = startAxis == Axis::Horizontal ? i / columns : i % rows;
        if (fromRight)
            column = columns - 1 - column;
        if (fromBottom)
            row = rows - 1 - row;
        Place(*children[static_cast<std::size_t>(i)], left + column * (cellSize.x + spacing.x),
              top + row * (cellSize.y + spacing.y), cellSize.x, cellSize.y);
    }
}

void GridLayout::Fit() {
    if (!fitContent)
        return;
    int n = static_cast<int>(LayoutChildren().size());
    int columns = 1, rows = 1;
    CellCounts(n, columns, rows);
    // CellCounts counts at least one child, so an empty grid is set to zero here and shrinks to
    // its padding.
    if (n == 0)
        columns = rows = 0;
    // The fitted side is the one CellCounts does not read: a flexible grid filled by rows takes
    // its columns from the width and sets the height. Fitting therefore does not alter its own
    // input.
    bool byColumns = constraint == Constraint::FixedRowCount ||
                     (constraint == Constraint::Flexible && startAxis == Axis::Vertical);
    UIRect* own = OwnRect();
    if (byColumns) {
        float width = columns * cellSize.x + std::max(0, columns - 1) * spacing.x;
        own->SetSizeWithCurrentAnchors(UIRect::Axis::Horizontal, padding.left + padding.right + width);
    } else {
        float height = rows * cellSize.y + std::max(0, rows - 1) * spacing.y;
        own->SetSizeWithCurrentAnchors(UIRect::Axis::Vertical, padding.top + padding.bottom + height);
    }
}

}  // namespace engine
