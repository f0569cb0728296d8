#include "app/designer/StageStart.h"

#include <algorithm>

#include "engine/store/SettingsStore.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelRecords.h"
#include "screens/ShowForPicture.h"

namespace Corvane {

void SeedStage(engine::SettingsStore& store, int stage) {
    const int before = std::max(stage, 1) - 1;
    store.Atomically([&] {
        store.SetInt(GameManager::kActiveLevelKey, before + 1);
        store.SetInt(GameManager::kBossLevelKey, before / 5);
        store.SetInt(GameManager::kTrunkLevelKey, before - before / 5);
    });
}

int StageOfLevel(const LevelData& levels, const std::string& name, std::string& error) {
    // Ordinary level i is met after i ordinary stages and the bosses among them.
    for (std::size_t i = 0; i < levels.Levels().size(); ++i)
        if (levels.Levels()[i].Name() == name)
            return static_cast<int>(i + i / 4 + 1);
    for (std::size_t i = 0; i < levels.BossLevels().size(); ++i)
        if (levels.BossLevels()[i].Name() == name)
            return static_cast<int>(5 * (i + 1));
    error = "no level named \"" + name + "\"; the catalogue has:";
    for (const Level& level : levels.Levels())
        error += " \"" + level.Name() + "\"";
    error += "; bosses:";
    for (const Level& level : levels.BossLevels())
        error += " \"" + level.Name() + "\"";
    return 0;
}

void StartPlayOnceReady() {
    // The same wait for the main scene and its managers as a picture of the game screen.
    ShowForPicture("game");
}

}  // namespace Corvane
