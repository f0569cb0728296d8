#pragma once

#include "engine/core/Component.h"

namespace engine {

class Transform;

// Fades a widget and everything under it, and switches its input on or off: screens, popups
// and their backgrounds fade through it. Nested groups multiply their alpha; a group that is
// not interactable or does not block input passes that down to everything below it.
//
// A widget whose combined alpha is 0 is neither drawn nor hit by the pointer: nothing that
// cannot be seen swallows a tap. (An image with a transparent colour still takes input; that
// is how an invisible touch area is made.)
class FadeGroup : public Component {
public:
    float Alpha() const { return alpha; }
    void SetAlpha(float value);
    // Buttons and sliders below respond to the pointer.
    bool Interactable() const { return interactable; }
    void SetInteractable(bool value) { interactable = value; }
    // Widgets below can be hit by the pointer (and hide what is behind them from it).
    bool BlocksInput() const { return blocksInput; }
    void SetBlocksInput(bool value) { blocksInput = value; }

    // What the groups above a widget (its own object included) add up to.
    struct State {
        float alpha = 1;
        bool interactable = true;
        bool blocksInput = true;
        // Applies the group (when active and enabled) on this object below the state so far.
        void Apply(const FadeGroup& group);
    };
    static State Of(const Transform& transform);

    void VisitFields(FieldVisitor& v) override;

private:
    float alpha = 1;
    bool interactable = true;
    bool blocksInput = true;
};

}  // namespace engine
