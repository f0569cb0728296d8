/*
 * Wraps the installed advertising and game services so that an answer is noted before the game
 * hears it. NoteServiceAnswers replaces each service with a wrapper that holds the old one and
 * forwards calls to it. Where a call takes a callback, the wrapper passes its own instead, which
 * writes the answer as a line of text and then calls the game's.
 */
#include "app/replay/ServiceAnswers.h"

#include <memory>
#include <utility>

#include "services/AdService.h"
#include "services/GameServices.h"
#include "services/Services.h"

namespace Corvane {

namespace {

using Note = std::function<void(const std::string&)>;

// Only answers given through callbacks are noted; state the game asks for directly, such as
// IsRewardedAvailable, passes through without a note.
class NotedAds : public services::AdService {
public:
    NotedAds(std::shared_ptr<services::AdService> inner, Note note) : inner(std::move(inner)), note(std::move(note)) {}

    void FrameUpdate(float deltaSeconds) override { inner->FrameUpdate(deltaSeconds); }
    bool CoversScreen() const override { return inner->CoversScreen(); }
    void Initialize(InitializedCallback onComplete) override {
        // The callback holds copies of note and of the game's callback rather than the wrapper
        // itself, so it stays valid if the answer comes after the wrapper is gone. It is passed on
        // even when the game gave no callback, so the answer is still noted.
        inner->Initialize([note = note, onComplete = std::move(onComplete)] {
            note("ads.initialized");
            if (onComplete)
                onComplete();
        });
    }
    bool IsInitialized() const override { return inner->IsInitialized(); }
    void ShowBanner(services::BannerPosition position) override { inner->ShowBanner(position); }
    void HideBanner() override { inner->HideBanner(); }
    void ShowAppOpen() override { inner->ShowAppOpen(); }
    bool IsInterstitialAvailable() const override { return inner->IsInterstitialAvailable(); }
    void ShowInterstitial(ClosedCallback onClosed) override {
        inner->ShowInterstitial([note = note, onClosed = std::move(onClosed)] {
            // Noted first, so that anything the game's callback sets off, such as another request
            // answered at once, comes later in the notes.
            note("ads.interstitial closed");
            if (onClosed)
                onClosed();
        });
    }
    bool IsRewardedAvailable() const override { return inner->IsRewardedAvailable(); }
    void ShowRewarded(RewardedCallback onComplete) override {
        inner->ShowRewarded([note = note, onComplete = std::move(onComplete)](bool watched) {
            note(std::string("ads.rewarded ") + (watched ? "1" : "0"));
            if (onComplete)
                onComplete(watched);
        });
    }

private:
    std::shared_ptr<services::AdService> inner;
    Note note;
};

class NotedGames : public services::GameServices {
public:
    NotedGames(std::shared_ptr<services::GameServices> inner, Note note)
        : inner(std::move(inner)), note(std::move(note)) {}

    void FrameUpdate(float deltaSeconds) override { inner->FrameUpdate(deltaSeconds); }
    bool CoversScreen() const override { return inner->CoversScreen(); }
    void SignIn(SignInCallback onDone) override {
        inner->SignIn([note = note, onDone = std::move(onDone)](bool success) {
            note(std::string("games.signin ") + (success ? "1" : "0"));
            if (onDone)
                onDone(success);
        });
    }
    bool IsSignedIn() const override { return inner->IsSignedIn(); }
    void ReadScore(const std::string& leaderboard, ScoreCallback onScore) override {
        // The leaderboard's name is captured by value, as the caller's string may be gone when the
        // score arrives.
        inner->ReadScore(leaderboard, [note = note, leaderboard, onScore = std::move(onScore)](std::int64_t score) {
            note("games.score " + leaderboard + " " + std::to_string(score));
            if (onScore)
                onScore(score);
        });
    }
    void SubmitScore(const std::string& leaderboard, std::int64_t score) override {
        // There is no callback here, so there is no answer to note.
        inner->SubmitScore(leaderboard, score);
    }
    void ShowLeaderboards() override { inner->ShowLeaderboards(); }

private:
    std::shared_ptr<services::GameServices> inner;
    Note note;
};

}  // namespace

void NoteServiceAnswers(std::function<void(const std::string& answer)> note) {
    // A service that is not installed is left alone. Each wrapper gets its own copy of note, so
    // state that both must share has to be held by pointer or reference.
    if (auto ads = services::Services::InstalledAds())
        services::Services::SetAds(std::make_shared<NotedAds>(std::move(ads), note));
    if (auto games = services::Services::InstalledGames())
        services::Services::SetGames(std::make_shared<NotedGames>(std::move(games), note));
}

}  // namespace Corvane
