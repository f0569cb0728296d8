/*
 * Turns a value from 0 to 1 into the anchors of a fill and a handle rectangle, and a pointer
 * position back into a value. Presses and drags share one path: the screen point becomes a
 * fraction of the track's length, which SetValue clamps, shows and reports to the listeners.
 */
#include "engine/ui/UISlider.h"

#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIRect.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Slider);

void Slider::VisitFields(FieldVisitor& v) {
    v.Field("fillRect", fillRect);
    v.Field("handleRect", handleRect);
    v.Field("direction", direction, {"leftToRight", "rightToLeft", "bottomToTop", "topToBottom"});
    v.Field("interactable", interactable);
    v.Field("value", value, Range(0, 1));
}

// The rectangles and the direction are plain public fields with no setter, so their effect is
// picked up here, in OnEnable or when a setter next redraws.
void Slider::Awake() {
    UpdateVisuals();
}
void Slider::OnEnable() {
    UpdateVisuals();
}

void Slider::SetValue(float v) {
    v = Clamp01(v);
    // Compared after clamping, so a drag past the end that asks for 1.2 while the value is already
    // 1 notifies nobody.
    if (v == value)
        return;
    value = v;
    // The anchors move before the listeners run, so a listener sees the slider already in its new
    // state.
    UpdateVisuals();
    onValueChanged.Invoke(value);
}

void Slider::SetValueWithoutNotify(float v) {
    value = Clamp01(v);
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
    bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    if (UIRect* fill = fillRect.Get()) {
        Vec2 min{0, 0}, max{1, 1};
        float& lo = horizontal ? min.x : min.y;
        float& hi = horizontal ? max.x : max.y;
        // With a value of 0.3 the fill spans 0 to 0.3 of its parent, or 0.7 to 1 when reversed.
        if (reversed)
            lo = 1 - value;
        else
            hi = value;
        fill->SetAnchors(min, max);
    }
    if (UIRect* handle = handleRect.Get()) {
        float at = reversed ? 1 - value : value;
        // Both anchors meet on the sliding axis and span the whole of the other one.
        Vec2 min = horizontal ? Vec2{at, 0} : Vec2{0, at};
        Vec2 max = horizontal ? Vec2{at, 1} : Vec2{1, at};
        handle->SetAnchors(min, max);
    }
}

bool Slider::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && FadeGroup::Of(*GetTransform()).interactable;
}

void Slider::SetFromPointer(const PointerEvent& event) {
    if (!IsInteractable())
        return;
    // The track is the fill's parent (its "fill area"), else the slider itself.
    const UIRect* track = nullptr;
    if (UIRect* fill = fillRect.Get())
        track = dynamic_cast<const UIRect*>(fill->Parent());
    if (!track)
        track = dynamic_cast<const UIRect*>(GetTransform());
    Vec2 local;
    if (!track || !track->ScreenPointToLocal(event.position, event.camera, local))
        return;
    RectF r = track->Rect();
    bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
    float length = horizontal ? r.width : r.height;
    if (length <= 0)
        return;
    // The rectangle's own origin is taken off first: with r.x at -100, a width of 200 and local.x
    // at 50 this gives 0.75, or 0.25 for RightToLeft.
    float t = horizontal ? (local.x - r.x) / length : (local.y - r.y) / length;
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom)
        t = 1 - t;
    SetValue(t);
}

void Slider::OnPointerDown(const PointerEvent& event) {
    SetFromPointer(event);
}
void Slider::OnDrag(const PointerEvent& event) {
    SetFromPointer(event);
}

}  // namespace engine
