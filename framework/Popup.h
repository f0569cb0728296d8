#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "framework/UIComponent.h"

namespace engine {
class FadeGroup;
class FieldVisitor;
class Image;
class Sprite;
class UIRect;
}  // namespace engine

namespace Pellmoor {

class UIAnimation;

// What popups are given when they open and what they hand back when they close: a list of
// values of any type (strings, numbers, rectangles). Empty means "no data".
using PopupData = std::vector<std::any>;

// Base of the dialogs that open over the current screen (level failed, settings, message...).
// Every popup sits, inactive, in the main scene and is opened by id through the PopupManager.
// Showing activates it and plays its show animation; hiding tells the opener through the
// closed-callback, plays the hide animation and deactivates the popup when that ends.
// Subclasses read their input in OnShowing and call the base Initialize/OnHiding first.
class Popup : public UIComponent {
public:
    // The show and hide animation. FadeDown/FadeUp fade while the dialog body moves 300 units
    // down/up into place; Slide* move it its own height; Zoom fades and scales it from 0.
    enum class AnimType : std::int32_t {
        Fade = 0,
        FadeUp = 1,
        FadeDown = 2,
        Zoom = 3,
        SlideUp = 4,
        SlideDown = 5
    };

    // Told how the popup closed: `cancelled` is true for the back key (or a closer that says
    // so); `outData` is whatever the closer handed back (one string for HideWithAction).
    using PopupClosed = std::function<void(bool cancelled, const PopupData& outData)>;

    // Seconds of every show and hide animation.
    float animDuration = 0;
    AnimType animType = AnimType::Fade;
    // Easing of the Zoom scale; straight 0..1 unless authored.
    engine::AnimationCurve animCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    // The dialog body that moves or scales; it must rest at its authored y when the manager
    // initialises the popup.
    engine::Ref<engine::UIRect> animContainer;

    bool CanAndroidBackClosePopup() const { return canAndroidBackClosePopup; }
    bool IsShowing() const { return isShowing; }

    // Called once by the PopupManager when it is created: remembers the body's resting y.
    virtual void Initialize();
    // Called at the end of every show with the opener's input data.
    virtual void OnShowing(const PopupData& inData);
    // Called at the end of every hide; the base tells the manager the popup has closed.
    virtual void OnHiding();
    // Called once the hide animation has ended and the popup is deactivated, or when it is
    // shown again before that: where a popup puts back what its showing changed, so that its
    // frame never fades out empty.
    virtual void OnHidden();

    void Show();
    // The callback replaces the stored one even when the popup is already open; opening an
    // open popup does nothing else. Opened from its own closed-callback, the popup first
    // finishes closing, then opens again.
    void Show(const PopupData& inData, PopupClosed closedCallback);
    void Hide(bool cancelled);
    void Hide(bool cancelled, const PopupData& outData);
    // Hide(false, {action}).
    void HideWithAction(const std::string& action);

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    // The back key may close this popup.
    bool canAndroidBackClosePopup = false;

private:
    static constexpr float kFadeOffset = 300;

    void StartShowAnimation();
    void StartHideAnimation();
    // Null (and logged) when the animation's target is missing.
    UIAnimation* AlphaAnimation(float from, float to);
    UIAnimation* ContainerY(float from, float to);
    void ZoomContainer(float from, float to);
    float ContainerHeight() const;
    bool HasContainer() const;

    // Deactivated at the hide animation's end, unless shown again first.
    void FinishHidden();

    bool isShowing = false;
    // Inside Hide, from the closed-callback to OnHiding.
    bool closing = false;
    // A Show asked for while closing, made once the close is done.
    bool reopenDue = false;
    PopupData reopenData;
    PopupClosed reopenCallback;
    // Hidden, and OnHidden not called yet.
    bool hiddenDue = false;
    // The popup's fade group stopped blocking input for the hide; the next show blocks again.
    bool inputReleased = false;
    PopupClosed callback;
    // The container's resting anchored y.
    float posY = 0;
};

// A dimmed backdrop behind popups, with its own fade. Nothing in the game's code drives it;
// it is there for the scenes' own bindings.
class PopupBackground : public engine::Component {
public:
    void SetImage(engine::AssetRef<engine::Sprite> sprite);
    void SetColor(engine::Color colour);
    // Shown: alpha 1 and taking input; hidden: alpha 0 and letting it through.
    void SetVisibility(bool visible);
    // Fades in or out over a quarter second; input follows when the fade ends.
    void Animate(bool show);

protected:
    void Awake() override;

private:
    engine::Image* BgImage() const;

    engine::Ref<engine::Image> bgImage;
    engine::Ref<engine::FadeGroup> fadeGroup;
};

}  // namespace Pellmoor
