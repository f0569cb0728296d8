#pragma once

#include "engine/core/Component.h"
#include "engine/ui/UIEvents.h"

namespace engine {

class UIRect;

// A value from 0 to 1 shown by a fill rectangle (and optionally a handle) that it resizes:
// loading bars, a video's progress, volume. When interactable the pointer sets the value by
// pressing or dragging along it.
class Slider : public Component, public IPointerDownHandler, public IDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    // Stretched from the start to the value; its anchors are the slider's to set.
    Ref<UIRect> fillRect;
    // Placed at the value (optional).
    Ref<UIRect> handleRect;
    Direction direction = Direction::LeftToRight;
    bool interactable = true;

    UIEvent<float> onValueChanged;

    float Value() const { return value; }
    // Clamped to 0..1; listeners hear of a change.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);

    void OnPointerDown(const PointerEvent& event) override;
    void OnDrag(const PointerEvent& event) override;

    void VisitFields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnEnable() override;

private:
    void UpdateVisuals();
    void SetFromPointer(const PointerEvent& event);
    bool IsInteractable() const;

    float value = 0;
};

}  // namespace engine
