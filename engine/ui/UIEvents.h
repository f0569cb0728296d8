#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Camera;
class Component;
class Graphic;
class SceneObject;

// What a widget learns of the pointer. Positions are screen points (pixels of the game area,
// origin bottom-left, y up).
struct PointerEvent {
    Vec2 position;
    // Where the pointer went down.
    Vec2 pressPosition;
    // Movement since the previous event of this press.
    Vec2 delta;
    // The canvas camera of the widget that was hit (null for an overlay canvas): pass it to
    // UIRect::ScreenPointToLocal.
    const Camera* camera = nullptr;
    // The object under the pointer now, the one that took the press, and the one being dragged.
    Ref<SceneObject> hit;
    Ref<SceneObject> pressTarget;
    Ref<SceneObject> dragTarget;
    bool dragging = false;
};

// A widget component takes a pointer event by deriving from the matching interface. The
// event goes to the first object, from the widget hit upwards, that has a handler for it.
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEvent& event) = 0;
};
// Sent to the object that took the press, wherever the pointer is released.
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEvent& event) = 0;
};
// A press and release on the same object, with no drag in between.
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEvent& event) = 0;
};
// At the press, to the object that would be dragged (a scroll view stops its glide here).
class IInitializeDragHandler {
public:
    virtual ~IInitializeDragHandler() = default;
    virtual void OnInitializeDrag(const PointerEvent& event) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(const PointerEvent& event) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEvent& event) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(const PointerEvent& event) = 0;
};

// Routes the primary pointer to the UI: down, up, click, begin drag, drag and end drag go to
// the topmost widget under the pointer that takes input (honouring fade groups and masks).
// The world's play field is not affected: the game reads taps from Input directly, and asks
// IsPointerOverWidget() where a tap on a button must not count as a tap on the field.
//
// A drag starts once the pointer has moved `DragThreshold()` pixels from where it went down.
// When the dragged object is not the one that took the press (a list row's button inside a
// scroll view), the press is let go at once: the row gets its pointer-up and no click.
class UIEvents {
public:
    // The pointer as the input phase of one frame saw it.
    struct PointerState {
        bool pressed = false;   // went down this frame
        bool released = false;  // went up this frame
        bool held = false;      // is down now
        Vec2 position;
    };

    // One frame of input.
    void Process(const PointerState& pointer);
    // One frame of the current engine's pointer (its InputSystem); nothing without one.
    void ProcessFrameInput();
    // Lets go of a press (pointer-up and end of drag, no click), e.g. when the input is lost.
    void Cancel();

    // The topmost widget that takes input under the screen point, or null.
    static Graphic* Raycast(Vec2 screen, const Camera** camera = nullptr);
    // The UI took this frame's press: it went down on a widget that takes input, or a widget
    // claimed it with TakePress (a key that pressed a focused button). Whatever reads presses
    // itself (the play field's taps) leaves a taken one alone, so the press that closes a popup
    // never acts again on what the popup uncovers.
    bool PressTaken() const;
    void TakePress();
    // PressTaken() of the current engine's UI; false without one.
    static bool IsPressTaken();
    // True when the pointer of the current engine is over a widget that takes input.
    static bool IsPointerOverWidget();
    bool PointerOverWidget() const;

    // Pixels; 0 means about 1 % of the screen's shorter side.
    float dragThreshold = 0;
    float DragThreshold() const;

    SceneObject* PressTarget() const { return event.pressTarget.Get(); }
    SceneObject* DragTarget() const { return event.dragTarget.Get(); }
    bool Dragging() const { return event.dragging; }

private:
    void Press(Vec2 position);
    void Move(Vec2 position);
    void Release(Vec2 position);

    bool tracking = false;
    bool eligibleForClick = false;
    PointerEvent event;
    Vec2 lastPosition;
    // The frame whose press the UI took, or -1.
    long long takenFrame = -1;
    mutable long long overFrame = -1;
    mutable bool overCache = false;
};

}  // namespace engine
