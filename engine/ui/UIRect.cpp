#include "engine/ui/UIRect.h"

#include <cstring>

#include "engine/render/Camera.h"
#include "engine/core/Registry.h"
#include "engine/ui/UILayout.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(UIRect);

void UIRect::VisitFields(FieldVisitor& v) {
    v.Field("anchorMin", anchorMin);
    v.Field("anchorMax", anchorMax);
    v.Field("pivot", pivot);
    v.Field("anchoredPosition", anchoredPosition);
    v.Field("sizeDelta", sizeDelta);
    v.Field("rotation", localEuler);
    v.Field("scale", localScale);
}

void UIRect::SetAnchorMin(Vec2 value) {
    if (value == anchorMin)
        return;
    anchorMin = value;
    Changed(true);
}

void UIRect::SetAnchorMax(Vec2 value) {
    if (value == anchorMax)
        return;
    anchorMax = value;
    Changed(true);
}

void UIRect::SetAnchors(Vec2 min, Vec2 max) {
    if (min == anchorMin && max == anchorMax)
        return;
    anchorMin = min;
    anchorMax = max;
    Changed(true);
}

void UIRect::SetPivot(Vec2 value) {
    if (value == pivot)
        return;
    pivot = value;
    Changed(true);
}

void UIRect::SetAnchoredPosition(Vec2 value) {
    // A position written directly since the last resolve must land in the anchored position
    // before it is overwritten here. Without one there is nothing to resolve (a list's layout
    // places every row each pass).
    if (localPosition.x != derivedPosition.x || localPosition.y != derivedPosition.y)
        LocalToWorld();
    if (value == anchoredPosition)
        return;
    anchoredPosition = value;
    Changed(false);
}

void UIRect::SetSizeDelta(Vec2 value) {
    if (value == sizeDelta)
        return;
    sizeDelta = value;
    Changed(true);
}

void UIRect::SetSizeWithCurrentAnchors(Axis axis, float size) {
    RectF parent = ParentRect();
    Vec2 delta = sizeDelta;
    if (axis == Axis::Horizontal)
        delta.x = size - parent.width * (anchorMax.x - anchorMin.x);
    else
        delta.y = size - parent.height * (anchorMax.y - anchorMin.y);
    SetSizeDelta(delta);
}

void UIRect::SetSize(Vec2 size) {
    RectF parent = ParentRect();
    SetSizeDelta({size.x - parent.width * (anchorMax.x - anchorMin.x),
                  size.y - parent.height * (anchorMax.y - anchorMin.y)});
}

RectF UIRect::Rect() const {
    LocalToWorld();
    return rect;
}

RectF UIRect::ParentRect() const {
    if (const UIRect* p = Of(Parent()))
        return p->Rect();
    return {};
}

void UIRect::Resolve() {
    RectF parent = ParentRect();
    Vec2 minCorner = RectPointAt(parent, anchorMin);
    Vec2 maxCorner = RectPointAt(parent, anchorMax);
    Vec2 span = maxCorner - minCorner;
    Vec2 size = span + sizeDelta;
    Vec2 anchorPoint{minCorner.x + span.x * pivot.x, minCorner.y + span.y * pivot.y};
    resolvedMin = minCorner;
    resolvedMax = maxCorner;
    if (localPosition.x != derivedPosition.x || localPosition.y != derivedPosition.y) {
        anchoredPosition = localPosition.XY() - anchorPoint;
        if (ParentLaidOut())
            TouchLayout();
    }
    derivedPosition = anchorPoint + anchoredPosition;
    localPosition.x = derivedPosition.x;
    localPosition.y = derivedPosition.y;
    rect = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Affine2D UIRect::LocalMatrix() const {
    // Called by the transform only while it is out of date; the rectangle follows it, so
    // reading either one brings both up to date.
    const_cast<UIRect*>(this)->Resolve();
    return Transform::LocalMatrix();
}

bool UIRect::ParentLaidOut() const {
    const UIRect* p = Of(Parent());
    return p && p->layoutGroups > 0;
}

void UIRect::TouchIfLaidOut() {
    if (layoutGroups > 0 || underLayout || ParentLaidOut())
        TouchLayout();
}

void UIRect::OnParentChanged() {
    // Leaving a laid-out parent counts as much as joining one.
    bool wasUnderLayout = underLayout;
    underLayout = ParentLaidOut();
    if (wasUnderLayout || underLayout || layoutGroups > 0)
        TouchLayout();
    // The new parent's rectangle gives new anchors; children follow when read.
    LocalToWorld();
}

void UIRect::OnSiblingIndexChanged() {
    TouchIfLaidOut();
}

void UIRect::OnPositionWritten() {
    // The layout puts a laid-out child back on its next pass.
    if (ParentLaidOut())
        TouchLayout();
}

void UIRect::OnEnable() {
    TouchIfLaidOut();
}

void UIRect::OnDisable() {
    TouchIfLaidOut();
}

void UIRect::OnDestroy() {
    TouchIfLaidOut();
}

void UIRect::Changed(bool sizeChanged) {
    MarkDirty();
    LocalToWorld();
    if (!sizeChanged) {
        // A moved child of a layout is put back by its next pass.
        if (ParentLaidOut())
            TouchLayout();
        return;
    }
    if (layoutGroups > 0 || ParentLaidOut())
        TouchLayout();
    // Children's local positions hang on this rectangle: bring them up to date so that a
    // plain read of their local position (tweens) sees the new layout. Those whose anchor
    // corners stay put (a list's rows when only its height changes) would resolve to the same
    // values: their world placement follows this one's when read.
    for (Transform* child : Children())
        if (UIRect* r = Of(child); r && !r->FollowsParentRect(rect))
            r->Changed(true);
}

bool UIRect::FollowsParentRect(const RectF& parent) const {
    if (LocalChanged())
        return false;
    Vec2 minCorner = RectPointAt(parent, anchorMin);
    Vec2 maxCorner = RectPointAt(parent, anchorMax);
    // Bit for bit, so that even the sign of a zero comes out as before.
    return std::memcmp(&minCorner, &resolvedMin, sizeof(Vec2)) == 0 &&
           std::memcmp(&maxCorner, &resolvedMax, sizeof(Vec2)) == 0;
}

std::array<Vec2, 4> UIRect::WorldCorners() const {
    RectF r = Rect();
    const Affine2D& m = LocalToWorld();
    return {m.Apply(RectMin(r)), m.Apply({r.x, r.y + r.height}), m.Apply(RectMax(r)),
            m.Apply({r.x + r.width, r.y})};
}

Vec2 UIRect::WorldToScreenPoint(const Camera* camera, Vec3 world) {
    if (!camera)
        return world.XY();
    return camera->WorldToScreenPoint(world).XY();
}

Vec3 UIRect::ScreenToWorldPoint(const Camera* camera, Vec2 screen) {
    if (!camera)
        return {screen.x, screen.y, 0};
    return camera->ScreenToWorldPoint({screen.x, screen.y, 0});
}

bool UIRect::ScreenPointToLocal(Vec2 screen, const Camera* camera, Vec2& local) const {
    const Affine2D& m = LocalToWorld();
    if (m.Determinant() == 0)
        return false;
    local = m.Inverse().Apply(ScreenToWorldPoint(camera, screen).XY());
    return true;
}

bool UIRect::ContainsScreenPoint(Vec2 screen, const Camera* camera) const {
    Vec2 local;
    return ScreenPointToLocal(screen, camera, local) && RectContains(Rect(), local);
}

void UIRect::ForceRebuildLayout() {
    LayoutGroup::RebuildNow(*this);
}

void UIRect::MarkLayoutForRebuild() {
    LayoutGroup::MarkForRebuild(*this);
}

}  // namespace engine
