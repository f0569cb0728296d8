/*
 * Runs a routine on a scene object created for it, in the given scene, else the active one, else
 * the persistent one.
 */
#include "framework/RoutineRunner.h"

#include "engine/core/Engine.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(RoutineRunner);

RoutineRunner* RoutineRunner::Start(engine::Routine routine, engine::Scene* scene) {
    if (!routine.Valid())
        return nullptr;
    engine::Engine& engine = engine::Engine::Current();
    if (!scene)
        scene = engine.ActiveScene();
    if (!scene)
        scene = &engine.PersistentScene();
    auto* runner = scene->CreateObject("routine")->AddComponent<RoutineRunner>();
    runner->StartRoutine(runner->Run(std::move(routine)));
    return runner;
}

engine::Routine RoutineRunner::Run(engine::Routine routine) {
    // The object is destroyed only after this wait, since destroying it earlier would end the
    // routine it hosts.
    co_await std::move(routine);
    engine::Destroy(GetSceneObject());
}

}  // namespace Pellmoor
