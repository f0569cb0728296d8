/*
 * Turns each frame's pointer state into handler calls on scene objects. Process sorts the frame
 * into Press, Move, Release or Cancel, which share one event record and the tracking flag. Press
 * picks the press and drag targets, Move may turn the press into a drag, and Release and Cancel
 * send the closing calls and clear the targets. Targets are held as Refs and read again with Get,
 * because a handler may destroy them between steps.
 */
#include "engine/ui/UIEvents.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIGraphic.h"

namespace engine {

namespace {

// The handler interfaces are not Components, so this casts across from the component to the
// interface. Inactive handlers don't count, which lets FindHandler go on to a parent.
template <class H>
H* HandlerOn(const SceneObject& object) {
    for (const auto& c : object.Components())
        if (auto* h = dynamic_cast<H*>(c.get()); h && c->IsActiveAndEnabled())
            return h;
    return nullptr;
}

// Starts at the object itself and returns the object, not the handler, so Send can then reach
// every handler of that kind on it.
template <class H>
SceneObject* FindHandler(SceneObject* from) {
    for (Transform* t = from ? from->GetTransform() : nullptr; t; t = t->Parent())
        if (HandlerOn<H>(*t->GetSceneObject()))
            return t->GetSceneObject();
    return nullptr;
}

// Every active handler of that kind on the object; handlers may deactivate or destroy things,
// so the list is taken first and each one checked again before its call.
template <class H, class F>
void Send(SceneObject* object, F&& call) {
    if (!object || !object->ActiveInHierarchy())
        return;
    std::vector<Ref<Component>> targets;
    // Inactive handlers are listed too: one that an earlier handler in the list enables still gets
    // its call.
    for (const auto& c : object->Components())
        if (dynamic_cast<H*>(c.get()))
            targets.emplace_back(c.get());
    for (const Ref<Component>& target : targets) {
        Component* c = target.Get();
        if (c && c->IsActiveAndEnabled())
            call(*dynamic_cast<H*>(c));
    }
}

}  // namespace

float UIEvents::DragThreshold() const {
    if (dragThreshold > 0)
        return dragThreshold;
    // On a 1920 × 1080 screen this gives 10.8 pixels; the floor of 2 applies once the shorter side
    // is below 200.
    Vec2 screen = UICanvas::ScreenSize();
    return std::max(2.0f, 0.01f * std::min(screen.x, screen.y));
}

void UIEvents::ProcessFrameInput() {
    if (!Engine::HasCurrent())
        return;
    InputSystem* input = Engine::Current().GetSystem<InputSystem>();
    if (!input)
        return;
    Process({input->PointerDown(), input->PointerUp(), input->PointerHeld(), input->PointerPosition()});
}

void UIEvents::Process(const PointerState& pointer) {
    Vec2 at = pointer.position;
    if (pointer.pressed && pointer.released) {
        // Both in one frame: a quick tap (ends up), or a release and a new press (ends held).
        if (pointer.held) {
            if (tracking)
                Release(at);
            Press(at);
        } else {
            // An older press still tracked ends first. The tap then goes down and up at one point,
            // so no Move is needed and it can click.
            if (tracking)
                Release(at);
            Press(at);
            Release(at);
        }
    } else if (pointer.pressed) {
        // A second press with no release seen between: the old one is let go without a click.
        if (tracking)
            Cancel();
        Press(at);
    } else if (pointer.released) {
        if (tracking) {
            // Movement made in the release frame still counts, so a fast flick becomes a drag
            // instead of a click.
            Move(at);
            // A handler called by Move may have called Cancel, which already sent the closing
            // calls.
            if (tracking)
                Release(at);
        }
    } else if (tracking) {
        if (!pointer.held)
            Cancel();  // lost without a release (focus, background)
        else
            Move(at);
    }
    lastPosition = at;
}

namespace {
long long FrameNow() {
    return Engine::HasCurrent() ? Engine::Current().Time().frameCount : -1;
}
}  // namespace

bool UIEvents::PressTaken() const {
    // Without an engine both numbers are -1, and the first test keeps that from counting as taken.
    // The mark lapses by itself when the frame count moves on.
    return takenFrame >= 0 && takenFrame == FrameNow();
}

void UIEvents::TakePress() {
    takenFrame = FrameNow();
}

void UIEvents::Press(Vec2 position) {
    const Camera* camera = nullptr;
    Graphic* hit = Raycast(position, &camera);
    SceneObject* hitObject = hit ? hit->GetSceneObject() : nullptr;
    // Decided where the press lands, before any handler runs: a handler may close what it hit.
    if (hit)
        TakePress();
    event = PointerEvent{};
    event.position = event.pressPosition = position;
    event.camera = camera;
    event.hit = hitObject;
    tracking = true;
    eligibleForClick = true;
    lastPosition = position;

    SceneObject* down = FindHandler<IPointerDownHandler>(hitObject);
    if (down) {
        // Set before the call, so handlers already see it in the event.
        event.pressTarget = down;
        Send<IPointerDownHandler>(down, [&](IPointerDownHandler& h) { h.OnPointerDown(event); });
    } else {
        // With no pointer-down handler, the nearest click handler takes the press, and so gets the
        // pointer-up as well.
        event.pressTarget = FindHandler<IPointerClickHandler>(hitObject);
    }
    // Searched from the hit object separately from the press, so a button can hold the press while
    // a parent gets the drag.
    if (SceneObject* drag = FindHandler<IDragHandler>(hitObject)) {
        event.dragTarget = drag;
        Send<IInitializeDragHandler>(drag, [&](IInitializeDragHandler& h) { h.OnInitializeDrag(event); });
    }
}

void UIEvents::Move(Vec2 position) {
    // A still pointer sends nothing before a drag. During one it goes on, so that delta drops to
    // zero, and OnDrag is skipped below.
    if (position == lastPosition && !event.dragging)
        return;
    event.delta = position - lastPosition;
    event.position = position;
    lastPosition = position;
    SceneObject* drag = event.dragTarget.Get();
    // Measured from the press point, so slow movement adds up: at 4 pixels a frame, a threshold of
    // 10.8 is passed on the third frame.
    if (!event.dragging && drag && (position - event.pressPosition).Length() >= DragThreshold()) {
        event.dragging = true;
        // Whoever handles both, a drag is never a click.
        eligibleForClick = false;
        Send<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(event); });
        if (SceneObject* press = event.pressTarget.Get(); press && press != drag) {
            Send<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(event); });
            // Cleared so that Release doesn't send a second pointer-up. An object that is both
            // press and drag target keeps the press until then.
            event.pressTarget.Reset();
        }
    }
    // The frame that begins the drag gets here too: OnDrag follows OnBeginDrag with that frame's
    // delta, not the whole way from the press.
    if (event.dragging && event.delta != Vec2{}) {
        if (SceneObject* target = event.dragTarget.Get())
            Send<IDragHandler>(target, [&](IDragHandler& h) { h.OnDrag(event); });
    }
}

void UIEvents::Release(Vec2 position) {
    event.delta = position - lastPosition;
    event.position = position;
    Graphic* hit = Raycast(position);
    SceneObject* hitObject = hit ? hit->GetSceneObject() : nullptr;
    event.hit = hitObject;
    SceneObject* press = event.pressTarget.Get();
    if (press)
        Send<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(event); });
    // The release may land on a child, such as a button's label, as long as the nearest click
    // handler upwards is the pressed object.
    if (press && eligibleForClick && press == FindHandler<IPointerClickHandler>(hitObject))
        Send<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(event); });
    if (event.dragging)
        if (SceneObject* drag = event.dragTarget.Get())
            Send<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(event); });
    // Cleared after the handlers, so they can still read both targets.
    tracking = false;
    eligibleForClick = false;
    event.dragging = false;
    event.pressTarget.Reset();
    event.dragTarget.Reset();
}

// Does nothing unless a press is tracked. Handlers get the last known position, since no new one
// is taken.
void UIEvents::Cancel() {
    if (!tracking)
        return;
    eligibleForClick = false;
    SceneObject* press = event.pressTarget.Get();
    if (press)
        Send<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(event); });
    if (event.dragging)
        if (SceneObject* drag = event.dragTarget.Get())
            Send<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(event); });
    tracking = false;
    event.dragging = false;
    event.pressTarget.Reset();
    event.dragTarget.Reset();
}

bool UIEvents::PointerOverWidget() const {
    long long frame = Engine::HasCurrent() ? Engine::Current().Time().frameCount : -1;
    // One raycast serves all calls in a frame. Without an engine the frame is -1, so the cache is
    // passed over and every call casts at the last processed position.
    if (frame != overFrame || frame < 0) {
        Vec2 at = lastPosition;
        if (Engine::HasCurrent())
            if (InputSystem* input = Engine::Current().GetSystem<InputSystem>())
                at = input->PointerPosition();
        overCache = Raycast(at) != nullptr;
        overFrame = frame;
    }
    return overCache;
}

}  // namespace engine
