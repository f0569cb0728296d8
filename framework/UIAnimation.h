#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/UIEvent.h"

namespace engine {
class FadeGroup;
class Graphic;
class SceneObject;
class Text;
class UIRect;
}  // namespace engine

namespace Pellmoor {

// The framework's tween for widgets: moves, scales, turns, resizes, recolours or fades the
// scene object it sits on. Either authored on a widget (played on its first frame with
// `playOnStart`, or by id with PlayAllById), or made from code by the static factories, which
// reuse the live animation of the same type on that object and remove it when its run ends:
//
//   UIAnimation* fade = UIAnimation::Alpha(popupObject, 0, 1, 0.3f);
//   fade->style = UIAnimation::Style::EaseOut;
//   fade->startOnFirstFrame = true;
//   fade->OnAnimationFinished.RemoveAllListeners();
//   fade->Play();
//
// Screens, popups, the shake/pulse/twist effects of UIComponent, the toggle slider and the
// coin counters animate through it. Each animation advances itself in its own Update.
class UIAnimation : public engine::Component {
public:
    // What is animated.
    enum class Type : std::int32_t {
        PositionX = 0,  // anchored x of the UI rectangle
        PositionY = 1,  // anchored y of the UI rectangle
        ScaleX = 2,     // local scale x of the transform
        ScaleY = 3,     // local scale y of the transform
        RotationZ = 4,  // local Euler z of the transform, degrees
        Width = 5,      // size delta x of the UI rectangle
        Height = 6,     // size delta y of the UI rectangle
        Color = 7,      // colour of the graphic
        Alpha = 8,      // alpha of the fade group
    };
    // What happens at the end of a run.
    enum class LoopType : std::int32_t { None = 0, Repeat = 1, Reverse = 2 };
    // Easing: Custom evaluates `animationCurve` at the linear fraction.
    enum class Style : std::int32_t { Linear = 0, EaseIn = 1, EaseOut = 2, Custom = 3 };

    // Free name for PlayAllById / StopAllById / GetAnimationsById.
    std::string id;
    Type type = Type::PositionX;
    LoopType loopType = LoopType::None;
    Style style = Style::Linear;
    // Seconds; 0 jumps to the end value on the first frame of the run.
    float duration = 0;
    // Seconds of game time between Play() and the start of the run.
    float startDelay = 0;
    // Apply the start value inside Play(), before any delay.
    bool startOnFirstFrame = false;
    // Read the start value from the target in Play().
    bool useCurrentFrom = false;
    bool playOnStart = false;
    engine::AnimationCurve animationCurve;
    // Seconds run so far.
    float elapsedTime = 0;

    // Called with this component's scene object at the end of a non-looping run (after the
    // component has been told to go away when it destroys itself). Looping runs never call it.
    engine::UIEvent<engine::SceneObject*> OnAnimationFinished;

    // Starts or restarts the animation: binds and checks the target, reads the start value
    // when `useCurrentFrom`, applies time 0 when `startOnFirstFrame`, then runs now or after
    // `startDelay`. A missing target component is logged and nothing changes.
    void Play();
    // Stops advancing; the target keeps its value. A delayed start still waiting is not
    // cancelled and starts the run when its wait ends.
    void Stop();
    bool IsPlaying() const { return isPlaying; }

    float FromValue() const { return fromValue; }
    float ToValue() const { return toValue; }
    engine::Color FromColor() const { return fromColor; }
    engine::Color ToColor() const { return toColor; }
    bool DestroyOnFinish() const { return destroyOnFinish; }
    // Told to go away (destruction takes effect at the end of the frame).
    bool IsDestroyed() const { return isDestroyed; }

    // Lookups among the UIAnimation components of one scene object (not its children), in
    // component order.
    static void PlayAllById(engine::SceneObject* sceneObject, const std::string& animationId);
    static void StopAllById(engine::SceneObject* sceneObject, const std::string& animationId);
    // The first of this type, even one already told to go away; null if none.
    static UIAnimation* GetAnimation(engine::SceneObject* sceneObject, Type animationType);
    static std::vector<UIAnimation*> GetAnimationsById(engine::SceneObject* sceneObject,
                                                       const std::string& animationId);
    static void DestroyAllAnimations(engine::SceneObject* sceneObject);

    // Factories: find the live animation of that type on the object or add one, set the
    // range and duration, mark it to remove itself at the end, and return it unplayed (the
    // caller sets further fields and calls Play()). The forms without a start value read it
    // from the target when played. A component taken again keeps its style, curve, loop type,
    // delay, startOnFirstFrame, id and OnAnimationFinished. Null (with an error line) for a
    // null target.
    static UIAnimation* PositionX(engine::UIRect* rectT, float to, float duration);
    static UIAnimation* PositionX(engine::UIRect* rectT, float from, float to, float duration);
    static UIAnimation* PositionY(engine::UIRect* rectT, float to, float duration);
    static UIAnimation* PositionY(engine::UIRect* rectT, float from, float to, float duration);
    static UIAnimation* ScaleX(engine::UIRect* rectT, float to, float duration);
    static UIAnimation* ScaleX(engine::UIRect* rectT, float from, float to, float duration);
    static UIAnimation* ScaleY(engine::UIRect* rectT, float to, float duration);
    static UIAnimation* ScaleY(engine::UIRect* rectT, float from, float to, float duration);
    // Degrees.
    static UIAnimation* RotationZ(engine::UIRect* rectT, float to, float duration);
    static UIAnimation* RotationZ(engine::UIRect* rectT, float from, float to, float duration);
    static UIAnimation* Width(engine::UIRect* rectT, float to, float duration);
    static UIAnimation* Width(engine::UIRect* rectT, float from, float to, float duration);
    static UIAnimation* Height(engine::UIRect* rectT, float to, float duration);
    static UIAnimation* Height(engine::UIRect* rectT, float from, float to, float duration);
    // The object's fade group; one is added (not blocking input) when there is none and
    // removed again when the code-made animation ends.
    static UIAnimation* Alpha(engine::SceneObject* sceneObject, float to, float duration);
    static UIAnimation* Alpha(engine::SceneObject* sceneObject, float from, float to, float duration);
    static UIAnimation* Color(engine::Graphic* graphic, engine::Color to, float duration);
    static UIAnimation* Color(engine::Graphic* graphic, engine::Color from, engine::Color to, float duration);

    // Fades the label out over half the duration, sets the text, and fades it back in over
    // the other half, keeping its colour channels.
    static void SwapText(engine::Text* uiText, const std::string& text, float duration);

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Start() override;
    void Update() override;

private:
    static UIAnimation* GetUIAnimation(engine::SceneObject* sceneObject, Type animationType);
    static UIAnimation* CreateUIAnimation(engine::SceneObject* sceneObject, Type animationType,
                                          float duration, bool useCurrentFrom);
    static UIAnimation* CreateAnimation(Type animationType, engine::SceneObject* sceneObject,
                                        bool useCurrentFrom, float from, float to, float duration);
    static UIAnimation* CreateColorAnimation(engine::SceneObject* sceneObject, bool useCurrentFrom,
                                             engine::Color from, engine::Color to, float duration);

    void Init();
    bool Check() const;
    void ReadCurrentFrom();
    engine::Routine DelayedStart(float delay);
    void UpdateAnimation(float time);
    float GetLerpT(float time) const;
    float GetValue(float t) const;
    engine::Color GetColorValue(float t) const;
    void SetValue(float t);
    void DestroyAnimation();

    float fromValue = 0;
    float toValue = 0;
    engine::Color fromColor = engine::Color::White();
    engine::Color toColor = engine::Color::White();
    // This run's length: `duration`, shortened with reduced motion on.
    float runDuration = 0;
    bool isPlaying = false;
    bool destroyOnFinish = false;
    bool isDestroyed = false;
    engine::Ref<engine::UIRect> rectT;
    engine::Ref<engine::Graphic> graphic;
    engine::Ref<engine::FadeGroup> fadeGroup;
    bool fadeGroupAdded = false;
};

// The names the UI animation's enums are authored with.
const char* ToString(UIAnimation::Type type);

}  // namespace Pellmoor
