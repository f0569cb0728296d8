/*
 * Moves one property of a scene object, such as an x position, a colour or a fade, from a start
 * value to an end value over time. The static factories find or add a component for the object and
 * property and fill it in; the caller then sets style and listeners and calls Play. Play finds the
 * target and fixes duration and start value, after which Update advances the time, eases it in
 * GetLerpT and writes the result through SetValue. At its end a run loops or reports to
 * OnAnimationFinished; a component set up by a factory is destroyed then, so pointers to it should
 * not be kept.
 */
#include "framework/UIAnimation.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIGraphic.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "framework/Motion.h"

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(UIAnimation);

namespace {

float EaseIn(float t) {
    return t * t * t;
}
float EaseOut(float t) {
    // The mirror of EaseIn, fast first: half the time gives 1 - 0.125 = 0.875 of the way.
    float u = 1 - t;
    return 1 - u * u * u;
}

// Init looks up a UIRect for these types and Check insists on it; scale and rotation work on the
// plain transform and need no lookup.
bool UsesRect(UIAnimation::Type type) {
    using T = UIAnimation::Type;
    return type == T::PositionX || type == T::PositionY || type == T::Width || type == T::Height;
}

// The animations of one object, taken before acting on them: playing may add a fade group,
// which changes the object's component list.
std::vector<engine::Ref<UIAnimation>> AnimationsOn(const engine::SceneObject& sceneObject) {
    std::vector<engine::Ref<UIAnimation>> out;
    for (const auto& c : sceneObject.Components())
        if (auto* a = dynamic_cast<UIAnimation*>(c.get()))
            out.emplace_back(a);
    return out;
}

void ReportMissingTarget(UIAnimation::Type type) {
    engine::Log::Error(std::string("[UIAnimation] Cannot make a ") + ToString(type) +
                       " animation: no target was given.");
}

}  // namespace

const char* ToString(UIAnimation::Type type) {
    switch (type) {
        case UIAnimation::Type::PositionX:
            return "PositionX";
        case UIAnimation::Type::PositionY:
            return "PositionY";
        case UIAnimation::Type::ScaleX:
            return "ScaleX";
        case UIAnimation::Type::ScaleY:
            return "ScaleY";
        case UIAnimation::Type::RotationZ:
            return "RotationZ";
        case UIAnimation::Type::Width:
            return "Width";
        case UIAnimation::Type::Height:
            return "Height";
        case UIAnimation::Type::Color:
            return "Color";
        case UIAnimation::Type::Alpha:
            return "Alpha";
    }
    return "Unknown";
}

void UIAnimation::VisitFields(engine::FieldVisitor& v) {
    v.Field("id", id);
    v.Field("type", type,
            {"PositionX", "PositionY", "ScaleX", "ScaleY", "RotationZ", "Width", "Height", "Color", "Alpha"});
    v.Field("loopType", loopType, {"None", "Repeat", "Reverse"});
    v.Field("style", style, {"Linear", "EaseIn", "EaseOut", "Custom"});
    v.Field("duration", duration);
    v.Field("startDelay", startDelay);
    v.Field("startOnFirstFrame", startOnFirstFrame);
    v.Field("useCurrentFrom", useCurrentFrom);
    v.Field("playOnStart", playOnStart);
    v.Field("animationCurve", animationCurve);
    v.Field("elapsedTime", elapsedTime);
    v.Field("fromValue", fromValue);
    v.Field("toValue", toValue);
    v.Field("fromColor", fromColor);
    v.Field("toColor", toColor);
}

void UIAnimation::Start() {
    if (playOnStart)
        Play();
}

// Starts a run from the beginning, also for each pass of a loop, so startDelay applies again on
// every pass. Check must pass before ReadCurrentFrom, which uses the target without testing it,
// and runDuration must be set before UpdateAnimation(0), which depends on it.
void UIAnimation::Play() {
    Init();
    if (!Check())
        return;
    // Taken once per run, so a run keeps one length even if the setting changes during it.
    runDuration = Motion::Seconds(duration);
    if (useCurrentFrom)
        ReadCurrentFrom();
    // Shows the start value right away, which matters with a delay: otherwise the object keeps its
    // old look until the delay is over. A run of length 0 shows the end value instead.
    if (startOnFirstFrame)
        UpdateAnimation(0);
    if (startDelay > 0) {
        StartRoutine(DelayedStart(Motion::Seconds(startDelay)));
        return;
    }
    elapsedTime = 0;
    isPlaying = true;
}

// Leaves the property at its present value, calls no listener and does not destroy the component,
// so GetUIAnimation can hand it out again.
void UIAnimation::Stop() {
    isPlaying = false;
}

engine::Routine UIAnimation::DelayedStart(float delay) {
    co_await engine::Seconds{delay};
    elapsedTime = 0;
    isPlaying = true;
}

void UIAnimation::Update() {
    if (!isPlaying)
        return;
    // GetLerpT caps the time at runDuration, so the last step lands on the end of the curve even
    // when a frame overshoots: 0.52 s of a 0.5 s run counts as 0.5. The excess is not carried into
    // the next pass.
    elapsedTime += engine::Time().deltaTime;
    UpdateAnimation(elapsedTime);
    if (elapsedTime < runDuration)
        return;

    // Cleared before the loop cases, because Play may set it to true again.
    isPlaying = false;
    switch (loopType) {
        // Swapping the ends makes the next pass run back: 0 to 10 becomes 10 to 0, then 0 to 10
        // again. useCurrentFrom is turned off so that Play keeps the swapped start instead of
        // reading a new one.
        case LoopType::Reverse:
            useCurrentFrom = false;
            std::swap(fromValue, toValue);
            std::swap(fromColor, toColor);
            Play();
            break;
        case LoopType::Repeat:
            // With useCurrentFrom the start is read again, from the end value just reached.
            Play();
            break;
        // With destroyOnFinish, the animation is marked destroyed before the callback, so a
        // listener that starts another of the same type on this object gets a new component.
        // SwapText relies on this.
        case LoopType::None: {
            if (destroyOnFinish)
                DestroyAnimation();
            // The callback may add or remove components, even destroy this object.
            engine::SceneObject* owner = GetSceneObject();
            OnAnimationFinished.Invoke(owner);
            break;
        }
    }
}

void UIAnimation::Init() {
    if (UsesRect(type)) {
        rectT = dynamic_cast<engine::UIRect*>(GetTransform());
    } else if (type == Type::Color) {
        graphic = GetComponent<engine::Graphic>();
    } else if (type == Type::Alpha) {
        fadeGroup = GetComponent<engine::FadeGroup>();
        if (!fadeGroup) {
            // An object without a fade group gets one that does not block input. fadeGroupAdded
            // records that this animation added it, so DestroyAnimation removes it but leaves
            // alone a group that was there before.
            engine::FadeGroup* added = GetSceneObject()->AddComponent<engine::FadeGroup>();
            added->SetBlocksInput(false);
            fadeGroup = added;
            fadeGroupAdded = true;
        }
    }
}

bool UIAnimation::Check() const {
    const char* missing = nullptr;
    if (UsesRect(type) && !rectT)
        missing = "UIRect";
    else if (type == Type::Color && !graphic)
        missing = "Graphic";
    else if (type == Type::Alpha && !fadeGroup)
        missing = "FadeGroup";
    if (!missing)
        return true;
    engine::Log::Error(std::string("[UIAnimation] Cannot play ") + ToString(type) +
                       " animation on SceneObject " + GetSceneObject()->Name() + ": There is no " + missing +
                       " component.");
    return false;
}

void UIAnimation::ReadCurrentFrom() {
    engine::Transform* t = GetTransform();
    switch (type) {
        case Type::PositionX:
            fromValue = rectT->AnchoredPosition().x;
            break;
        case Type::PositionY:
            fromValue = rectT->AnchoredPosition().y;
            break;
        case Type::ScaleX:
            fromValue = t->LocalScale().x;
            break;
        case Type::ScaleY:
            fromValue = t->LocalScale().y;
            break;
        case Type::RotationZ:
            fromValue = t->LocalEulerAngles().z;
            break;
        case Type::Width:
            fromValue = rectT->SizeDelta().x;
            break;
        case Type::Height:
            fromValue = rectT->SizeDelta().y;
            break;
        case Type::Color:
            fromColor = graphic->GetColor();
            break;
        case Type::Alpha:
            fromValue = fadeGroup->Alpha();
            break;
    }
}

void UIAnimation::UpdateAnimation(float time) {
    SetValue(GetLerpT(time));
}

// Turns seconds into eased progress. With runDuration 0.4 and time 0.1, f is 0.25, which EaseOut
// turns into about 0.58. A length of 0 gives f = 1 and so avoids a division by zero. Custom
// returns what the curve yields, even outside 0..1.
float UIAnimation::GetLerpT(float time) const {
    float f = runDuration == 0 ? 1.0f : std::min(time, runDuration) / runDuration;
    switch (style) {
        case Style::Linear:
            return f;
        case Style::EaseIn:
            return EaseIn(f);
        case Style::EaseOut:
            return EaseOut(f);
        case Style::Custom:
            return animationCurve.Evaluate(f);
    }
    return f;
}

// Not clamped: a custom curve that leaves 0..1 overshoots.
float UIAnimation::GetValue(float t) const {
    // From 10 to 30, t = 1.1 gives 32.
    return fromValue + (toValue - fromValue) * t;
}

// Clamped, unlike GetValue: an overshooting curve holds the end colour instead of going past it.
engine::Color UIAnimation::GetColorValue(float t) const {
    return engine::Lerp(fromColor, toColor, engine::Clamp01(t));
}

void UIAnimation::SetValue(float t) {
    engine::Transform* transform = GetTransform();
    // The target may have gone since Play() (a graphic or fade group removed meanwhile).
    switch (type) {
        // The position, scale, rotation and size cases write one part and read the others back
        // each time, so PositionX and PositionY, say, can run on one object together.
        case Type::PositionX:
            if (rectT)
                rectT->SetAnchoredPosition({GetValue(t), rectT->AnchoredPosition().y});
            break;
        case Type::PositionY:
            if (rectT)
                rectT->SetAnchoredPosition({rectT->AnchoredPosition().x, GetValue(t)});
            break;
        case Type::ScaleX: {
            engine::Vec3 s = transform->LocalScale();
            transform->SetLocalScale({GetValue(t), s.y, s.z});
            break;
        }
        case Type::ScaleY: {
            engine::Vec3 s = transform->LocalScale();
            transform->SetLocalScale({s.x, GetValue(t), s.z});
            break;
        }
        case Type::RotationZ: {
            engine::Vec3 e = transform->LocalEulerAngles();
            transform->SetLocalEulerAngles({e.x, e.y, GetValue(t)});
            break;
        }
        case Type::Width:
            if (rectT)
                rectT->SetSizeDelta({GetValue(t), rectT->SizeDelta().y});
            break;
        case Type::Height:
            if (rectT)
                rectT->SetSizeDelta({rectT->SizeDelta().x, GetValue(t)});
            break;
        case Type::Color:
            if (graphic)
                graphic->SetColor(GetColorValue(t));
            break;
        case Type::Alpha:
            if (fadeGroup)
                fadeGroup->SetAlpha(GetValue(t));
            break;
    }
}

// isDestroyed is set at once because the engine's removal comes later; until then lookups can
// still find this component, and GetUIAnimation must skip it.
void UIAnimation::DestroyAnimation() {
    isDestroyed = true;
    engine::Engine& e = engine::Engine::Current();
    e.Destroy(this);
    if (fadeGroupAdded && fadeGroup)
        e.Destroy(fadeGroup.Get());
}

// ---- lookups ----

void UIAnimation::PlayAllById(engine::SceneObject* sceneObject, const std::string& animationId) {
    if (!sceneObject)
        return;
    for (const auto& a : AnimationsOn(*sceneObject))
        if (a && a->id == animationId)
            a->Play();
}

void UIAnimation::StopAllById(engine::SceneObject* sceneObject, const std::string& animationId) {
    if (!sceneObject)
        return;
    for (const auto& a : AnimationsOn(*sceneObject))
        if (a && a->id == animationId)
            a->isPlaying = false;
}

// The first match may be one already marked destroyed, so a caller that means to use it tests
// IsDestroyed(), as ToggleSlider does. Null when there is none.
UIAnimation* UIAnimation::GetAnimation(engine::SceneObject* sceneObject, Type animationType) {
    if (!sceneObject)
        return nullptr;
    for (const auto& a : AnimationsOn(*sceneObject))
        if (a && a->type == animationType)
            return a.Get();
    return nullptr;
}

std::vector<UIAnimation*> UIAnimation::GetAnimationsById(engine::SceneObject* sceneObject,
                                                         const std::string& animationId) {
    std::vector<UIAnimation*> out;
    if (!sceneObject)
        return out;
    for (const auto& a : AnimationsOn(*sceneObject))
        if (a && a->id == animationId)
            out.push_back(a.Get());
    return out;
}

void UIAnimation::DestroyAllAnimations(engine::SceneObject* sceneObject) {
    if (!sceneObject)
        return;
    for (const auto& a : AnimationsOn(*sceneObject))
        if (a)
            a->DestroyAnimation();
}

// ---- factories ----

UIAnimation* UIAnimation::GetUIAnimation(engine::SceneObject* sceneObject, Type animationType) {
    // sceneObject must not be null; the Create functions check it first. Reusing the component of
    // a type keeps two animations from writing the same property in turn. A reused one keeps its
    // style, delay, loop type and listeners, so callers that care set them anew.
    for (const auto& a : AnimationsOn(*sceneObject))
        // One the engine is already removing would vanish at the end of the frame.
        if (a && !a->isDestroyed && !a->IsDestroying() && a->type == animationType)
            return a.Get();
    UIAnimation* added = sceneObject->AddComponent<UIAnimation>();
    added->type = animationType;
    return added;
}

// Sets up but does not start. destroyOnFinish takes effect only with loop type None, since the
// looping types call Play again instead.
UIAnimation* UIAnimation::CreateUIAnimation(engine::SceneObject* sceneObject, Type animationType,
                                            float duration, bool useCurrentFrom) {
    UIAnimation* a = GetUIAnimation(sceneObject, animationType);
    a->useCurrentFrom = useCurrentFrom;
    a->destroyOnFinish = true;
    a->duration = duration;
    return a;
}

// With useCurrentFrom, from is ignored and the start is read at Play, not here. Without a target
// it logs and returns null, so a caller whose pointer may be null must test the result.
UIAnimation* UIAnimation::CreateAnimation(Type animationType, engine::SceneObject* sceneObject,
                                          bool useCurrentFrom, float from, float to, float duration) {
    if (!sceneObject) {
        ReportMissingTarget(animationType);
        return nullptr;
    }
    UIAnimation* a = CreateUIAnimation(sceneObject, animationType, duration, useCurrentFrom);
    if (!useCurrentFrom)
        a->fromValue = from;
    a->toValue = to;
    return a;
}

UIAnimation* UIAnimation::CreateColorAnimation(engine::SceneObject* sceneObject, bool useCurrentFrom,
                                               engine::Color from, engine::Color to, float duration) {
    if (!sceneObject) {
        ReportMissingTarget(Type::Color);
        return nullptr;
    }
    UIAnimation* a = CreateUIAnimation(sceneObject, Type::Color, duration, useCurrentFrom);
    if (!useCurrentFrom)
        a->fromColor = from;
    a->toColor = to;
    return a;
}

namespace {
// Passes null on, so that the Create functions can log the missing target.
engine::SceneObject* ObjectOf(const engine::Component* c) {
    return c ? c->GetSceneObject() : nullptr;
}
}  // namespace

// Without from, the run starts at the value the object has when Play is called. Mind the
// arguments: the third is the duration here but the end value in the longer overload.
UIAnimation* UIAnimation::PositionX(engine::UIRect* rectT, float to, float duration) {
    return CreateAnimation(Type::PositionX, ObjectOf(rectT), true, 0, to, duration);
}
UIAnimation* UIAnimation::PositionX(engine::UIRect* rectT, float from, float to, float duration) {
    return CreateAnimation(Type::PositionX, ObjectOf(rectT), false, from, to, duration);
}
UIAnimation* UIAnimation::PositionY(engine::UIRect* rectT, float to, float duration) {
    return CreateAnimation(Type::PositionY, ObjectOf(rectT), true, 0, to, duration);
}
UIAnimation* UIAnimation::PositionY(engine::UIRect* rectT, float from, float to, float duration) {
    return CreateAnimation(Type::PositionY, ObjectOf(rectT), false, from, to, duration);
}
// One axis only. Uniform scaling takes a ScaleX and a ScaleY, which are separate components
// because GetUIAnimation matches by type.
UIAnimation* UIAnimation::ScaleX(engine::UIRect* rectT, float to, float duration) {
    return CreateAnimation(Type::ScaleX, ObjectOf(rectT), true, 0, to, duration);
}
UIAnimation* UIAnimation::ScaleX(engine::UIRect* rectT, float from, float to, float duration) {
    return CreateAnimation(Type::ScaleX, ObjectOf(rectT), false, from, to, duration);
}
UIAnimation* UIAnimation::ScaleY(engine::UIRect* rectT, float to, float duration) {
    return CreateAnimation(Type::ScaleY, ObjectOf(rectT), true, 0, to, duration);
}
UIAnimation* UIAnimation::ScaleY(engine::UIRect* rectT, float from, float to, float duration) {
    return CreateAnimation(Type::ScaleY, ObjectOf(rectT), false, from, to, duration);
}
// The angle is blended as a plain number, not along the shorter way round: from 350 to 10 passes
// through 180.
UIAnimation* UIAnimation::RotationZ(engine::UIRect* rectT, float to, float duration) {
    return CreateAnimation(Type::RotationZ, ObjectOf(rectT), true, 0, to, duration);
}
UIAnimation* UIAnimation::RotationZ(engine::UIRect* rectT, float from, float to, float duration) {
    return CreateAnimation(Type::RotationZ, ObjectOf(rectT), false, from, to, duration);
}
UIAnimation* UIAnimation::Width(engine::UIRect* rectT, float to, float duration) {
    return CreateAnimation(Type::Width, ObjectOf(rectT), true, 0, to, duration);
}
UIAnimation* UIAnimation::Width(engine::UIRect* rectT, float from, float to, float duration) {
    return CreateAnimation(Type::Width, ObjectOf(rectT), false, from, to, duration);
}
UIAnimation* UIAnimation::Height(engine::UIRect* rectT, float to, float duration) {
    return CreateAnimation(Type::Height, ObjectOf(rectT), true, 0, to, duration);
}
UIAnimation* UIAnimation::Height(engine::UIRect* rectT, float from, float to, float duration) {
    return CreateAnimation(Type::Height, ObjectOf(rectT), false, from, to, duration);
}
// Takes the object rather than a component because the fade group may not exist until Init adds
// it.
UIAnimation* UIAnimation::Alpha(engine::SceneObject* sceneObject, float to, float duration) {
    return CreateAnimation(Type::Alpha, sceneObject, true, 0, to, duration);
}
UIAnimation* UIAnimation::Alpha(engine::SceneObject* sceneObject, float from, float to, float duration) {
    return CreateAnimation(Type::Alpha, sceneObject, false, from, to, duration);
}
// White only fills the from argument, which is ignored here. Just the graphic's object is handed
// on; Init fetches the Graphic from it.
UIAnimation* UIAnimation::Color(engine::Graphic* graphic, engine::Color to, float duration) {
    return CreateColorAnimation(ObjectOf(graphic), true, engine::Color::White(), to, duration);
}
UIAnimation* UIAnimation::Color(engine::Graphic* graphic, engine::Color from, engine::Color to,
                                float duration) {
    return CreateColorAnimation(ObjectOf(graphic), false, from, to, duration);
}

// Fades the label out, changes its text at the end of that fade and fades it in, each in half of
// duration: 0.4 s gives 0.2 s and 0.2 s. Alpha runs 1 to 0 to 1 whatever it was before, so the
// label ends opaque.
void UIAnimation::SwapText(engine::Text* uiText, const std::string& text, float duration) {
    if (!uiText) {
        ReportMissingTarget(Type::Color);
        return;
    }
    engine::Color c = uiText->GetColor();
    float half = duration * 0.5f;
    UIAnimation* fadeOut = Color(uiText, {c.r, c.g, c.b, 1}, {c.r, c.g, c.b, 0}, half);
    fadeOut->style = Style::EaseOut;
    // The label may be gone by the end of the fade-out; the listener then finds the reference
    // empty and does nothing.
    engine::Ref<engine::Text> label(uiText);
    // The fade-out has removed itself before this runs, so the fade-in gets a fresh component.
    fadeOut->OnAnimationFinished.AddListener([label, text, c, half](engine::SceneObject*) {
        if (!label)
            return;
        label->SetText(text);
        UIAnimation* fadeIn = Color(label.Get(), {c.r, c.g, c.b, 0}, {c.r, c.g, c.b, 1}, half);
        fadeIn->style = Style::EaseOut;
        fadeIn->Play();
    });
    fadeOut->Play();
}

}  // namespace Pellmoor
