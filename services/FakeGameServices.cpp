/*
 * Keeps a record of sign-ins, readings and submissions and answers them through the Services
 * queue. Sign-in callbacks gather in a waiting list that one answer empties, while score readings
 * are answered one by one from the score table that submissions raise.
 */
#include "services/FakeGameServices.h"

#include <algorithm>

#include "services/Services.h"

namespace services {

std::vector<std::int64_t> FakeGameServices::SubmittedTo(const std::string& leaderboard) const {
    std::vector<std::int64_t> out;
    for (const auto& s : submissions)
        if (s.leaderboard == leaderboard)
            out.push_back(s.score);
    return out;
}

void FakeGameServices::SignIn(SignInCallback onDone) {
    ++signInRequests;
    if (onDone)
        waiting.push_back(std::move(onDone));
    if (signInAnswers)
        AnswerSignIn(signInSucceeds);
}

void FakeGameServices::AnswerSignIn(bool success) {
    // Takes the whole list, so sign-ins made before the answer is delivered wait for the next one.
    auto answered = std::move(waiting);
    waiting.clear();
    Services::Post(
        [this, token = std::weak_ptr<char>(alive), answered = std::move(answered), success] {
            if (token.expired())
                return;
            // A failed answer leaves an earlier signed-in state as it was.
            if (success)
                signedIn = true;
            for (auto& done : answered)
                done(success);
        },
        answerDelaySeconds);
}

void FakeGameServices::ReadScore(const std::string& leaderboard, ScoreCallback onScore) {
    reads.push_back(leaderboard);
    if (!readsAnswer || !onScore)
        return;
    // The score is looked up now, not at delivery, so a submission made in between does not change
    // this answer.
    auto it = scores.find(leaderboard);
    const std::int64_t score = it == scores.end() ? 0 : it->second;
    Services::Post([onScore = std::move(onScore), score] { onScore(score); }, answerDelaySeconds);
}

void FakeGameServices::SubmitScore(const std::string& leaderboard, std::int64_t score) {
    submissions.push_back({leaderboard, score});
    // A first score is stored even when negative; later ones can only raise it. With 50 stored,
    // submitting 30 is recorded but leaves 50.
    auto [it, added] = scores.try_emplace(leaderboard, score);
    if (!added)
        it->second = std::max(it->second, score);
}

}  // namespace services
