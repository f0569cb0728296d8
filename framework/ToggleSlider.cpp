/*
 * Turns pointer events and calls from code into one on/off state, shown as a knob position, a tint
 * and two label alphas. The pointer handlers change the state through SetToggle, which tells the
 * listeners and then slides the knob with a UIAnimation or places it at once. While the knob is
 * held or sliding, LateUpdate derives the paint from the knob's position. Start fetches the camera
 * that maps screen points onto the track.
 */
#include "framework/ToggleSlider.h"

#include <algorithm>
#include <string>

#include "engine/render/Camera.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIGraphic.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "framework/UIAnimation.h"

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(ToggleSlider);
ENGINE_REGISTER_COMPONENT(ToggleSliderHandle);

namespace {

void SetTextAlpha(engine::Text* text, float alpha) {
    if (!text)
        return;
    engine::Color c = text->GetColor();
    c.a = alpha;
    text->SetColor(c);
}

}  // namespace

void ToggleSlider::VisitFields(engine::FieldVisitor& v) {
    v.Field("defaultIsOn", defaultIsOn);
    v.Field("handle", handle);
    v.Field("handleSlideArea", handleSlideArea);
    v.Field("handleAnimSpeed", handleAnimSpeed);
    v.Field("handleFollowsMouse", handleFollowsMouse);
    v.Field("handleColorGraphic", handleColorGraphic);
    v.Field("handleOnColor", handleOnColor);
    v.Field("handleOffColor", handleOffColor);
    v.Field("textON", textON);
    v.Field("textOFF", textOFF);
}

void ToggleSlider::Start() {
    // Every part is required; say which ones the layout left out instead of failing later.
    std::string missing;
    auto need = [&missing](bool present, const char* name) {
        if (present)
            return;
        if (!missing.empty())
            missing += ", ";
        missing += name;
    };
    need(static_cast<bool>(handle), "handle");
    need(static_cast<bool>(handleSlideArea), "handleSlideArea");
    need(static_cast<bool>(handleColorGraphic), "handleColorGraphic");
    need(static_cast<bool>(textON), "textON");
    need(static_cast<bool>(textOFF), "textOFF");
    if (!missing.empty())
        engine::Log::Error("[ToggleSlider] " + GetSceneObject()->Name() + " is missing: " + missing);

    canvasCamera = engine::UICanvas::CameraOf(GetTransform());
    // Listeners already added hear the initial state here. SetToggle returns before painting when
    // the knob is missing, so the labels are painted again below.
    SetToggle(defaultIsOn, false);
    SetUI(isOn ? 1.0f : 0.0f);
}

void ToggleSlider::LateUpdate() {
    if (!isHandleMoving && !isHandleAnimating)
        return;
    // The knob's x runs from -w/2 to w/2: with w = 100 and x = 25, t is 0.75. A width of 0 would
    // divide by zero, so such a frame keeps its old paint.
    float w = TrackWidth();
    if (!handle || w <= 0)
        return;
    SetUI((handle->AnchoredPosition().x + w * 0.5f) / w);
}

float ToggleSlider::TrackWidth() const {
    return handleSlideArea ? handleSlideArea->Size().x : 0.0f;
}

void ToggleSlider::SetUI(float t) {
    t = engine::Clamp01(t);
    if (handleColorGraphic)
        handleColorGraphic->SetColor(engine::Lerp(handleOffColor, handleOnColor, t));
    SetTextAlpha(textON.Get(), t);
    SetTextAlpha(textOFF.Get(), 1 - t);
}

void ToggleSlider::SetToggle(bool on, bool animate) {
    isOn = on;
    OnValueChanged.Invoke(on);
    if (!handle)
        return;
    float w = TrackWidth();
    float target = on ? w * 0.5f : -w * 0.5f;

    if (animate && handleAnimSpeed > 0) {
        // The slide starts from the knob's present x, so a switch made during a slide turns back
        // from there. handleAnimSpeed is passed as a duration in seconds.
        UIAnimation* slide = UIAnimation::PositionX(handle.Get(), target, handleAnimSpeed);
        isHandleAnimating = true;
        slide->style = UIAnimation::Style::EaseOut;
        engine::Ref<ToggleSlider> self(this);
        // PositionX may hand back the component of a slide still running, whose listener would
        // paint the earlier state at the end, so old listeners go before the new one is added.
        slide->OnAnimationFinished.RemoveAllListeners();
        slide->OnAnimationFinished.AddListener([self, on](engine::SceneObject*) {
            if (!self)
                return;
            self->isHandleAnimating = false;
            self->SetUI(on ? 1.0f : 0.0f);
        });
        slide->Play();
        return;
    }

    // A slide still running from an earlier switch would carry the knob (and, at its end, the
    // paint) back to the old state.
    if (UIAnimation* slide =
            UIAnimation::GetAnimation(handle->GetSceneObject(), UIAnimation::Type::PositionX);
        slide && !slide->IsDestroyed()) {
        // Stop calls no listener, so isHandleAnimating, which a listener normally clears, is
        // cleared by hand below.
        slide->Stop();
        slide->OnAnimationFinished.RemoveAllListeners();
    }
    isHandleAnimating = false;
    handle->SetAnchoredPosition({target, 0});
    SetUI(on ? 1.0f : 0.0f);
}

void ToggleSlider::Toggle() {
    SetToggle(!isOn, true);
}

// A press alone decides nothing: whether it is a tap (switch) or the start of a drag (the side
// decides) is known only later, and a switch on the press would make a tap on the side that
// matches the state, the knob's own, do nothing.
void ToggleSlider::OnPointerDown(const engine::PointerEvent& event) {
    isHandleMoving = true;
    dragged = false;
    if (handleFollowsMouse)
        UpdateHandlePosition(event.position, false);
}

void ToggleSlider::OnDrag(const engine::PointerEvent& event) {
    dragged = true;
    UpdateHandlePosition(event.position, false);
}

void ToggleSlider::OnPointerUp(const engine::PointerEvent& event) {
    isHandleMoving = false;
    // After a drag the side of the release decides. dragged stays set until the next press, so
    // OnPointerClick can still tell a drag from a tap.
    if (dragged || event.dragging)
        UpdateHandlePosition(event.position, true);
}

void ToggleSlider::OnPointerClick(const engine::PointerEvent& /*event*/) {
    if (!dragged)
        Toggle();
}

void ToggleSlider::UpdateHandlePosition(engine::Vec2 screenPosition, bool dragEnded) {
    if (!handle || !handleSlideArea)
        return;
    engine::Vec2 local;
    if (!handleSlideArea->ScreenPointToLocal(screenPosition, canvasCamera.Get(), local))
        return;
    // Points past an end count as that end: on a track 100 wide, 80 becomes 50.
    float half = TrackWidth() * 0.5f;
    float x = std::clamp(local.x, -half, half);

    // A following knob only moves here, and the state waits for the release. Otherwise the state
    // switches once the pointer is on the other side; SetToggle updates isOn at once, so further
    // drag events there neither restart the slide nor call the listeners again.
    if (!dragEnded && handleFollowsMouse) {
        handle->SetAnchoredPosition({x, 0});
        return;
    }
    // The centre counts as the off side.
    if (x <= 0 && isOn)
        SetToggle(false, true);
    else if (x > 0 && !isOn)
        SetToggle(true, true);
}

}  // namespace Pellmoor
