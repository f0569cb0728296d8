/*
 * Runs the launch as a chain of two routines. Start zeroes the bar and begins a timed fill, whose
 * callback starts the wait for the services. That wait ends on an answer or at a deadline, and
 * both ways lead to the main scene. From then on the bar is moved by the scene loader's progress
 * callback, so the fill and the loader never drive it at once.
 */
#include "app/LaunchScene.h"

#include <algorithm>
#include <string>

#include "app/AppIntegration.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/content/SceneLoading.h"
#include "engine/ui/UISlider.h"
#include "engine/ui/UIText.h"
#include "framework/SceneLoader.h"
#include "screens/LabelFormat.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(AppLauncher);

namespace {

constexpr int kMainSceneBuildIndex = 1;
// Both the end of the timed fill and the threshold in OnLoadProgress; keeping them one value stops
// the bar from jumping back when loading begins.
constexpr float kFirstFill = 0.3f;

// A sign-in status of 0 does not count as an answer, so the launch then goes on only at the
// deadline, even with advertising ready.
bool ServicesAnswered(const AppIntegration* app) {
    return app && app->GameServiceLoginStatus() > 0 && app->AdsInitialized();
}

}  // namespace

void AppLauncher::VisitFields(engine::FieldVisitor& v) {
    v.Field("_progressBar", _progressBar);
    v.Field("_textloading", _textloading);
    v.Field("loginStatusFormat", loginStatusFormat);
    v.Field("servicesTimeout", servicesTimeout, engine::Range(0, 600));
}

void AppLauncher::Start() {
    if (!_progressBar)
        engine::Log::Error("AppLauncher: '_progressBar' is not set; the launch goes on without a bar");
    if (!_textloading)
        engine::Log::Error("AppLauncher: '_textloading' is not set; the launch goes on without a text");
    SetBar(0);
    AnimateProgressBar();
}

void AppLauncher::SetBar(float value) {
    if (engine::Slider* bar = _progressBar.Get())
        bar->SetValue(value);
}

void AppLauncher::AnimateProgressBar() {
    StartRoutine(LerpValue(0, kFirstFill, 0.5f, [this] { StartRoutine(LaunchScene()); }));
}

engine::Routine AppLauncher::LerpValue(float startValue, float endValue, float duration,
                                       std::function<void()> callback) {
    float elapsed = 0;
    for (;;) {
        // Tested before drawing, so a duration of 0 calls back at once and never reaches the
        // division below. `endValue` itself is not drawn: at 60 frames a second, a 0.5 s fill to
        // 0.3 stops near 0.29.
        if (elapsed >= duration) {
            if (callback)
                callback();
            co_return;
        }
        // The value comes from the time before this frame's, so the first frame shows
        // exactly `startValue`.
        const float t = std::clamp(elapsed / duration, 0.0f, 1.0f);
        elapsed += engine::Time().deltaTime;
        SetBar(startValue + t * (endValue - startValue));
        co_await engine::NextFrame{};
    }
}

engine::Routine AppLauncher::LaunchScene() {
    if (!AppIntegration::Instance())
        engine::Log::Error(
            "AppLauncher: there is no AppIntegration in the scene; loading without the services");
    const double deadline = engine::Time().time + servicesTimeout;
    // The instance is looked up again at each check, so no pointer is held across the wait.
    // Without an AppIntegration the whole time-out passes; a time-out of 0 is met at the first
    // check.
    co_await engine::Until{[deadline] {
        return ServicesAnswered(AppIntegration::Instance()) || engine::Time().time >= deadline;
    }};

    const AppIntegration* app = AppIntegration::Instance();
    const int status = app ? app->GameServiceLoginStatus() : 0;
    if (!ServicesAnswered(app))
        engine::Log::Warning("AppLauncher: the online services did not answer within " +
                             std::to_string(static_cast<int>(servicesTimeout)) + " s (advertising " +
                             (app && app->AdsInitialized() ? "ready" : "not ready") + ", sign-in status " +
                             std::to_string(status) + "); loading the game without them");
    if (engine::Text* text = _textloading.Get())
        text->SetText(FormatLabel(loginStatusFormat, status));

    // Progress can be reported after this component is gone; the reference then tests false and
    // the report is dropped.
    engine::Ref<AppLauncher> self(this);
    if (Pellmoor::SceneLoader* loader = Pellmoor::SceneLoader::Instance()) {
        loader->LoadAsync(
            kMainSceneBuildIndex, 1.0f,
            [self](float v) {
                if (self)
                    self->OnLoadProgress(v);
            },
            Pellmoor::SceneLoader::CompleteCallback{});
    } else {
        engine::Log::Error(
            "AppLauncher: there is no SceneLoader in the scene; loading the main scene at once");
        engine::Engine::Current().LoadSceneAsync(kMainSceneBuildIndex);
    }
}

void AppLauncher::OnLoadProgress(float v) {
    // With the fill at 0.3, a report of 0.2 is ignored and one of 0.45 moves the bar.
    if (v > kFirstFill)
        SetBar(v);
}

}  // namespace Corvane
