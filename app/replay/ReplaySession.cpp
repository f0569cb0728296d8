/*
 * Builds a session's engine systems and brings them to the recorded start in three steps, called
 * in this order: add the systems, prepare the state, launch the scene. Preparing sets the random
 * seed, the clock and the store before it installs the services and before the first scene loads,
 * so that both begin from recorded values.
 */
#include "app/replay/ReplaySession.h"

#include <cstdlib>

#include "app/designer/StageStart.h"
#include "app/replay/ReplayFile.h"
#include "engine/audio/Audio.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Renderer.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UISystem.h"
#include "services/LocalServices.h"
#include "services/Services.h"
#include "services/ServicesConfig.h"

namespace Corvane {

SessionSystems AddGameSystems(engine::Engine& engine, const engine::RendererOptions& renderOptions) {
    SessionSystems systems;
    systems.renderer = engine.AddSystem<engine::Renderer>(renderOptions);
    systems.input = engine.AddSystem<engine::InputSystem>();
    engine.AddSystem<engine::Physics2D>();
    engine.AddSystem<engine::TweenSystem>();
    engine.AddSystem<engine::UISystem>();
    engine.AddSystem<engine::AudioSystem>();
    return systems;
}

void PrepareSession(engine::Engine& engine, const ReplayFile& start) {
    engine::Random::InitState(start.seed);
    engine::Clock::Set(start.clockStart);
    engine::SettingsStore& store = engine.Settings();
    // A store that is already open is kept, and the rows are written over what it holds.
    if (!store.IsOpen())
        store.OpenInMemory();
    store.Atomically([&] {
        for (const StoredRow& row : start.store) {
            // The type is a plain number in the recording. A row whose number matches no case is
            // skipped, and an Int row whose text does not begin with a number is stored as 0.
            switch (static_cast<engine::SettingsStore::ValueType>(row.type)) {
                case engine::SettingsStore::ValueType::Int:
                    store.SetInt(row.key, static_cast<int>(std::strtol(row.value.c_str(), nullptr, 10)));
                    break;
                case engine::SettingsStore::ValueType::Float:
                    store.SetFloat(row.key, std::strtof(row.value.c_str(), nullptr));
                    break;
                case engine::SettingsStore::ValueType::String:
                    store.SetString(row.key, row.value);
                    break;
            }
        }
    });
    // Comes after the rows, so that they cannot overwrite what SeedStage stores.
    if (start.stage > 0)
        SeedStage(store, start.stage);

    services::ServicesConfig config = services::ServicesConfig::Load();
    start.services.ApplyTo(config);
    services::InstallLocalServices(config);
    services::Services::AttachTo(engine);
}

bool LaunchSession(engine::Engine& engine, const ReplayFile& start) {
    if (!engine.LoadScene(0)) {
        engine::Log::Error("replay: the launch scene could not be loaded");
        return false;
    }
    // Only a start with a stage goes on to play by itself; otherwise the session stays with the
    // launch scene.
    if (start.stage > 0)
        StartPlayOnceReady();
    return true;
}

}  // namespace Corvane
