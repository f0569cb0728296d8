#pragma once

#include "engine/core/Math.h"
#include "engine/core/Object.h"
// UIEvents.h needs SceneObject complete (its inline PressTarget()).
#include "engine/core/SceneObject.h"
#include "engine/ui/UIEvent.h"
#include "engine/ui/UIEvents.h"
#include "framework/UIComponent.h"

namespace engine {
class Camera;
class Graphic;
class Text;
class UIRect;
}  // namespace engine

namespace Pellmoor {

// The framework's on/off switch: a knob that rests at the left (off) or right (on) end of its
// track, slides between them, tints itself between two colours and cross-fades an ON and an
// OFF label. A tap anywhere on the widget, the knob included, switches it; a drag switches it
// as it crosses the middle (or, with handleFollowsMouse, drags the knob and lets the side of
// the release decide); code switches it with SetToggle. The settings popup uses it. The knob's
// anchored x is −w/2 off and +w/2 on, w the track's width.
class ToggleSlider : public UIComponent,
                     public engine::IPointerDownHandler,
                     public engine::IDragHandler,
                     public engine::IPointerUpHandler,
                     public engine::IPointerClickHandler {
public:
    // State applied on the first frame.
    bool defaultIsOn = true;
    // The knob, and the track it slides along.
    engine::Ref<engine::UIRect> handle;
    engine::Ref<engine::UIRect> handleSlideArea;
    // Seconds of the knob's slide; 0 or less makes it jump.
    float handleAnimSpeed = 0;
    // While pressed, the knob follows the pointer.
    bool handleFollowsMouse = false;
    engine::Ref<engine::Graphic> handleColorGraphic;
    engine::Color handleOnColor = engine::Color::White();
    engine::Color handleOffColor = engine::Color::White();
    // Opaque when on / when off.
    engine::Ref<engine::Text> textON;
    engine::Ref<engine::Text> textOFF;

    // Told of every state set by SetToggle, before the knob moves, also when it did not change.
    engine::UIEvent<bool> OnValueChanged;

    bool IsOn() const { return isOn; }
    // Changes the state only: no callback, no movement, no painting.
    void SetIsOn(bool value) { isOn = value; }

    // Sets the state, tells OnValueChanged and moves the knob (sliding when `animate` and
    // handleAnimSpeed > 0).
    void SetToggle(bool on, bool animate);
    // SetToggle(!IsOn(), true).
    void Toggle();

    void OnPointerDown(const engine::PointerEvent& event) override;
    void OnDrag(const engine::PointerEvent& event) override;
    void OnPointerUp(const engine::PointerEvent& event) override;
    // A press and release without a drag: a tap.
    void OnPointerClick(const engine::PointerEvent& event) override;

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Start() override;
    // Paints from the knob after the frame's animations have moved it.
    void LateUpdate() override;

private:
    // Paints colour and labels for progress t (0 off, 1 on; clamped).
    void SetUI(float t);
    void UpdateHandlePosition(engine::Vec2 screenPosition, bool dragEnded);
    float TrackWidth() const;

    engine::Ref<const engine::Camera> canvasCamera;
    bool isHandleMoving = false;
    // The pointer has dragged since it went down on the widget.
    bool dragged = false;
    bool isHandleAnimating = false;
    bool isOn = false;
};

// Sits on a toggle slider's knob and takes its drag events without acting on them.
class ToggleSliderHandle : public engine::Component,
                           public engine::IBeginDragHandler,
                           public engine::IDragHandler,
                           public engine::IEndDragHandler {
public:
    void OnBeginDrag(const engine::PointerEvent&) override {}
    void OnDrag(const engine::PointerEvent&) override {}
    void OnEndDrag(const engine::PointerEvent&) override {}
};

}  // namespace Pellmoor
