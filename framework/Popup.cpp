/*
 * Takes a dialog through showing, hiding and the end of its hide animation, and fades the backdrop
 * that can stand behind it. Show activates the object, starts the animation and then passes the
 * input data to OnShowing; Hide runs the closed-callback first, then starts its animation and
 * calls OnHiding. Deactivation comes later, in FinishHidden, which the hide animations call as
 * they end. The flags isShowing, closing, hiddenDue and reopenDue carry the state between these
 * steps, so a popup can be shown again from its callback or during its fade-out. Initialize must
 * run before an animation moves the container.
 */
#include "framework/Popup.h"

#include <utility>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"
#include "framework/PopupManager.h"
#include "framework/UIAnimation.h"

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(Popup);
ENGINE_REGISTER_COMPONENT(PopupBackground);

void Popup::VisitFields(engine::FieldVisitor& v) {
    v.Field("canAndroidBackClosePopup", canAndroidBackClosePopup);
    v.Field("animDuration", animDuration, engine::Range(0, 60));
    // The names follow the order of the AnimType values: FadeUp is 1 and comes second here, so a
    // new type needs the same place in both.
    v.Field("animType", animType, {"Fade", "FadeUp", "FadeDown", "Zoom", "SlideUp", "SlideDown"});
    v.Field("animCurve", animCurve);
    v.Field("animContainer", animContainer);
}

// Must run while the container is at rest. The vertical moves start or end at posY, so a value
// read in mid-animation would shift the popup's resting place.
void Popup::Initialize() {
    if (engine::UIRect* box = animContainer.Get())
        posY = box->AnchoredPosition().y;
}

void Popup::OnShowing(const PopupData& /*inData*/) {}

// An override that leaves out this call keeps the popup in the manager's open list after it has
// closed.
void Popup::OnHiding() {
    if (PopupManager* manager = PopupManager::Instance())
        manager->OnPopupHiding(this);
}

void Popup::OnHidden() {}

void Popup::Show() {
    Show({}, nullptr);
}

void Popup::Show(const PopupData& inData, PopupClosed closedCallback) {
    if (closing) {
        // Opened from its own closed-callback: shown now, the hide that follows would fade the
        // new showing out and leave it open but invisible, taking every tap.
        reopenDue = true;
        // A further Show during the same close overwrites these, so only the last request is
        // carried out.
        reopenData = inData;
        reopenCallback = std::move(closedCallback);
        return;
    }
    callback = std::move(closedCallback);
    if (isShowing)
        return;
    if (hiddenDue) {
        // Shown again while still fading out: the earlier showing ends here.
        hiddenDue = false;
        OnHidden();
    }
    isShowing = true;
    GetSceneObject()->SetActive(true);
    // Undoes only what a hide switched off; a group that did not block input before the hide is
    // left as it was.
    if (inputReleased) {
        inputReleased = false;
        if (engine::FadeGroup* group = GetComponent<engine::FadeGroup>())
            group->SetBlocksInput(true);
    }
    StartShowAnimation();
    OnShowing(inData);
}

void Popup::Hide(bool cancelled) {
    Hide(cancelled, {});
}

void Popup::Hide(bool cancelled, const PopupData& outData) {
    if (!isShowing)
        return;
    // Cleared before the callback runs, so a Hide made from inside it returns at the check above
    // instead of calling the callback again.
    isShowing = false;
    closing = true;
    if (callback) {
        // A copy: the callback may replace the stored one.
        PopupClosed closed = callback;
        closed(cancelled, outData);
    }
    StartHideAnimation();
    OnHiding();
    // Must come before the Show below, which would otherwise just store its request again.
    closing = false;
    if (reopenDue) {
        reopenDue = false;
        PopupData data = std::move(reopenData);
        reopenData.clear();
        Show(data, std::move(reopenCallback));
    }
}

// May be called more than once for one hide: FadeDown and FadeUp can play two animations, each
// with a listener. The first to end deactivates the popup, and the second finds it inactive and
// returns.
void Popup::FinishHidden() {
    if (isShowing || !GetSceneObject()->ActiveSelf())
        return;
    GetSceneObject()->SetActive(false);
    if (hiddenDue) {
        // Cleared before the call, so a Show made from OnHidden does not run OnHidden a second
        // time.
        hiddenDue = false;
        OnHidden();
    }
}

void Popup::HideWithAction(const std::string& action) {
    Hide(false, PopupData{action});
}

void Popup::StartShowAnimation() {
    // A show takes over what a hide still running left, and must not be deactivated by it.
    auto play = [](UIAnimation* animation) {
        if (!animation)
            return;
        animation->OnAnimationFinished.RemoveAllListeners();
        animation->Play();
    };
    switch (animType) {
        case AnimType::Fade:
            play(AlphaAnimation(0, 1));
            break;
        case AnimType::FadeDown:
            play(AlphaAnimation(0, 1));
            // With posY at 40 the body starts at 340 and comes down to 40; FadeUp starts it at
            // -260 and brings it up to 40.
            play(ContainerY(posY + kFadeOffset, posY));
            break;
        case AnimType::FadeUp:
            play(AlphaAnimation(0, 1));
            play(ContainerY(posY - kFadeOffset, posY));
            break;
        case AnimType::Zoom:
            if (UIAnimation* fade = AlphaAnimation(0, 1)) {
                fade->style = UIAnimation::Style::EaseOut;
                play(fade);
            }
            ZoomContainer(0, 1);
            break;
        case AnimType::SlideUp:
            play(ContainerY(posY - ContainerHeight(), posY));
            break;
        case AnimType::SlideDown:
            play(ContainerY(posY + ContainerHeight(), posY));
            break;
    }
}

void Popup::StartHideAnimation() {
    // The popup may be destroyed before its animation ends, so the listeners hold this reference
    // and test it rather than capture a bare pointer.
    engine::Ref<Popup> self(this);
    bool deactivates = false;
    // Set before anything plays, because FinishHidden may run at the end of this very call and
    // calls OnHidden only when this is true.
    hiddenDue = true;
    // A closing popup takes no more taps: the one that comes while it fades belongs to what it
    // uncovers (the next stage's first throw), and its buttons cannot be pressed twice.
    if (engine::FadeGroup* group = GetComponent<engine::FadeGroup>(); group && group->BlocksInput()) {
        group->SetBlocksInput(false);
        inputReleased = true;
    }
    auto play = [&](UIAnimation* animation) {
        if (!animation)
            return;
        // Added, not replacing: other listeners of the animation keep theirs.
        animation->OnAnimationFinished.AddListener([self](engine::SceneObject*) {
            // Reopened meanwhile: the show has cleared this, but a stray end must not close it.
            if (self)
                self->FinishHidden();
        });
        deactivates = true;
        animation->Play();
    };
    switch (animType) {
        case AnimType::Fade:
            play(AlphaAnimation(1, 0));
            break;
        case AnimType::FadeDown:
            play(AlphaAnimation(1, 0));
            play(ContainerY(posY, posY + kFadeOffset));
            break;
        case AnimType::FadeUp:
            play(AlphaAnimation(1, 0));
            play(ContainerY(posY, posY - kFadeOffset));
            break;
        case AnimType::Zoom:
            if (UIAnimation* fade = AlphaAnimation(1, 0)) {
                fade->style = UIAnimation::Style::EaseOut;
                play(fade);
            }
            // The scale animations get no listener, so the end of the fade alone closes the popup;
            // both are given the same animDuration.
            ZoomContainer(1, 0);
            break;
        case AnimType::SlideUp:
            // With posY at 0 and a height of 500 the body moves to -500, which is where the next
            // show starts it.
            play(ContainerY(posY, posY - ContainerHeight()));
            break;
        case AnimType::SlideDown:
            play(ContainerY(posY, posY + ContainerHeight()));
            break;
    }
    // Without an animation to end it, a closed popup would stay on screen and take taps.
    if (!deactivates)
        FinishHidden();
}

UIAnimation* Popup::AlphaAnimation(float from, float to) {
    UIAnimation* animation = UIAnimation::Alpha(GetSceneObject(), from, to, animDuration);
    if (animation)
        animation->startOnFirstFrame = true;
    return animation;
}

// Null without a container, which play skips. A sliding popup then appears in place when shown and
// is deactivated at once when hidden.
UIAnimation* Popup::ContainerY(float from, float to) {
    if (!HasContainer())
        return nullptr;
    UIAnimation* animation = UIAnimation::PositionY(animContainer.Get(), from, to, animDuration);
    if (animation)
        animation->startOnFirstFrame = true;
    return animation;
}

// Plays its animations itself instead of returning them, one for each axis with the same curve, so
// the body keeps its proportions.
void Popup::ZoomContainer(float from, float to) {
    if (!HasContainer())
        return;
    for (UIAnimation* scale : {UIAnimation::ScaleX(animContainer.Get(), from, to, animDuration),
                               UIAnimation::ScaleY(animContainer.Get(), from, to, animDuration)}) {
        if (!scale)
            continue;
        scale->style = UIAnimation::Style::Custom;
        scale->animationCurve = animCurve;
        scale->startOnFirstFrame = true;
        scale->Play();
    }
}

// The 0 for a missing container never moves anything: ContainerY checks for the container itself
// and returns null.
float Popup::ContainerHeight() const {
    engine::UIRect* box = animContainer.Get();
    return box ? box->Size().y : 0.0f;
}

bool Popup::HasContainer() const {
    if (animContainer)
        return true;
    engine::Log::Error("[Popup] " + GetSceneObject()->Name() +
                       ": its animation moves the animContainer, which is not set.");
    return false;
}

// ---- PopupBackground ----

void PopupBackground::Awake() {
    bgImage = GetComponent<engine::Image>();
    engine::FadeGroup* group = GetComponent<engine::FadeGroup>();
    // The backdrop fades and switches input through its group, so it always has one.
    fadeGroup = group ? group : GetSceneObject()->AddComponent<engine::FadeGroup>();
}

engine::Image* PopupBackground::BgImage() const {
    if (engine::Image* image = bgImage.Get())
        return image;
    engine::Log::Error("[PopupBackground] There is no Image component on SceneObject " +
                       GetSceneObject()->Name() + ".");
    return nullptr;
}

void PopupBackground::SetImage(engine::AssetRef<engine::Sprite> sprite) {
    if (engine::Image* image = BgImage())
        image->sprite = std::move(sprite);
}

void PopupBackground::SetColor(engine::Color colour) {
    if (engine::Image* image = BgImage())
        image->SetColor(colour);
}

// Has no effect before Awake, which is what fills in fadeGroup.
void PopupBackground::SetVisibility(bool visible) {
    engine::FadeGroup* group = fadeGroup.Get();
    if (!group)
        return;
    group->SetAlpha(visible ? 1.0f : 0.0f);
    group->SetBlocksInput(visible);
    group->SetInteractable(visible);
}

void PopupBackground::Animate(bool show) {
    UIAnimation* fade = UIAnimation::Alpha(GetSceneObject(), show ? 0.0f : 1.0f, show ? 1.0f : 0.0f, 0.25f);
    if (!fade)
        return;
    fade->startOnFirstFrame = true;
    // Copied into the listener, which then needs only the group and not this component, and does
    // nothing if the group has gone by the time the fade ends.
    engine::Ref<engine::FadeGroup> group = fadeGroup;
    fade->OnAnimationFinished.AddListener([group, show](engine::SceneObject*) {
        if (!group)
            return;
        group->SetInteractable(show);
        group->SetBlocksInput(show);
    });
    fade->Play();
}

}  // namespace Pellmoor
