#pragma once

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace engine {
class Slider;
class Text;
}  // namespace engine

namespace Corvane {

// The loading screen's driver: fills the bar to about 0.3 while the advertising service and
// the sign-in start, waits for both answers (or for the time-out, so a service that never
// answers cannot hold the game), writes the sign-in status into the loading text and has the
// scene loader load the main scene, the bar following the loader's progress above 0.3.
class AppLauncher : public engine::Component {
public:
    // The loading bar, 0 to 1.
    engine::Ref<engine::Slider> _progressBar;
    // The loading text; replaced by the sign-in status before the main scene loads.
    engine::Ref<engine::Text> _textloading;
    // That status line, "{}" for the status number (authored, for translations).
    std::string loginStatusFormat = "Login Status: {}";
    // Seconds of waiting for the services, after the first fill, before loading anyway.
    float servicesTimeout = 5;

    void AnimateProgressBar();
    // Moves the bar from `startValue` towards `endValue` over `duration` seconds, one step a
    // frame, then calls `callback` (may be empty).
    engine::Routine LerpValue(float startValue, float endValue, float duration,
                              std::function<void()> callback);
    engine::Routine LaunchScene();
    // The loader's shown progress; only values above the first fill move the bar.
    void OnLoadProgress(float v);

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Start() override;

private:
    void SetBar(float value);
};

}  // namespace Corvane
