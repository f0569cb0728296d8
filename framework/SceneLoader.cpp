#include "framework/SceneLoader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/content/SceneLoading.h"

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(SceneLoader);

namespace {

// The shortest text that reads back as the same float ("0.2666667" style, no exponent for
// the seconds a load takes).
std::string FloatText(float value) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

}  // namespace

void SceneLoader::LoadScene(int scene) {
    // Built whole and activated at the end of the frame, as a deferred destruction would be.
    auto load = engine::Engine::Current().LoadSceneAsync(scene);
    load->frameBudgetSeconds = std::numeric_limits<float>::infinity();
}

void SceneLoader::ReloadScene() {
    engine::Scene* active = engine::Engine::Current().ActiveScene();
    if (!active) {
        engine::Log::Error("[SceneLoader] There is no active scene to reload");
        return;
    }
    LoadScene(active->BuildIndex());
}

void SceneLoader::LoadAsync(int scene, float delay, CompleteCallback completeCallBack) {
    LoadAsync(scene, delay, ProgressCallback{}, std::move(completeCallBack));
}

void SceneLoader::LoadAsync(int scene, float delay, ProgressCallback progresUpdate,
                            CompleteCallback completeCallBack) {
    StartRoutine(AsyncLoadScene(scene, std::move(progresUpdate), std::move(completeCallBack), delay));
}

engine::Routine SceneLoader::AsyncLoadScene(int scene, ProgressCallback progresUpdate,
                                            CompleteCallback completeCallBack, float activationDelay) {
    loading = true;
    float apprLoadTime = 0.25f;
    const float apprLoadTimeMin = 0.2f;
    const float apprLoadTimeMax = 3.0f;
    const float steps = 25;
    const float iStep = 0.04f;
    float loadTime = 0;
    loadProgress = 0;
    asyncLoad = engine::Engine::Current().LoadSceneAsync(scene);
    asyncLoad->allowSceneActivation = false;
    // The operation is held here too: a later load replaces `asyncLoad`, not this one.
    std::shared_ptr<engine::AsyncSceneLoad> load = asyncLoad;
    double lastTime = engine::Time().time;

    while (!(loadProgress >= 0.99f && load->Progress() >= 0.9f)) {
        if (load->Failed()) {
            // The engine has logged why; the current scene stays and the bar stops.
            engine::Log::Error("[SceneLoader] The scene with build index " + std::to_string(scene) +
                               " could not be loaded");
            loading = false;
            co_return;
        }
        loadTime += static_cast<float>(engine::Time().time - lastTime);
        lastTime = engine::Time().time;
        loadProgress = std::clamp(loadProgress + iStep, 0.0f, 1.0f);
        if (loadTime >= apprLoadTime * 0.5f) {
            const float real = load->Progress();
            if (real < 0.5f)
                apprLoadTime = std::min(apprLoadTimeMax, apprLoadTime * 1.1f);
            else if (real > 0.5f)
                apprLoadTime = std::max(apprLoadTimeMin, apprLoadTime / 1.1f);
        }
        if (progresUpdate)
            progresUpdate(loadProgress);
        co_await engine::Seconds{apprLoadTime / steps};
    }

    co_await engine::Until{[this] { return canActivateScene; }};
    if (completeCallBack)
        completeCallBack();
    co_await engine::Seconds{activationDelay};
    engine::Log::Info("------------->SceneActivation -  Load time: " + FloatText(loadTime));
    load->allowSceneActivation = true;
    loading = false;
}

void SceneLoader::ReleasePendingLoad() {
    // The routine stops with this component: a load left suspended would never finish, so
    // it activates on its own.
    if (loading && asyncLoad && !asyncLoad->allowSceneActivation)
        asyncLoad->allowSceneActivation = true;
    loading = false;
}

void SceneLoader::OnDisable() {
    ReleasePendingLoad();
}

void SceneLoader::OnDestroy() {
    ReleasePendingLoad();
}

}  // namespace Pellmoor
