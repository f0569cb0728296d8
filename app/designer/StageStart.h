#pragma once

#include <string>

namespace engine {
class SettingsStore;
}

namespace Corvane {

class LevelData;

// A designer's way into a stage: `--stage N` plays stage N with the level, target and
// obstacles that stage would get, `--level NAME` the stage that plays that level of the
// catalogue. Both run on a store in memory, so the player's progress is never touched.

// The stored counts of a player who has just reached stage `stage` (1 or more): stage N comes
// after N - 1 cleared stages, every fifth of them a boss.
void SeedStage(engine::SettingsStore& store, int stage);
// The first stage that plays the level named `name` (ordinary levels, then bosses); 0 with
// the reason, and the names there are, in `error`.
int StageOfLevel(const LevelData& levels, const std::string& name, std::string& error);
// Once the main scene runs, shows the game screen and starts the stored stage.
void StartPlayOnceReady();

}  // namespace Corvane
