#pragma once

#include <cstdint>
#include <string>

#include "framework/Singleton.h"

namespace Corvane {

// Keeps the player's last known values on the two leaderboards (best score, stage) and
// submits a better best score or a higher stage whenever the application is paused; those
// values are the floor, raised at each submission, so a pause with nothing new submits
// nothing. Also offers the leaderboards view to the home screen's button. Survives scene loads.
class GameServiceManager : public Pellmoor::MonoSingleton<GameServiceManager> {
public:
    // The player's score on the best-score leaderboard as last read or submitted; 0 until then.
    std::int64_t LastHighScore() const { return lastHighScore; }
    // The player's value on the stage leaderboard as last read or submitted; 0 until then.
    std::int64_t LastLevel() const { return lastLevel; }
    // 1 = signed in, 0 = not signed in or sign-in failed.
    int LoginStatus() const { return loginStatus; }

    // Reads both leaderboards into the floors; the answers may come in either order, or never.
    void LoadScore();
    // No completion callback.
    void SubmitScore(std::int64_t score, const std::string& leaderboardName);
    // The game-services client's leaderboards view (the home screen's leaderboard button).
    void ShowLeaderboardUI();

    void OnApplicationPause(bool paused) override;

protected:
    void Start() override;

private:
    std::int64_t lastHighScore = 0;
    std::int64_t lastLevel = 0;
    int loginStatus = 0;
};

}  // namespace Corvane
