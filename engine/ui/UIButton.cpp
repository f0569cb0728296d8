/*
 * Turns pointer events into a held flag, a tint and listener calls. Press, release, enabling and
 * the late update share one tint routine, which works the colour out afresh from the interactable
 * check and the held flag, so a handler only has to set the flag.
 */
#include "engine/ui/UIButton.h"

#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIGraphic.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Button);

void Button::VisitFields(FieldVisitor& v) {
    v.Field("interactable", interactable);
    v.Field("targetGraphic", targetGraphic);
    v.Field("normalColor", normalColor);
    v.Field("pressedColor", pressedColor);
    v.Field("disabledColor", disabledColor);
}

bool Button::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && FadeGroup::Of(*GetTransform()).interactable;
}

Graphic* Button::Target() const {
    if (Graphic* g = targetGraphic.Get())
        return g;
    return GetComponent<Graphic>();
}

void Button::ApplyTint() {
    Graphic* target = Target();
    if (!target)
        return;
    // Disabled wins over pressed: a button held while its fade group stops being interactable
    // shows disabledColor, then pressedColor again if the group recovers before release.
    Color tint = !IsInteractable() ? disabledColor : pressed ? pressedColor : normalColor;
    if (!(target->Tint() == tint))
        target->SetTint(tint);
}

void Button::Click() {
    if (IsInteractable())
        onClick.Invoke();
}

void Button::OnPointerDown(const PointerEvent&) {
    if (!IsInteractable())
        return;
    pressed = true;
    ApplyTint();
}

void Button::OnPointerUp(const PointerEvent&) {
    // Cleared without asking IsInteractable(), so a button switched off in mid-press does not stay
    // held.
    pressed = false;
    ApplyTint();
}

void Button::OnPointerClick(const PointerEvent&) {
    Click();
}

void Button::OnEnable() {
    ApplyTint();
}

void Button::OnDisable() {
    // A switched-off button component leaves its picture as authored.
    pressed = false;
    // Goes round ApplyTint(), which picks disabledColor whenever IsActiveAndEnabled() is false.
    if (Graphic* target = Target())
        target->SetTint(normalColor);
}

void Button::LateUpdate() {
    // A fade group or the flag may have changed since the last frame.
    ApplyTint();
}

}  // namespace engine
