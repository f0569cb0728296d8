#pragma once

#include <array>

#include "engine/render/RenderTypes.h"
#include "engine/core/Transform.h"

namespace engine {

class Camera;

// Helpers for the renderer's RectF (x, y is the bottom-left corner, y up).
constexpr Vec2 RectMin(const RectF& r) {
    return {r.x, r.y};
}
constexpr Vec2 RectMax(const RectF& r) {
    return {r.x + r.width, r.y + r.height};
}
constexpr Vec2 RectSize(const RectF& r) {
    return {r.width, r.height};
}
// The point at these fractions of the size from the bottom-left corner.
constexpr Vec2 RectPointAt(const RectF& r, Vec2 f) {
    return {r.x + r.width * f.x, r.y + r.height * f.y};
}
constexpr bool RectContains(const RectF& r, Vec2 p) {
    return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.width && p.y <= r.y + r.height;
}
constexpr bool RectEquals(const RectF& a, const RectF& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The placement of a UI widget: a rectangle laid out inside its parent's rectangle by anchors
// (fractions of the parent's size), a pivot (fraction of its own size), the pivot's offset from
// the anchors (anchored position) and the size beyond the anchors' span (size delta). It is the
// object's transform: the local position follows from those fields, and the usual rotation and
// scale apply on top. Content files give it as "rect" instead of "transform".
//
// Units are the parent canvas's reference units (1080 × 1920 for a phone screen); the canvas
// scales its children to the window's pixels.
class UIRect : public Transform {
public:
    enum class Axis { Horizontal, Vertical };

    UIRect() { isUIRect = true; }
    // The transform as a UI rectangle, or null.
    static UIRect* Of(Transform* t) { return t && t->IsUIRect() ? static_cast<UIRect*>(t) : nullptr; }
    static const UIRect* Of(const Transform* t) {
        return t && t->IsUIRect() ? static_cast<const UIRect*>(t) : nullptr;
    }

    Vec2 AnchorMin() const { return anchorMin; }
    void SetAnchorMin(Vec2 value);
    Vec2 AnchorMax() const { return anchorMax; }
    void SetAnchorMax(Vec2 value);
    void SetAnchors(Vec2 min, Vec2 max);
    Vec2 Pivot() const { return pivot; }
    void SetPivot(Vec2 value);
    // Brings in a position written directly (SetPosition) first.
    Vec2 AnchoredPosition() const {
        LocalToWorld();
        return anchoredPosition;
    }
    void SetAnchoredPosition(Vec2 value);
    Vec2 SizeDelta() const { return sizeDelta; }
    void SetSizeDelta(Vec2 value);

    // The resolved rectangle in this object's local space (origin at the pivot).
    RectF Rect() const;
    // With point anchors the size is the size delta: no need to place the rectangle (a long
    // list's layout reads every row's size each pass).
    Vec2 Size() const {
        return anchorMin.x == anchorMax.x && anchorMin.y == anchorMax.y ? sizeDelta : RectSize(Rect());
    }
    // Changes the size delta so that the resolved size along the axis becomes `size`.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    void SetSize(Vec2 size);

    // Corners in world space: bottom-left, top-left, top-right, bottom-right.
    std::array<Vec2, 4> WorldCorners() const;

    // Screen points are pixels of the game area, origin bottom-left, y up. `camera` is the
    // widget's canvas camera (UICanvas::CameraOf): null for an overlay canvas, whose world
    // space is the screen itself.
    static Vec2 WorldToScreenPoint(const Camera* camera, Vec3 world);
    static Vec3 ScreenToWorldPoint(const Camera* camera, Vec2 screen);
    // False when this rectangle's placement cannot be inverted (a scale of zero).
    bool ScreenPointToLocal(Vec2 screen, const Camera* camera, Vec2& local) const;
    bool ContainsScreenPoint(Vec2 screen, const Camera* camera) const;

    // Layout groups in this rectangle's tree are laid out every frame before drawing; these
    // ask for it at once (for code that reads sizes right after changing children) or for
    // the end of the frame.
    void ForceRebuildLayout();
    void MarkLayoutForRebuild();

    // Grows whenever something a layout reads may have changed anywhere: a rectangle's size,
    // anchors or pivot, a laid-out child's position, a child coming, going, showing, hiding or
    // moving among its siblings. Layouts skip their pass while it stays the same.
    static unsigned LayoutVersion() { return layoutVersion; }
    static void TouchLayout() { ++layoutVersion; }

    void VisitFields(FieldVisitor& v) override;

protected:
    Affine2D LocalMatrix() const override;
    void OnParentChanged() override;
    void OnSiblingIndexChanged() override;
    void OnPositionWritten() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class LayoutGroup;
    // Recomputes the rectangle and the local position from the fields and the parent's rectangle.
    void Resolve();
    RectF ParentRect() const;
    // After a change of the fields: this placement now, the children's when they are read.
    void Changed(bool sizeChanged);
    // Whether the parent has an enabled layout group.
    bool ParentLaidOut() const;
    // Counts a change for the layouts when this rectangle is one's own or its child.
    void TouchIfLaidOut();
    // After the parent's rectangle changed: true when resolving against `parent` would leave
    // this rectangle and its local position exactly as they are.
    bool FollowsParentRect(const RectF& parent) const;

    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};

    RectF rect;
    // The anchor corners in the parent's space at the last resolve.
    Vec2 resolvedMin{0, 0};
    Vec2 resolvedMax{0, 0};
    // The local position last derived from the fields: a different value means that someone
    // wrote the position directly (SetPosition, SetParent keeping the world placement), which
    // moves the anchored position instead.
    Vec2 derivedPosition{0, 0};
    // Enabled layout groups on this object: its children's positions belong to them.
    int layoutGroups = 0;
    // Set while the parent has a layout (kept from the last parent change and by the layouts
    // as they come), so that leaving that parent is noticed.
    bool underLayout = false;

    static inline unsigned layoutVersion = 0;
};

}  // namespace engine
