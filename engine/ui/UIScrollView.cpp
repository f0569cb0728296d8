/*
 * Drives a scrolling content rectangle by writing its anchored position, from pointer drags and
 * from a step in LateUpdate. A drag records where the pointer and content started, and later drag
 * events place the content relative to that start. LateUpdate then springs or glides the content
 * when no drag is on, measures velocity while one is, and tells listeners about movement. Drags,
 * glides and normalised positions all pass through SetContentPosition, which leaves a switched-off
 * axis alone. Offset is the shared test for how far the content sits from covering the viewport,
 * and works in the viewport's local space.
 */
#include "engine/ui/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIRect.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(ScrollView);

namespace {

float At(Vec2 v, int axis) {
    return axis == 0 ? v.x : v.y;
}
// Axis 0 is x and any other value is y; the reference lets the per-axis loops write one component.
float& Slot(Vec2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

// How far a drag past an end shows: less and less as it goes on, never more than the view.
float RubberDelta(float overStretching, float viewSize) {
    // Also keeps the division below from meeting a zero size.
    if (viewSize <= 0)
        return 0;
    // In a view of 1000, a stretch of 100 shows as about 52 and one of 1000 as about 355; the sign
    // of the stretch is kept.
    float k = 1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1);
    return k * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}

// A critically damped spring towards `target` (the usual game-engine smooth damp).
float SmoothDamp(float current, float target, float& speed, float smoothTime, float dt) {
    // An elasticity of 0 is allowed, so a floor keeps omega finite.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2 / smoothTime;
    float x = omega * dt;
    // Polynomial approximation of exp(-x), which keeps the step stable for long frames.
    float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (speed + omega * change) * dt;
    speed = (speed - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    // The step reached or crossed the target: land on it exactly and drop the speed, so the spring
    // never overshoots.
    if ((target - current > 0) == (output > target)) {
        output = target;
        speed = 0;
    }
    return output;
}

}  // namespace

void ScrollView::VisitFields(FieldVisitor& v) {
    v.Field("content", content);
    v.Field("viewport", viewport);
    v.Field("horizontal", horizontal);
    v.Field("vertical", vertical);
    // The names stand in the order of the Movement values.
    v.Field("movement", movement, {"unrestricted", "elastic", "clamped"});
    v.Field("elasticity", elasticity, Range(0, 10));
    v.Field("inertia", inertia);
    v.Field("decelerationRate", decelerationRate, Range(0, 1));
}

UIRect* ScrollView::Viewport() const {
    if (UIRect* v = viewport.Get())
        return v;
    // Null when this object's transform is not a UIRect, so callers have to check.
    return dynamic_cast<UIRect*>(GetTransform());
}

ScrollView::Bounds ScrollView::ContentBounds() const {
    Bounds b{{0, 0}, {0, 0}};
    UIRect* view = Viewport();
    UIRect* c = content.Get();
    if (!view || !c)
        return b;
    // All four corners are taken through world space, so a turned or scaled content still gives an
    // axis-aligned box around it.
    Affine2D toView = view->WorldToLocal();
    bool first = true;
    for (Vec2 corner : c->WorldCorners()) {
        Vec2 p = toView.Apply(corner);
        if (first)
            b.min = b.max = p;
        b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
        b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
        first = false;
    }
    return b;
}

// Zero on an axis means no correction is needed; switched-off axes and unrestricted movement
// always give zero.
Vec2 ScrollView::Offset(Vec2 delta) const {
    Vec2 offset;
    UIRect* view = Viewport();
    if (movement == Movement::Unrestricted || !view || !content)
        return offset;
    Bounds b = ContentBounds();
    RectF v = view->Rect();
    Vec2 viewMin = RectMin(v), viewMax = RectMax(v);
    Vec2 pivot = content->Pivot();
    for (int axis = 0; axis < 2; ++axis) {
        if ((axis == 0 && !horizontal) || (axis == 1 && !vertical))
            continue;
        float lo = At(b.min, axis), hi = At(b.max, axis);
        float excess = (At(viewMax, axis) - At(viewMin, axis)) - (hi - lo);
        // With a view of 1000, a content of 400 and a pivot of 1, the excess of 600 all goes below
        // the content, so its top is held to the view's top. After this the bounds are at least as
        // long as the view, so a gap can open at only one end.
        if (excess > 0) {
            // Shorter than the view: rest where its pivot says (a top-pivoted list at the top).
            lo -= excess * At(pivot, axis);
            hi += excess * (1 - At(pivot, axis));
        }
        lo += At(delta, axis);
        hi += At(delta, axis);
        if (axis == 0) {
            if (lo > viewMin.x)
                offset.x = viewMin.x - lo;
            else if (hi < viewMax.x)
                offset.x = viewMax.x - hi;
        } else {
            if (hi < viewMax.y)
                offset.y = viewMax.y - hi;
            else if (lo > viewMin.y)
                offset.y = viewMin.y - lo;
        }
    }
    return offset;
}

void ScrollView::SetContentPosition(Vec2 position) {
    UIRect* c = content.Get();
    if (!c)
        return;
    Vec2 now = c->AnchoredPosition();
    if (!horizontal)
        position.x = now.x;
    if (!vertical)
        position.y = now.y;
    c->SetAnchoredPosition(position);
}

// Measures in the space of the content's parent, where its anchored position lives, so that a
// pointer difference can be added to that position directly. False when there is no such space or
// it cannot be inverted.
bool ScrollView::PointerLocal(const PointerEvent& event, Vec2& local) const {
    UIRect* c = content.Get();
    const UIRect* space = c ? dynamic_cast<const UIRect*>(c->Parent()) : nullptr;
    if (!space)
        space = Viewport();
    return space && space->ScreenPointToLocal(event.position, event.camera, local);
}

void ScrollView::OnInitializeDrag(const PointerEvent&) {
    // A touch stops a glide: the player can catch a fast list.
    velocity = {};
}

void ScrollView::OnBeginDrag(const PointerEvent& event) {
    // If the pointer cannot be mapped, dragging stays false and the following OnDrag calls do
    // nothing.
    if (!content || !PointerLocal(event, pointerStart))
        return;
    contentStart = content->AnchoredPosition();
    dragging = true;
}

void ScrollView::OnDrag(const PointerEvent& event) {
    UIRect* c = content.Get();
    Vec2 local;
    if (!dragging || !c || !PointerLocal(event, local))
        return;
    // Counted from the start of the drag and not from the last event, so the rubber band's
    // shortening does not build up.
    Vec2 position = contentStart + (local - pointerStart);
    if (!horizontal)
        position.x = c->AnchoredPosition().x;
    if (!vertical)
        position.y = c->AnchoredPosition().y;
    // Offset measures the bounds where the content is now, so it is given the move still to be
    // made.
    Vec2 offset = Offset(position - c->AnchoredPosition());
    position += offset;
    // The position now rests exactly at the end. The offset points back inside, so subtracting its
    // damped form puts the content past the end again: dragged 100 too far in a view of 1000, it
    // shows about 52 beyond.
    if (movement == Movement::Elastic) {
        RectF v = Viewport()->Rect();
        if (offset.x != 0)
            position.x -= RubberDelta(offset.x, v.width);
        if (offset.y != 0)
            position.y -= RubberDelta(offset.y, v.height);
    }
    SetContentPosition(position);
}

void ScrollView::OnEndDrag(const PointerEvent&) {
    dragging = false;
}

void ScrollView::OnEnable() {
    // The next LateUpdate only records the position, so a move made while disabled raises no event
    // and gives no false velocity.
    hasPrevious = false;
}

void ScrollView::OnDisable() {
    dragging = false;
    velocity = {};
}

void ScrollView::LateUpdate() {
    UIRect* c = content.Get();
    if (!c)
        return;
    float dt = Time().deltaTime;
    // A zero time step would divide by zero in the velocity measurement; the change check further
    // down still runs.
    if (dt > 0) {
        Vec2 offset = Offset({});
        if (!dragging && (offset != Vec2{} || velocity != Vec2{})) {
            Vec2 position = c->AnchoredPosition();
            for (int axis = 0; axis < 2; ++axis) {
                if ((axis == 0 && !horizontal) || (axis == 1 && !vertical)) {
                    Slot(velocity, axis) = 0;
                    continue;
                }
                float& speed = Slot(velocity, axis);
                // Past an end the spring takes over from the glide and starts with its speed, so
                // the motion carries on without a jump.
                if (movement == Movement::Elastic && At(offset, axis) != 0) {
                    float& p = Slot(position, axis);
                    p = SmoothDamp(p, p + At(offset, axis), speed, elasticity, dt);
                    if (std::abs(speed) < 1)
                        speed = 0;
                } else if (inertia) {
                    // Raising the rate to dt makes the decay independent of the frame rate: at
                    // 0.135, a speed of 1000 falls to 135 after one second however it is divided.
                    // Below 1 unit per second it is cut to zero, since the decay alone would take
                    // long to end.
                    speed *= std::pow(decelerationRate, dt);
                    if (std::abs(speed) < 1)
                        speed = 0;
                    Slot(position, axis) += speed * dt;
                } else {
                    speed = 0;
                }
            }
            if (movement == Movement::Clamped) {
                // The new position is not written yet, so the planned move is tested and cut back
                // before the content goes there.
                Vec2 stop = Offset(position - c->AnchoredPosition());
                position += stop;
                // Against the end the glide is over.
                if (stop.x != 0)
                    velocity.x = 0;
                if (stop.y != 0)
                    velocity.y = 0;
            }
            SetContentPosition(position);
        }
        // Velocity follows the content's real movement, smoothed, so that a release glides on at
        // the drag's pace. At 60 frames a second each frame takes in about a sixth of the
        // difference; from 0.1 seconds up the measured value is used whole.
        if (dragging && inertia && hasPrevious) {
            Vec2 measured = (c->AnchoredPosition() - previousPosition) / dt;
            velocity = velocity + (measured - velocity) * std::min(1.0f, dt * 10);
        }
    }
    Vec2 now = c->AnchoredPosition();
    // Comparing positions also catches moves made by drags, by SetNormalizedPosition or directly
    // by other code.
    if (!hasPrevious || now != previousPosition) {
        bool moved = hasPrevious;
        previousPosition = now;
        hasPrevious = true;
        if (moved)
            onValueChanged.Invoke(NormalizedPosition());
    }
}

Vec2 ScrollView::NormalizedPosition() const {
    Vec2 out;
    UIRect* view = Viewport();
    if (!view || !content)
        return out;
    Bounds b = ContentBounds();
    RectF v = view->Rect();
    for (int axis = 0; axis < 2; ++axis) {
        float contentSize = At(b.max, axis) - At(b.min, axis);
        float viewSize = axis == 0 ? v.width : v.height;
        float viewMin = axis == 0 ? v.x : v.y;
        float hidden = contentSize - viewSize;
        // Nothing is hidden, so there is no range to divide by: the answer is 1 if the content
        // reaches below or left of the view's lower edge, else 0.
        if (hidden <= 0)
            Slot(out, axis) = viewMin > At(b.min, axis) ? 1.0f : 0.0f;
        else
            Slot(out, axis) = (viewMin - At(b.min, axis)) / hidden;
    }
    return out;
}

void ScrollView::SetNormalizedPosition(Vec2 value) {
    UIRect* view = Viewport();
    UIRect* c = content.Get();
    if (!view || !c)
        return;
    Bounds b = ContentBounds();
    RectF v = view->Rect();
    Vec2 position = c->AnchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
        float contentSize = At(b.max, axis) - At(b.min, axis);
        float viewSize = axis == 0 ? v.width : v.height;
        float viewMin = axis == 0 ? v.x : v.y;
        // Inverse of NormalizedPosition: with a view of 1000 starting at -500 and a content of
        // 3000, a value of 1 wants the content's lower edge at -2500, which brings its top to the
        // view's top at 500. The value is not clamped here.
        float wantedMin = viewMin - At(value, axis) * (contentSize - viewSize);
        Slot(position, axis) += wantedMin - At(b.min, axis);
    }
    SetContentPosition(position);
}

void ScrollView::SetVerticalNormalizedPosition(float value) {
    // The current x is read back and passed on, because the setter works on both axes.
    SetNormalizedPosition({NormalizedPosition().x, value});
}

}  // namespace engine
