#pragma once

#include <memory>
#include <vector>

#include "engine/content/ContentLoader.h"

namespace engine {

class Engine;

// One asynchronous scene load, as returned by Engine::LoadSceneAsync. The scene file is read
// and its objects are built at the end of each frame, a slice of frame time at a time, while
// the game goes on drawing (a loading bar); once everything is built the new scene replaces
// the loaded ones (single mode) as soon as activation is allowed. Loads run one after the
// other in the order they were asked for; one that waits for activation holds back the rest.
//
// Objects are built on the main thread only, by the engine's frame, so nothing here locks.
class AsyncSceneLoad {
public:
    explicit AsyncSceneLoad(int buildIndex) : buildIndex(buildIndex) {}

    // While false the built scene waits, its progress held at 0.9. Set it before the end of
    // the frame that asked for the load to make the load wait from the start.
    bool allowSceneActivation = true;
    // Seconds of each frame spent building (the first slice reads and parses the file).
    float frameBudgetSeconds = 0.004f;
    // At most this many objects per frame; 0 leaves only the time budget (tests use it to
    // make a slow load).
    int maxObjectsPerFrame = 0;

    int BuildIndex() const { return buildIndex; }
    // The real progress: 0 to 0.9 while the objects are built (by the share built), 0.9 once
    // the scene is ready and waits for activation, 1 when it is active.
    float Progress() const;
    // Activated, or failed.
    bool IsDone() const { return done; }
    // The build index is unknown or the file could not be read (logged with the file).
    bool Failed() const { return failed; }
    // Seconds of frame time spent building, over all slices.
    double BuildSeconds() const { return buildSeconds; }
    // Frames in which a slice ran.
    int BuildFrames() const { return buildFrames; }

private:
    friend class SceneLoading;
    int buildIndex;
    std::unique_ptr<ContentLoader::SceneBuild> build;
    bool built = false;
    bool done = false;
    bool failed = false;
    double buildSeconds = 0;
    int buildFrames = 0;
};

// The engine's queue of asynchronous loads, worked at the end of every frame. Owned by the
// engine; game code goes through Engine::LoadSceneAsync.
class SceneLoading {
public:
    explicit SceneLoading(Engine& engine) : engine(engine) {}
    ~SceneLoading();

    std::shared_ptr<AsyncSceneLoad> Start(int buildIndex);
    // One slice of the current load, and its activation when allowed; true when a scene was
    // activated (its objects may have asked to be destroyed on creation).
    bool EndOfFrame();
    bool Busy() const { return !queue.empty(); }

private:
    // False when the load failed before anything was built.
    bool Begin(AsyncSceneLoad& load);
    void BuildSlice(AsyncSceneLoad& load);
    void Activate(AsyncSceneLoad& load);

    Engine& engine;
    std::vector<std::shared_ptr<AsyncSceneLoad>> queue;
};

}  // namespace engine
