#pragma once

namespace engine {
class Engine;
class InputSystem;
class Renderer;
struct RendererOptions;
}  // namespace engine

namespace Corvane {

struct ReplayFile;

// What a replayed session is built from, shared by the replay and by tests that record one:
// the game's engine systems in the game's order, then the recorded start (seed, clock, the
// progress on a store in memory, the local services with the recorded settings, the launch
// scene and a designer's stage).
struct SessionSystems {
    engine::Renderer* renderer = nullptr;
    engine::InputSystem* input = nullptr;
};
SessionSystems AddGameSystems(engine::Engine& engine, const engine::RendererOptions& renderOptions);
// The seed, the clock, the progress and the services; then, after whatever must see the
// services first (a recorder), the launch scene and the stage. False (logged) when the launch
// scene could not be loaded.
void PrepareSession(engine::Engine& engine, const ReplayFile& start);
bool LaunchSession(engine::Engine& engine, const ReplayFile& start);
inline bool StartSession(engine::Engine& engine, const ReplayFile& start) {
    PrepareSession(engine, start);
    return LaunchSession(engine, start);
}

}  // namespace Corvane
