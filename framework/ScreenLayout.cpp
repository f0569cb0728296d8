#include "framework/ScreenLayout.h"

#include "engine/core/Fields.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIRect.h"

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(ScreenLayout);

void ScreenLayout::TransitionInfo::VisitFields(engine::FieldVisitor& v) {
    v.Field("animate", animate);
    v.Field("animationType", animationType, {"Fade", "Swipe"});
    v.Field("animationDuration", animationDuration, engine::Range(0, 60));
    v.Field("animationStyle", animationStyle, {"Linear", "EaseIn", "EaseOut", "Custom"});
    v.Field("animationCurve", animationCurve);
}

void ScreenLayout::VisitFields(engine::FieldVisitor& v) {
    v.Field("id", id);
    v.Field("immediateBack", immediateBack);
    v.Field("showTransition", showTransition);
    v.Field("hideTransition", hideTransition);
}

void ScreenLayout::Show(bool back, bool immediate) {
    Transition(showTransition, back, immediate, true);
}

void ScreenLayout::Hide(bool back, bool immediate) {
    Transition(hideTransition, back, immediate, false);
}

void ScreenLayout::Transition(TransitionInfo& info, bool back, bool immediate, bool show) {
    // Showing and hiding may use different kinds of animation; what the previous transition
    // left running must not finish over this one (a late hide would blank a screen just shown).
    EndRunningTransition();
    bool swipe = info.animate && info.animationType == TransitionInfo::Type::Swipe;
    if (show && !swipe && swiped) {
        // Only a swipe brings a screen back to its resting x, so anything else puts it there.
        if (engine::UIRect* rect = RectT())
            rect->SetAnchoredPosition({0, rect->AnchoredPosition().y});
        swiped = false;
    }

    if (!info.animate) {
        SetVisibility(show);
    } else {
        // A screen being hidden stays visible and touchable while it animates.
        SetVisibility(true);
        float duration = immediate ? 0 : info.animationDuration;
        bool started = swipe ? StartSwipeAnimation(info, show, back, duration)
                             : StartFadeAnimation(info, show, duration);
        // Without an animation nothing would ever finish the hide.
        if (!show && (immediate || !started))
            SetVisibility(false);
    }
    info.onTransition.Invoke();
}

void ScreenLayout::SetVisibility(bool isVisible) {
    engine::FadeGroup* group = CG();
    group->SetAlpha(isVisible ? 1.0f : 0.0f);
    group->SetInteractable(isVisible);
    group->SetBlocksInput(isVisible);
}

bool ScreenLayout::StartFadeAnimation(const TransitionInfo& info, bool show, float duration) {
    UIAnimation* fade =
        UIAnimation::Alpha(GetSceneObject(), show ? 0.0f : 1.0f, show ? 1.0f : 0.0f, duration);
    if (!fade)
        return false;
    Configure(*fade, info, show);
    fadeAnimation = fade;
    fade->Play();
    return true;
}

bool ScreenLayout::StartSwipeAnimation(const TransitionInfo& info, bool show, bool back, float duration) {
    engine::UIRect* rect = RectT();
    float w = rect ? rect->Size().x : 0.0f;
    // Forward moves slide the new screen in from the right and the old one out to the left.
    float from = show ? (back ? -w : w) : 0.0f;
    float to = show ? 0.0f : (back ? w : -w);
    UIAnimation* slide = UIAnimation::PositionX(rect, from, to, duration);
    if (!slide)
        return false;
    Configure(*slide, info, show);
    swipeAnimation = slide;
    swiped = true;
    slide->Play();
    return true;
}

void ScreenLayout::Configure(UIAnimation& animation, const TransitionInfo& info, bool show) {
    animation.style = info.animationStyle;
    animation.animationCurve = info.animationCurve;
    animation.startOnFirstFrame = true;
    animation.OnAnimationFinished.RemoveAllListeners();
    if (!show) {
        engine::Ref<ScreenLayout> self(this);
        animation.OnAnimationFinished.AddListener([self](engine::SceneObject*) {
            if (self)
                self->SetVisibility(false);
        });
    }
}

void ScreenLayout::EndRunningTransition() {
    for (engine::Ref<UIAnimation>* running : {&fadeAnimation, &swipeAnimation}) {
        UIAnimation* animation = running->Get();
        if (!animation || animation->IsDestroyed())
            continue;
        animation->OnAnimationFinished.RemoveAllListeners();
        animation->Stop();
    }
}

}  // namespace Pellmoor
