#pragma once

#include <cstdint>
#include <string>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Object.h"
#include "engine/ui/UIEvents.h"
#include "framework/UIAnimation.h"
#include "framework/UIComponent.h"

namespace engine {
class FieldVisitor;
}

namespace Pellmoor {

// Base of the game's full-screen pages (home, game, knife collection). Every screen sits in the
// main scene for its whole life and is switched only by the ScreenManager, which shows one and
// hides the others through the screen's fade group and anchored x. Subclasses override the
// virtual steps and call the base Show/Hide to get the transition.
class ScreenLayout : public UIComponent {
public:
    // How a screen appears or goes away; one authored for showing and one for hiding.
    struct TransitionInfo {
        enum class Type : std::int32_t { Fade = 0, Swipe = 1 };

        // False: visibility switches at once, no animation.
        bool animate = false;
        Type animationType = Type::Fade;
        // Seconds.
        float animationDuration = 0;
        UIAnimation::Style animationStyle = UIAnimation::Style::Linear;
        // Easing when the style is Custom.
        engine::AnimationCurve animationCurve;
        // Fired every time this transition starts; bound by code (runtime state, not authored).
        engine::UIEvent<> onTransition;

        void VisitFields(engine::FieldVisitor& v);
    };

    TransitionInfo showTransition;
    TransitionInfo hideTransition;

    const std::string& Id() const { return id; }
    // True: the back key goes straight back; false: it is handed to OnBackPressed().
    bool ImmediateBack() const { return immediateBack; }

    // Called once by the manager at start-up.
    virtual void Initialize() {}
    // `back`: the move goes back (the swipe runs the other way); `immediate`: no animation time.
    virtual void Show(bool back, bool immediate);
    virtual void Hide(bool back, bool immediate);
    // The back key, when ImmediateBack() is false and no popup took it.
    virtual void OnBackPressed() {}
    // A controller's Start with no popup open; nothing by default.
    virtual void OnPausePressed() {}

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    std::string id;
    bool immediateBack = true;

private:
    void Transition(TransitionInfo& info, bool back, bool immediate, bool show);
    void SetVisibility(bool isVisible);
    // False when no animation could be made (the error is logged by the factory).
    bool StartFadeAnimation(const TransitionInfo& info, bool show, float duration);
    bool StartSwipeAnimation(const TransitionInfo& info, bool show, bool back, float duration);
    void Configure(UIAnimation& animation, const TransitionInfo& info, bool show);
    void EndRunningTransition();

    // The animations of the last transitions, to end them when the next one starts.
    engine::Ref<UIAnimation> fadeAnimation;
    engine::Ref<UIAnimation> swipeAnimation;
    // A swipe has moved the screen since it last rested at x = 0.
    bool swiped = false;
};

}  // namespace Pellmoor
