#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "services/GameServices.h"

namespace services {

// A scripted game-services client for tests: the test decides the sign-in answer and when it
// comes, what readings answer, and reads back the requests (sign-ins, readings, submissions,
// views). Answers keep the client's contract: a later frame, never inside the call.
class FakeGameServices : public GameServices {
public:
    struct Submission {
        std::string leaderboard;
        std::int64_t score;
        bool operator==(const Submission&) const = default;
    };

    // ---- the script --------------------------------------------------------------------------
    // Whether the player is signed in now; a successful sign-in sets it.
    bool signedIn = false;
    // False: sign-ins wait until the test calls AnswerSignIn.
    bool signInAnswers = true;
    bool signInSucceeds = true;
    // False: readings never answer (a client that fails to read).
    bool readsAnswer = true;
    // What readings answer, by leaderboard (0 when absent); submissions raise them.
    std::map<std::string, std::int64_t> scores;
    float answerDelaySeconds = 0;

    // ---- what was asked ----------------------------------------------------------------------
    int signInRequests = 0;
    std::vector<std::string> reads;
    std::vector<Submission> submissions;
    int leaderboardViews = 0;
    // Submissions to one leaderboard, in order.
    std::vector<std::int64_t> SubmittedTo(const std::string& leaderboard) const;

    // Answers every sign-in still waiting.
    void AnswerSignIn(bool success);

    void SignIn(SignInCallback onDone) override;
    bool IsSignedIn() const override { return signedIn; }
    void ReadScore(const std::string& leaderboard, ScoreCallback onScore) override;
    void SubmitScore(const std::string& leaderboard, std::int64_t score) override;
    void ShowLeaderboards() override { ++leaderboardViews; }

private:
    std::vector<SignInCallback> waiting;
    std::shared_ptr<char> alive = std::make_shared<char>();
};

}  // namespace services
