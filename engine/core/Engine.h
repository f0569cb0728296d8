#pragma once

// The engine's core: objects, components, transforms, scenes, fields, routines and the frame.

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace engine {

class Assets;
class AsyncSceneLoad;
class SceneLoading;
class SettingsStore;
class Template;

// A part of the engine that runs at fixed points of the frame (physics, input, tweens,
// rendering). Added to the engine by the application or by a test.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void FixedStep(float /*dt*/) {}
    virtual void Input() {}
    virtual void AfterRoutines(float /*dt*/) {}
    virtual void Render() {}
    virtual void EndOfFrame() {}
    // The application went to the background (minimised, hidden, out of focus) or came back.
    virtual void ApplicationPause(bool /*paused*/) {}
};

// Game time and frame time, read by components.
struct FrameTime {
    double time = 0;          // seconds of game time since start
    float deltaTime = 0;      // seconds of the current frame
    float fixedDeltaTime = 1.0f / 60.0f;
    long long frameCount = 0;
    double realtimeSinceStartup = 0;
};

// The runtime: scenes, the frame loop and its hook order, deferred destruction, frame routines
// and scheduled calls. One engine is current at a time (the game's, or a test's).
//
// Frame order: input → Start and Update → Start of what the updates made → fixed physics steps
// and their contacts → routines and scheduled calls → tweens → LateUpdate → rendering (only
// when something visible changed) → end-of-frame routines → deferred destruction → a slice of
// an asynchronous scene load.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static bool HasCurrent();

    // Runs one frame of `deltaSeconds` (the real clock in the game, fixed steps in tests).
    void Step(float deltaSeconds);
    const FrameTime& Time() const { return time; }
    // Physics steps per frame are capped so a stall never snowballs.
    int maxFixedStepsPerFrame = 5;

    // Scenes.
    Scene& CreateScene(const std::string& name, int buildIndex = -1);
    Scene& PersistentScene() { return *persistent; }
    Scene* ActiveScene() const { return active; }
    void SetActiveScene(Scene* scene) { active = scene; }
    std::vector<Scene*> LoadedScenes() const;
    // Destroys every object of the scene now and removes it.
    void UnloadScene(Scene* scene);
    // Unloads every scene but the persistent one, then builds the scene of that build index.
    // Scene building, templates, assets and settings live in the subsystems above this one
    // (engine/content, engine/store), which define these members.
    Scene* LoadScene(int buildIndex);
    // Builds that scene over the next frames and then activates it as LoadScene would
    // (engine/content/SceneLoading.h).
    std::shared_ptr<AsyncSceneLoad> LoadSceneAsync(int buildIndex);
    // Moves the object's root to the persistent scene.
    void DontDestroyOnLoad(SceneObject* object);

    // The first active object in the loaded scenes that has a T, in scene and creation order.
    template <class T>
    T* FindFirstObjectOfType() const {
        for (Scene* scene : LoadedScenes())
            for (const auto& object : scene->Objects())
                if (object->ActiveInHierarchy() && !object->IsDestroying())
                    if (T* t = object->GetComponent<T>()) return t;
        return nullptr;
    }

    // Marks an object or component for destruction at the end of the frame.
    void Destroy(Object* object);
    // Destroys now; for the engine's own use and tests.
    void DestroyImmediate(Object* object);

    // A deep copy of the tree under `original`, references inside the tree remapped to the
    // copy. With a parent the copy keeps its local placement under it.
    SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr);
    SceneObject* Instantiate(const SceneObject& original, Vec3 position, Vec3 eulerDegrees,
                             Transform* parent = nullptr);
    SceneObject* Instantiate(const Template& original, Transform* parent = nullptr);
    SceneObject* Instantiate(const Template& original, Vec3 position, Vec3 eulerDegrees,
                             Transform* parent = nullptr);

    // Tells every live component that the application was paused or resumed.
    void SendApplicationPause(bool paused);
    // The window needs its picture again although nothing in the game changed (exposed,
    // restored, resized, moved to another display): the next frame is drawn whole.
    void RequestRedraw() { redrawRequested = true; }
    // Whether a redraw was asked for since the last call.
    bool TakeRedrawRequest() { return std::exchange(redrawRequested, false); }

    template <class T, class... Args>
    T* AddSystem(Args&&... args) {
        auto system = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = system.get();
        systems.push_back(std::move(system));
        systemsByType[typeid(T)] = raw;
        return raw;
    }
    template <class T>
    T* GetSystem() const {
        auto it = systemsByType.find(typeid(T));
        return it == systemsByType.end() ? nullptr : static_cast<T*>(it->second);
    }

    // Made on first use (engine/content/Assets.cpp).
    Assets& GetAssets();
    // Puts another set of assets in place and hands back the one it replaces (a live reload
    // loads into a fresh set and keeps the old one until the new one has passed the check).
    std::shared_ptr<Assets> SwapAssets(std::shared_ptr<Assets> next);
    // The player's stored settings; in memory until the application opens its file. Made on
    // first use (engine/store/SettingsStore.cpp).
    SettingsStore& Settings();

    // Counts for tests and the soak.
    std::size_t LiveRoutineCount() const { return routines.size(); }
    std::size_t ObjectCount() const;

private:
    // Saves what waits and folds the store's log at the pause (engine/store/SettingsStore.cpp).
    void PauseSettings();
    friend class Component;
    friend class SceneObject;
    friend class Transform;

    struct RoutineEntry {
        Ref<Component> owner;
        Component* ownerRaw;
        Routine::Handle handle;
        std::shared_ptr<RoutineState> state;
    };
    struct InvokeEntry {
        Ref<Component> owner;
        Component* ownerRaw;
        std::string name;
        double dueAt;
        long long sinceFrame;
        std::function<void()> call;
        bool cancelled = false;
    };

    RoutineHandle StartRoutine(Component* owner, Routine routine);
    void StopRoutinesOf(Component* owner);
    // A copy of the tree in the scene it will live in, not yet awake.
    SceneObject* AdoptCopy(const SceneObject& original, Transform* parent);
    // Moves an object and its descendants to another scene (a child lives in its parent's scene).
    void MoveTree(SceneObject* root, Scene* to);
    // Resumes the innermost routine of a chain when its wait is over; false when finished.
    bool TickRoutine(Routine::Handle top, RoutineState& state, bool endOfFrame);
    void RunRoutines(bool endOfFrame);
    void RunInvokes();
    void RunStarts();
    void RunUpdates(bool late);
    void FlushDestroyed();
    void DestroyNow(Object* object);
    void DestroyObjectTree(SceneObject* object);
    void DestroyComponent(Component* component);
    void Register(Component* component);
    void QueueStart(Component* component);

    std::unique_ptr<Scene> persistentStorage;
    Scene* persistent = nullptr;
    std::vector<std::unique_ptr<Scene>> scenes;
    Scene* active = nullptr;

    FrameTime time;
    double fixedAccumulator = 0;
    std::vector<Component*> behaviours;  // every awake component; null where destroyed
    std::size_t destroyedBehaviours = 0;
    std::vector<Component*> pendingStart;
    std::vector<Object*> destroyQueue;
    std::vector<RoutineEntry> routines;
    std::vector<InvokeEntry> invokes;
    std::vector<std::unique_ptr<EngineSystem>> systems;
    std::unordered_map<std::type_index, EngineSystem*> systemsByType;
    // Shared pointers, so this file can own them without knowing their types.
    std::shared_ptr<Assets> assets;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<SceneLoading> sceneLoading;  // made by the first LoadSceneAsync
    std::function<bool()> sceneLoadingSlice;     // its slice at the end of every frame
    bool inFrame = false;
    bool redrawRequested = false;
};

// Shorthands for the current engine.
inline void Destroy(Object* object) { Engine::Current().Destroy(object); }
template <class T>
inline void Destroy(const Ref<T>& ref) {
    if (T* t = ref.Get()) Engine::Current().Destroy(t);
}
inline const FrameTime& Time() { return Engine::Current().Time(); }
inline SettingsStore& Settings() { return Engine::Current().Settings(); }

}  // namespace engine
