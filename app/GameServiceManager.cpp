#include "app/GameServiceManager.h"

#include <limits>

#include "engine/core/Registry.h"
#include "engine/store/SettingsStore.h"
#include "gameplay/GameManager.h"
#include "services/GameServices.h"
#include "services/Services.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(GameServiceManager);

namespace {

// The game manager's best score and stage. A pause during the loading screen comes before
// the main scene brings the game manager: the same stored values then, read with its keys.
std::int64_t BestScore() {
    if (const GameManager* manager = GameManager::Instance())
        return manager->HighScore();
    return engine::Settings().GetIntInRange(GameManager::kHighScoreKey, 0, 0, std::numeric_limits<int>::max());
}
std::int64_t Stage() {
    if (const GameManager* manager = GameManager::Instance())
        return manager->ActiveLevel();
    return engine::Settings().GetIntInRange(GameManager::kActiveLevelKey, 1, 1, GameManager::kMaxStage);
}

}  // namespace

void GameServiceManager::Start() {
    services::GameServices& games = services::Services::Games();
    if (games.IsSignedIn()) {
        // Signed in before start-up: the floors still come from the leaderboards.
        loginStatus = 1;
        LoadScore();
        return;
    }
    engine::Ref<GameServiceManager> self(this);
    games.SignIn([self](bool success) {
        if (!self)
            return;
        if (success) {
            self->LoadScore();
            self->loginStatus = 1;
        } else {
            self->loginStatus = 0;
        }
    });
}

void GameServiceManager::LoadScore() {
    engine::Ref<GameServiceManager> self(this);
    services::GameServices& games = services::Services::Games();
    games.ReadScore(services::kBestScoreLeaderboard, [self](std::int64_t score) {
        if (self)
            self->lastHighScore = score;
    });
    games.ReadScore(services::kStageLeaderboard, [self](std::int64_t score) {
        if (self)
            self->lastLevel = score;
    });
}

void GameServiceManager::SubmitScore(std::int64_t score, const std::string& leaderboardName) {
    services::Services::Games().SubmitScore(leaderboardName, score);
}

void GameServiceManager::ShowLeaderboardUI() {
    services::Services::Games().ShowLeaderboards();
}

void GameServiceManager::OnApplicationPause(bool paused) {
    if (!paused)
        return;
    // Submitted whether or not the player is signed in: the client deals with that.
    const std::int64_t h = BestScore();
    if (lastHighScore < h) {
        lastHighScore = h;
        SubmitScore(h, services::kBestScoreLeaderboard);
    }
    const std::int64_t s = Stage();
    if (lastLevel < s) {
        lastLevel = s;
        SubmitScore(s, services::kStageLeaderboard);
    }
}

}  // namespace Corvane
