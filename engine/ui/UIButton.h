#pragma once

#include <functional>

#include "engine/core/Component.h"
#include "engine/ui/UIEvents.h"

namespace engine {

class Graphic;

// A widget that runs its listeners when it is pressed and released with no drag in between.
// Game code binds the handlers: `button->AddListener([this] { OnPlay(); });`. While held its
// graphic is tinted; when it cannot be used (its flag, or a fade group above that is not
// interactable) it is tinted as disabled and ignores the pointer.
class Button : public Component,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler {
public:
    bool interactable = true;
    // The graphic tinted by the button's state; empty means the graphic on its own object.
    Ref<Graphic> targetGraphic;
    Color normalColor = Color::White();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    UIEvent<> onClick;
    int AddListener(std::function<void()> listener) { return onClick.AddListener(std::move(listener)); }
    void RemoveListener(int id) { onClick.RemoveListener(id); }
    void RemoveAllListeners() { onClick.RemoveAllListeners(); }

    // Enabled, its own flag and every fade group above it.
    bool IsInteractable() const;
    bool IsPressed() const { return pressed; }
    // Runs the listeners as a click would (when interactable).
    void Click();

    void OnPointerDown(const PointerEvent& event) override;
    void OnPointerUp(const PointerEvent& event) override;
    void OnPointerClick(const PointerEvent& event) override;

    void VisitFields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    Graphic* Target() const;
    void ApplyTint();

    bool pressed = false;
};

}  // namespace engine
