#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {
class FadeGroup;
class UIRect;
}  // namespace engine

namespace Pellmoor {

// Base of the framework's widgets that own a UI rectangle and a fade group: screens, popups,
// the toggle slider and list rows. Offers three canned effects made of UIAnimation steps on
// its own rectangle (shake, pulse, twist), each a frame routine of this component; starting an
// effect again stops its running routine first, and the new steps take over the animations
// the old one left running.
class UIComponent : public engine::Component {
public:
    // The transform when it is a UI rectangle, else null; looked up on every call.
    engine::UIRect* RectT() const;
    // The object's fade group, added on the first call when there is none.
    engine::FadeGroup* CG();

    // Moves the anchored x to origX ∓ shakeForce `shakeAmount` times (left first), then back
    // to origX; each move lasts shakeAnimDuration seconds.
    void Shake(float origX, int shakeAmount, float shakeForce, float shakeAnimDuration);
    // `pulseAmount` beats of scaling to origScale × pulseForce and back, half the duration each.
    void Pulse(engine::Vec2 origScale, int pulseAmount, float pulseForce, float pulseAnimDuration);
    // Turns to −twistForce degrees, swings between ±twistForce `twistAmount` times, then back to 0.
    void Twist(int twistAmount, float twistForce, float twistAnimDuration);

private:
    engine::Routine StartShake(float origX, int shakeAmount, float shakeForce, float shakeAnimDuration);
    engine::Routine StartPulse(engine::Vec2 origScale, int pulseAmount, float pulseForce,
                               float pulseAnimDuration);
    engine::Routine StartTwist(int twistAmount, float twistForce, float twistAnimDuration);
    void ShakeLeft(float origX, float animDuration, float shakeForce);
    void ShakeRight(float origX, float animDuration, float shakeForce);
    // Stops the effect's routine when one runs and clears the handle. (Named apart from
    // Component::StopRoutine so subclasses keep that one.)
    void StopEffectRoutine(engine::RoutineHandle& routine);

    engine::RoutineHandle shakeRoutine;
    engine::RoutineHandle pulseRoutine;
    engine::RoutineHandle twistRoutine;
    engine::Ref<engine::FadeGroup> fadeGroup;
};

// A UIComponent for widgets that only need the effects; its Shake() without arguments is a
// stand-in for layout bindings and does nothing.
class UIAnimationBehaviour : public UIComponent {
public:
    using UIComponent::Shake;
    void Shake() {}
};

}  // namespace Pellmoor
