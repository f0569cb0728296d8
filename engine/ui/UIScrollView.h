#pragma once

#include "engine/core/Component.h"
#include "engine/ui/UIEvents.h"

namespace engine {

class UIRect;

// Scrolls a content rectangle inside a viewport by dragging: the content follows the finger,
// keeps gliding after release and slows down (inertia), and its ends are either hard stops
// (clamped) or stretch and spring back (elastic). Lists put their rows in the content, usually
// with a vertical layout that fits the content to its rows, and a mask on the viewport.
//
// Positions are the content's anchored position, in the units of the viewport's local space;
// velocity is in those units per second. Listeners of `onValueChanged` hear the normalised
// position (0 at the bottom or left end, 1 at the top or right) every frame the content moved.
class ScrollView : public Component,
                   public IInitializeDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    enum class Movement { Unrestricted, Elastic, Clamped };

    Ref<UIRect> content;
    // Empty means the scroll view's own rectangle.
    Ref<UIRect> viewport;
    bool horizontal = false;
    bool vertical = true;
    Movement movement = Movement::Elastic;
    // Seconds the content takes to spring back from past an end (elastic).
    float elasticity = 0.1f;
    bool inertia = true;
    // Share of the velocity kept after one second of gliding.
    float decelerationRate = 0.135f;

    UIEvent<Vec2> onValueChanged;

    Vec2 Velocity() const { return velocity; }
    void SetVelocity(Vec2 value) { velocity = value; }
    void StopMovement() { velocity = {}; }
    bool Dragging() const { return dragging; }

    Vec2 NormalizedPosition() const;
    void SetNormalizedPosition(Vec2 value);
    float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
    void SetVerticalNormalizedPosition(float value);

    UIRect* Viewport() const;

    void OnInitializeDrag(const PointerEvent& event) override;
    void OnBeginDrag(const PointerEvent& event) override;
    void OnDrag(const PointerEvent& event) override;
    void OnEndDrag(const PointerEvent& event) override;

    void VisitFields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    struct Bounds {
        Vec2 min, max;
    };
    // The content's bounds in the viewport's local space, grown to the viewport's size along
    // an axis where the content is smaller (so a short list rests at its top).
    Bounds ContentBounds() const;
    // How far the content must move so that its bounds, moved by `delta`, cover the viewport.
    Vec2 Offset(Vec2 delta) const;
    void SetContentPosition(Vec2 position);
    bool PointerLocal(const PointerEvent& event, Vec2& local) const;

    Vec2 velocity;
    bool dragging = false;
    Vec2 pointerStart;
    Vec2 contentStart;
    Vec2 previousPosition;
    bool hasPrevious = false;
};

}  // namespace engine
