/*
 * Plays the shake, pulse and twist effects as coroutines that start short UIAnimation tweens and
 * wait out each one before starting the next. The public calls stop the effect's earlier routine
 * through its handle and store the new one; a routine that reaches its end clears that handle
 * itself. Tweens get the plain duration, while the waits between them go through Motion::Seconds.
 * The factories return null when the transform is no UI rectangle, so each step tests the pointer
 * before playing.
 */
#include "framework/UIComponent.h"

#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIRect.h"
#include "framework/Motion.h"
#include "framework/UIAnimation.h"

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(UIComponent);
ENGINE_REGISTER_COMPONENT(UIAnimationBehaviour);

engine::UIRect* UIComponent::RectT() const {
    return dynamic_cast<engine::UIRect*>(GetTransform());
}

engine::FadeGroup* UIComponent::CG() {
    // The group is looked up again whenever the reference reads as null, so CG() always tries an
    // existing group before adding one.
    if (!fadeGroup) {
        engine::FadeGroup* found = GetComponent<engine::FadeGroup>();
        fadeGroup = found ? found : GetSceneObject()->AddComponent<engine::FadeGroup>();
    }
    return fadeGroup.Get();
}

void UIComponent::Shake(float origX, int shakeAmount, float shakeForce, float shakeAnimDuration) {
    // Two shake routines would retarget the same PositionX animation in turn, so the old one has
    // to stop first.
    StopEffectRoutine(shakeRoutine);
    shakeRoutine = StartRoutine(StartShake(origX, shakeAmount, shakeForce, shakeAnimDuration));
}

void UIComponent::Pulse(engine::Vec2 origScale, int pulseAmount, float pulseForce, float pulseAnimDuration) {
    StopEffectRoutine(pulseRoutine);
    pulseRoutine = StartRoutine(StartPulse(origScale, pulseAmount, pulseForce, pulseAnimDuration));
}

void UIComponent::Twist(int twistAmount, float twistForce, float twistAnimDuration) {
    StopEffectRoutine(twistRoutine);
    twistRoutine = StartRoutine(StartTwist(twistAmount, twistForce, twistAnimDuration));
}

// With origX 100, force 10 and three moves, x goes to 90, 110 and 90, then back to 100. An amount
// of 0 leaves just the way back.
engine::Routine UIComponent::StartShake(float origX, int shakeAmount, float shakeForce,
                                        float shakeAnimDuration) {
    for (int i = 0; i < shakeAmount; ++i) {
        if (i % 2 == 0)
            ShakeLeft(origX, shakeAnimDuration, shakeForce);
        else
            ShakeRight(origX, shakeAnimDuration, shakeForce);
        co_await engine::Seconds{Motion::Seconds(shakeAnimDuration)};
    }
    // The way back is left to run on its own.
    if (UIAnimation* back = UIAnimation::PositionX(RectT(), origX, shakeAnimDuration))
        back->Play();
    shakeRoutine = {};
}

engine::Routine UIComponent::StartPulse(engine::Vec2 origScale, int pulseAmount, float pulseForce,
                                        float pulseAnimDuration) {
    float half = pulseAnimDuration * 0.5f;
    for (int i = 0; i < pulseAmount; ++i) {
        // X and Y are separate animation types, so both run side by side. No start value is given,
        // so a beat that interrupts another continues from the current scale.
        if (UIAnimation* x = UIAnimation::ScaleX(RectT(), origScale.x * pulseForce, half))
            x->Play();
        if (UIAnimation* y = UIAnimation::ScaleY(RectT(), origScale.y * pulseForce, half))
            y->Play();
        co_await engine::Seconds{Motion::Seconds(half)};
        if (UIAnimation* x = UIAnimation::ScaleX(RectT(), origScale.x, half))
            x->Play();
        if (UIAnimation* y = UIAnimation::ScaleY(RectT(), origScale.y, half))
            y->Play();
        co_await engine::Seconds{Motion::Seconds(half)};
    }
    pulseRoutine = {};
}

engine::Routine UIComponent::StartTwist(int twistAmount, float twistForce, float twistAnimDuration) {
    if (UIAnimation* a = UIAnimation::RotationZ(RectT(), 0, -twistForce, twistAnimDuration))
        a->Play();
    co_await engine::Seconds{Motion::Seconds(twistAnimDuration)};
    // Set before the loop, so with no swings the way back starts from +force.
    float end = twistForce;
    for (int i = 0; i < twistAmount; ++i) {
        // With force 15 and two swings, the turns are 0 to -15, -15 to 15, 15 to -15, and last -15
        // to 0; `end` carries the final angle out of the loop.
        float from = i % 2 == 0 ? -twistForce : twistForce;
        end = -from;
        if (UIAnimation* a = UIAnimation::RotationZ(RectT(), from, end, twistAnimDuration))
            a->Play();
        co_await engine::Seconds{Motion::Seconds(twistAnimDuration)};
    }
    if (UIAnimation* a = UIAnimation::RotationZ(RectT(), end, 0, twistAnimDuration))
        a->Play();
    twistRoutine = {};
}

void UIComponent::ShakeLeft(float origX, float animDuration, float shakeForce) {
    if (UIAnimation* a = UIAnimation::PositionX(RectT(), origX - shakeForce, animDuration))
        a->Play();
}

void UIComponent::ShakeRight(float origX, float animDuration, float shakeForce) {
    if (UIAnimation* a = UIAnimation::PositionX(RectT(), origX + shakeForce, animDuration))
        a->Play();
}

void UIComponent::StopEffectRoutine(engine::RoutineHandle& routine) {
    if (routine)
        StopRoutine(routine);
    routine = {};
}

}  // namespace Pellmoor
