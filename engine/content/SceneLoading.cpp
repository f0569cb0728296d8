#include "engine/content/SceneLoading.h"

#include <algorithm>
#include <chrono>

#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
// Objects built between two looks at the clock: small, so a slice overruns its budget by
// little, and large enough that reading the clock costs nothing.
constexpr int kObjectsPerStep = 8;
}  // namespace

float AsyncSceneLoad::Progress() const {
    if (done)
        return failed ? 0.0f : 1.0f;
    if (!build)
        return 0.0f;
    return 0.9f * build->Progress();
}

// ---- the engine's scene building: the content side of engine/core/Engine.h -----------------

std::shared_ptr<AsyncSceneLoad> Engine::LoadSceneAsync(int buildIndex) {
    if (!sceneLoading) {
        auto loading = std::make_shared<SceneLoading>(*this);
        sceneLoadingSlice = [raw = loading.get()] { return raw->EndOfFrame(); };
        sceneLoading = std::move(loading);
    }
    return sceneLoading->Start(buildIndex);
}

Scene* Engine::LoadScene(int buildIndex) {
    ContentErrors errors;
    std::string file = ContentLoader::SceneFileOf(buildIndex, errors);
    if (file.empty()) return nullptr;
    ContentLoader::SceneBuild build(file);
    while (!build.Advance(1 << 20)) {
    }
    if (build.Failed()) return nullptr;
    while (!scenes.empty()) UnloadScene(scenes.back().get());
    Scene& scene = CreateScene(build.SceneName(), buildIndex);
    active = &scene;
    build.Finish(scene);
    return &scene;
}

SceneObject* Engine::Instantiate(const Template& original, Transform* parent) {
    if (!original.Root()) return nullptr;
    return Instantiate(*original.Root(), parent);
}

SceneObject* Engine::Instantiate(const Template& original, Vec3 position, Vec3 eulerDegrees, Transform* parent) {
    if (!original.Root()) return nullptr;
    return Instantiate(*original.Root(), position, eulerDegrees, parent);
}


// ---- asynchronous loads ----------------------------------------------------------------------

SceneLoading::~SceneLoading() {
    // A caller may keep its operation: the half-built objects go now, with the engine.
    for (auto& load : queue)
        load->build.reset();
}

std::shared_ptr<AsyncSceneLoad> SceneLoading::Start(int buildIndex) {
    auto load = std::make_shared<AsyncSceneLoad>(buildIndex);
    ContentErrors errors;  // logged as they are added
    std::string file = ContentLoader::SceneFileOf(buildIndex, errors);
    if (file.empty()) {
        load->done = load->failed = true;
        return load;
    }
    load->build = std::make_unique<ContentLoader::SceneBuild>(std::move(file));
    queue.push_back(load);
    return load;
}

bool SceneLoading::EndOfFrame() {
    if (queue.empty())
        return false;
    std::shared_ptr<AsyncSceneLoad> load = queue.front();
    if (!load->built)
        BuildSlice(*load);
    bool activated = false;
    if (load->built && !load->failed && load->allowSceneActivation) {
        Activate(*load);
        activated = true;
    }
    if (load->done)
        queue.erase(queue.begin());
    return activated;
}

void SceneLoading::BuildSlice(AsyncSceneLoad& load) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const std::chrono::duration<double> budget(std::max(0.0f, load.frameBudgetSeconds));
    if (load.maxObjectsPerFrame > 0) {
        load.built = load.build->Advance(load.maxObjectsPerFrame);
    } else {
        do {
            load.built = load.build->Advance(kObjectsPerStep);
        } while (!load.built && Clock::now() - start < budget);
    }
    load.buildSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    ++load.buildFrames;
    if (load.built && load.build->Failed()) {
        // The file's errors are already logged with its name; the loaded scenes stay.
        Log::Error("scene with build index " + std::to_string(load.buildIndex) + " could not be loaded");
        load.build.reset();
        load.done = load.failed = true;
    }
}

void SceneLoading::Activate(AsyncSceneLoad& load) {
    // Single mode, as Engine::LoadScene: every scene but the persistent one goes first.
    for (Scene* scene : engine.LoadedScenes())
        if (scene != &engine.PersistentScene())
            engine.UnloadScene(scene);
    Scene& scene = engine.CreateScene(load.build->SceneName(), load.buildIndex);
    engine.SetActiveScene(&scene);
    load.build->Finish(scene);
    load.build.reset();
    load.done = true;
}

}  // namespace engine
