#pragma once

#include <functional>
#include <memory>

#include "engine/core/Routine.h"
#include "framework/Singleton.h"

namespace engine {
class AsyncSceneLoad;
}

namespace Pellmoor {

// Switches the application's scenes by build index. The asynchronous load shows a smoothed
// progress for a loading bar instead of the engine's raw one: the shown value rises in 25
// steps of 0.04, each lasting 1/25 of an estimated load time that adapts to how fast the real
// load goes (0.2 to 3 s), and the new scene is activated once the bar is full, the real load
// is ready and the activation delay has passed. The launch scene loads the main scene with it.
// Survives scene loads, so the same loader serves every load.
class SceneLoader : public MonoSingleton<SceneLoader> {
public:
    // The shown progress, 0..1.
    using ProgressCallback = std::function<void(float)>;
    using CompleteCallback = std::function<void()>;

    // Replaces the loaded scenes with that one at the end of this frame (the caller's own
    // scene may be among those replaced, so it is not torn down under it), or once a load
    // asked for earlier is done.
    void LoadScene(int scene);
    // The active scene again.
    void ReloadScene();
    // Either callback may be empty. `delay` is the time in seconds between the complete
    // callback and the activation.
    void LoadAsync(int scene, float delay, CompleteCallback completeCallBack);
    void LoadAsync(int scene, float delay, ProgressCallback progresUpdate, CompleteCallback completeCallBack);

    float LoadProgress() const { return loadProgress; }
    bool Loading() const { return loading; }
    // The engine's operation of the last asynchronous load (empty before the first).
    const std::shared_ptr<engine::AsyncSceneLoad>& AsyncLoad() const { return asyncLoad; }

protected:
    // Deactivated or destroyed mid-load, the loader lets the load activate anyway.
    void OnDisable() override;
    void OnDestroy() override;

private:
    void ReleasePendingLoad();
    engine::Routine AsyncLoadScene(int scene, ProgressCallback progresUpdate,
                                   CompleteCallback completeCallBack, float activationDelay);

    float loadProgress = 0;
    bool loading = false;
    // Tested before activation; nothing closes it today, it is the place for a gate.
    bool canActivateScene = true;
    std::shared_ptr<engine::AsyncSceneLoad> asyncLoad;
};

}  // namespace Pellmoor
