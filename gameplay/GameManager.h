#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/core/Object.h"
#include "framework/Singleton.h"
#include "gameplay/LevelRecords.h"

namespace Corvane {

// A notification: listeners add a callback and every Raise calls them in the order they were
// added. A callback added with an owner is skipped, and dropped, once that owner is destroyed,
// so a screen that goes away never hears from the manager that outlives it.
template <class... Args>
class Notification {
public:
    using Callback = std::function<void(Args...)>;

    void Add(Callback callback) { entries.push_back({std::move(callback), {}, false}); }
    void Add(engine::Object* owner, Callback callback) {
        entries.push_back({std::move(callback), engine::Ref<engine::Object>(owner), true});
    }
    bool Empty() const { return entries.empty(); }

    void Raise(Args... args) {
        bool dead = false;
        // By index: a listener may add listeners while it runs.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].owned && !entries[i].owner) {
                dead = true;
                continue;
            }
            Callback callback = entries[i].callback;
            if (callback)
                callback(args...);
        }
        if (dead)
            std::erase_if(entries, [](const Entry& e) { return e.owned && !e.owner; });
    }

private:
    struct Entry {
        Callback callback;
        engine::Ref<engine::Object> owner;
        bool owned = false;
    };
    std::vector<Entry> entries;
};

// Owns the progress and the state of play: the play state, the score and its multiplier, the
// stage number and what each stage shows, the best score and the stored player settings that
// gameplay reads, and the flow from stage to stage (cleared, failed, revived, quit, next). It
// holds the gameplay templates and the three catalogues, drives the game controller, opens the
// level-failed and level-bonus popups, places interstitials between stages and reports the best
// score and the stage to the leaderboards. Screens and popups call its operations and listen to
// its notifications. One instance survives scene loads; everything reaches it through Instance().
//
// Stored keys (integers, read and written on every access): "active_level" (1), "trunk_level"
// (0), "boss_level" (0), "target_counter" (1, an older stage counter taken over at start),
// "high_score" (0), "left_hand" (0), "first_time" (0 = first run), "km_active_knife" (1).
class GameManager : public Pellmoor::MonoSingleton<GameManager>, public KnifeCatalogueOwner {
public:
    // ---- configuration (authored; the code never assigns these) -------------------------------
    // Stage shown instead of the stored one in a development build; 0 switches it off.
    int testLevelNo = 0;
    // Level-bonus coins: from minCoinBonus (included) to maxCoinBonus (excluded).
    int minCoinBonus = 65;
    int maxCoinBonus = 116;
    // Coins paid for a revive.
    int reviveCost = 65;
    engine::AssetRef<engine::Template> knifeTemplate;
    engine::AssetRef<engine::Template> appleTemplate;
    engine::AssetRef<engine::Template> targetTemplate;
    engine::AssetRef<KnifeData> knifeData;
    engine::AssetRef<TargetData> targetData;
    engine::AssetRef<LevelData> levelData;

    int MinCoinBonus() const { return minCoinBonus; }
    int MaxCoinBonus() const { return maxCoinBonus; }
    int ReviveCost() const { return reviveCost; }
    const engine::AssetRef<engine::Template>& KnifeTemplate() const { return knifeTemplate; }
    const engine::AssetRef<engine::Template>& AppleTemplate() const { return appleTemplate; }
    const engine::AssetRef<engine::Template>& TargetTemplate() const { return targetTemplate; }

    // ---- state ------------------------------------------------------------------------------
    // Whether a revive by rewarded video is still offered (the level-failed popup reads and
    // writes it).
    bool CanReviveByAds() const { return canReviveByAds; }
    void SetCanReviveByAds(bool value) { canReviveByAds = value; }
    // Failures since the current stage number was reached.
    int LevelFailedCount() const { return levelFailedCount; }
    void SetLevelFailedCount(int value) { levelFailedCount = value; }
    // The play state. The setter only stores it; the manager's own changes also raise
    // OnGameStateChange.
    ::GameState GameState() const { return gameState; }
    void SetGameState(::GameState value) { gameState = value; }
    int Score() const { return score; }
    void SetScore(int value) { score = value; }
    // Points per stuck knife or struck apple.
    int ScoreMultiplier() const { return scoreMultiplier; }
    bool PlayOn() const { return gameState == ::GameState::PLAY; }
    // True only in a development build with testLevelNo > 0.
    bool IsTestLevel() const;

    Notification<::GameState> OnGameStateChange;
    Notification<int> OnPlayLevel;
    Notification<int> OnScoreChange;
    Notification<bool> OnReviveByAds;
    Notification<bool> OnBonusByAds;

    // ---- stored settings ----------------------------------------------------------------------
    // Stages and the counts after them read from 1 (0) to kMaxStage, the best score from 0; a
    // stored value outside reads as the nearest bound, with a warning.
    static constexpr int kMaxStage = 1000000;
    int ActiveLevel() const;
    void SetActiveLevel(int value);
    int TrunkLevel() const;
    void SetTrunkLevel(int value);
    int BossLevel() const;
    void SetBossLevel(int value);
    int TargetCounter() const;
    void SetTargetCounter(int value);
    int HighScore() const;
    void SetHighScore(int value);
    // True only when the stored value is 1.
    bool LeftHand() const;
    void SetLeftHand(bool value);
    // True while the stored value is 0 (the starting coins are not granted yet).
    bool IsFirstTime() const;
    void SetIsFirstTime(bool value);
    // A stored id the knife catalogue lacks reads as knife 1 (else the first knife), with a
    // warning.
    int ActiveKnifeId() const;
    void SetActiveKnifeId(int value);

    // ---- operations ---------------------------------------------------------------------------
    // The stage to show: the test stage in test mode, else the stored one.
    int GetActiveLevel() const;
    void IncreaseLevel();
    // The catalogue knife whose Id is the chosen one, or null.
    const Knife* GetActiveKnife() const;
    const std::vector<Knife>& GetAllKnives() const override;
    int GetCoinsLevelReward() const;

    void StartGame();
    void RestartGame();
    void PlayNext();
    void PlayLevel(int levelId);
    void PauseGame();
    void ResumeGame();
    void ReviveGame();
    void QuitGame();
    void IncreaseScore();
    void LevelFailed();
    void LevelCleared();
    void Continue();
    void NextLevel(bool showAds);
    void ShowInterstitialAd();
    void OnInterstitialClosed();
    void ReviveByAds(bool skipped);
    void BonusByAds(bool skipped);
    void LoadScore();
    // Submits the best score and the stage where they are above the values loaded at start
    // (at every pause, and before the leaderboards view opens).
    void SubmitLeaderboardScores();

    // The leaderboard values loaded at start.
    std::int64_t LastHighScore() const { return lastHighScore; }
    std::int64_t LastStage() const { return lastStage; }

    void OnApplicationPause(bool paused) override;
    void VisitFields(engine::FieldVisitor& v) override;

    static constexpr const char* kActiveLevelKey = "active_level";
    static constexpr const char* kTrunkLevelKey = "trunk_level";
    static constexpr const char* kBossLevelKey = "boss_level";
    static constexpr const char* kTargetCounterKey = "target_counter";
    static constexpr const char* kHighScoreKey = "high_score";
    static constexpr const char* kLeftHandKey = "left_hand";
    static constexpr const char* kFirstTimeKey = "first_time";
    static constexpr const char* kActiveKnifeKey = "km_active_knife";

protected:
    void Start() override;

private:
    void ChangeState(::GameState state);
    // The level-bonus popup of a cleared boss stage.
    void OpenBossBonus();
    void ShowPopup(const std::string& id);
    void GoHome();
    // A stage that cannot start: says why and goes back to the home screen.
    void Unplayable(const std::string& error);

    bool canReviveByAds = false;
    int levelFailedCount = 0;
    ::GameState gameState = ::GameState::IDLE;
    int score = 0;
    int scoreMultiplier = 1;
    std::int64_t lastHighScore = 0;
    std::int64_t lastStage = 0;
    // What a cleared stage does next, while it has not happened: the scheduled Continue, or a
    // step held back because the player paused (back key) during the break-up or the wait.
    enum class AfterClear { None, NextStageDue, NextStageHeld, BossBonusHeld };
    AfterClear afterClear = AfterClear::None;
    // The bad stored knife id last warned about: the id is read on every screen show.
    mutable std::optional<int> reportedKnifeId;
    // The unreadable "first_time" value was reported (once a session).
    mutable bool reportedFirstTime = false;
};

}  // namespace Corvane
