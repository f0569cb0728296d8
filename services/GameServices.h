#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "services/Service.h"

namespace services {

// The game's names for its two leaderboards; each client maps them to its own identifiers.
inline constexpr const char* kBestScoreLeaderboard = "best_score";
inline constexpr const char* kStageLeaderboard = "stage";

// The game-services client as the game uses it: sign-in, the player's score on a named
// leaderboard, score submissions and the leaderboards view.
//
// Callbacks are delivered on the main thread in a later frame, never inside the call that
// passed them. A sign-in always answers; a score reading answers only when it succeeds (a
// reading that fails, or is made while signed out, never answers).
class GameServices : public Service {
public:
    using SignInCallback = std::function<void(bool success)>;
    using ScoreCallback = std::function<void(std::int64_t score)>;

    // Every request is answered, also when several are made before the first answer.
    virtual void SignIn(SignInCallback onDone) = 0;
    virtual bool IsSignedIn() const = 0;
    // The player's score on the leaderboard; 0 when the player has none there yet.
    virtual void ReadScore(const std::string& leaderboard, ScoreCallback onScore) = 0;
    // No answer; a leaderboard keeps the player's highest score.
    virtual void SubmitScore(const std::string& leaderboard, std::int64_t score) = 0;
    virtual void ShowLeaderboards() = 0;
};

}  // namespace services
