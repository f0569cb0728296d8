/*
 * Carries play from stage to stage. PlayLevel picks a target, a layout and a level from the
 * catalogues and hands them to the game controller; LevelCleared, Continue and NextLevel then lead
 * back to PlayLevel for the following stage. Progress lives in the engine's settings store and is
 * read again on access, not cached in members. The manager's own changes of play state go through
 * ChangeState, which also tells the listeners. The member afterClear records a step still owed
 * after a cleared stage, so that Continue, ResumeGame and QuitGame agree on which of them carries
 * it out.
 */
#include "gameplay/GameManager.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/store/SettingsStore.h"
#include "framework/PopupManager.h"
#include "framework/ScreenManager.h"
#include "framework/SoundManager.h"
#include "gameplay/GameController.h"
#include "services/AdService.h"
#include "services/GameServices.h"
#include "services/Services.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(GameManager);

namespace {

engine::SettingsStore& Store() {
    return engine::Engine::Current().Settings();
}

// The manager survives scene loads while the controller belongs to a scene, so the instance is
// looked up at each use. It may be null, and callers test for that.
GameController* Controller() {
    return GameController::Instance();
}

// A static empty list lets GetAllKnives return a reference even with no knife catalogue; a local
// vector would be gone on return.
const std::vector<Knife>& NoKnives() {
    static const std::vector<Knife> none;
    return none;
}

}  // namespace

// The catalogue references may be left unset: GetAllKnives then gives an empty list and PlayLevel
// refuses to start the stage.
void GameManager::VisitFields(engine::FieldVisitor& v) {
    v.Field("testLevelNo", testLevelNo, engine::Range(0, 100000));
    v.Field("minCoinBonus", minCoinBonus, engine::Range(0, 1000000));
    v.Field("maxCoinBonus", maxCoinBonus, engine::Range(0, 1000000));
    v.Field("reviveCost", reviveCost, engine::Range(0, 1000000));
    v.Field("knifeTemplate", knifeTemplate);
    v.Field("appleTemplate", appleTemplate);
    v.Field("targetTemplate", targetTemplate);
    v.Field("knifeData", knifeData);
    v.Field("targetData", targetData);
    v.Field("levelData", levelData);
}

// ---- stored settings ----------------------------------------------------------------------

// kMaxStage lies far beyond any real play (a stage takes tens of seconds) and keeps the stage,
// the counts after it and the multiplier (stage ÷ 5) clear of int overflow.
int GameManager::ActiveLevel() const {
    // The bounds apply on reading, while the setter stores what it is given: a 0 written by
    // SetActiveLevel comes back as 1.
    return Store().GetIntInRange(kActiveLevelKey, 1, 1, kMaxStage);
}
void GameManager::SetActiveLevel(int value) {
    Store().SetInt(kActiveLevelKey, value);
}
// Index of the next ordinary level, counted apart from the stage number because boss stages do not
// use one up. After stages 1 to 4 of a fresh start it is 4, so stage 6 shows Levels()[4] if the
// list is that long.
int GameManager::TrunkLevel() const {
    return Store().GetIntInRange(kTrunkLevelKey, 0, 0, kMaxStage);
}
void GameManager::SetTrunkLevel(int value) {
    Store().SetInt(kTrunkLevelKey, value);
}
// Index into BossLevels(), raised once per cleared boss stage: from a fresh start, stage 5 reads 0
// and stage 10 reads 1.
int GameManager::BossLevel() const {
    return Store().GetIntInRange(kBossLevelKey, 0, 0, kMaxStage);
}
void GameManager::SetBossLevel(int value) {
    Store().SetInt(kBossLevelKey, value);
}
// Read without bounds, since Start only asks whether it is above 1; the default of 1 means there
// is nothing to take over.
int GameManager::TargetCounter() const {
    return Store().GetInt(kTargetCounterKey, 1);
}
void GameManager::SetTargetCounter(int value) {
    Store().SetInt(kTargetCounterKey, value);
}
int GameManager::HighScore() const {
    return Store().GetIntInRange(kHighScoreKey, 0, 0, std::numeric_limits<int>::max());
}
void GameManager::SetHighScore(int value) {
    Store().SetInt(kHighScoreKey, value);
}
bool GameManager::LeftHand() const {
    return Store().GetInt(kLeftHandKey, 0) == 1;
}
void GameManager::SetLeftHand(bool value) {
    Store().SetInt(kLeftHandKey, value ? 1 : 0);
}
// The stored flag is inverted: SetIsFirstTime(false) writes 1. Other integers, such as 5, also
// read as not the first time.
bool GameManager::IsFirstTime() const {
    if (!Store().HasKey(kFirstTimeKey))
        return true;
    if (Store().TypeOf(kFirstTimeKey) != engine::SettingsStore::ValueType::Int) {
        // Only an edited or damaged file gets here; granting again would hand out coins twice.
        if (!reportedFirstTime) {
            reportedFirstTime = true;
            engine::Log::Warning("GameManager: the stored \"" + std::string(kFirstTimeKey) +
                                 "\" value cannot be read as a number; the starting coins count as "
                                 "already granted");
        }
        return false;
    }
    return Store().GetInt(kFirstTimeKey, 0) == 0;
}
void GameManager::SetIsFirstTime(bool value) {
    Store().SetInt(kFirstTimeKey, value ? 0 : 1);
}
// The fallback is returned but not stored, so the chosen id stays in the settings and counts again
// if the catalogue lists it later.
int GameManager::ActiveKnifeId() const {
    const int id = Store().GetInt(kActiveKnifeKey, 1);
    const std::vector<Knife>& knives = GetAllKnives();
    const auto listed = [&knives](int wanted) {
        return std::any_of(knives.begin(), knives.end(),
                           [wanted](const Knife& k) { return k.Id() == wanted; });
    };
    // An empty catalogue has nothing to fall back on, and front() below would be invalid, so the
    // stored id passes through.
    if (knives.empty() || listed(id))
        return id;
    // An edited file, or a knife taken out of the catalogue: play with the knife every player
    // owns rather than with none.
    const int fallback = listed(1) ? 1 : knives.front().Id();
    // An empty reportedKnifeId differs from every number, so the first bad id is reported; repeats
    // of the same id stay quiet.
    if (reportedKnifeId != id) {
        reportedKnifeId = id;
        engine::Log::Warning("GameManager: the stored \"" + std::string(kActiveKnifeKey) + "\" value " +
                             std::to_string(id) + " is not a knife of " + knifeData.Name() +
                             "; playing with knife " + std::to_string(fallback));
    }
    return fallback;
}
void GameManager::SetActiveKnifeId(int value) {
    Store().SetInt(kActiveKnifeKey, value);
}

bool GameManager::IsTestLevel() const {
#ifdef NDEBUG
    return false;
#else
    return testLevelNo > 0;
#endif
}

// ---- start-up -----------------------------------------------------------------------------

void GameManager::Start() {
    LoadScore();
    levelFailedCount = 0;
    // An older build counted stages one ahead under another key.
    if (Store().HasKey(kTargetCounterKey) && TargetCounter() > 1) {
        // A counter of 8 becomes stage 7. The old counter has to go along with the change: left
        // above 1, it would set the stage back at the next start.
        Store().Atomically([this] {
            SetActiveLevel(TargetCounter() - 1);
            SetTargetCounter(0);
            Store().DeleteKey(kTargetCounterKey);
        });
    }
    canReviveByAds = true;
    services::Services::Ads().ShowAppOpen();
}

void GameManager::LoadScore() {
    services::GameServices& games = services::Services::Games();
    if (!games.IsSignedIn())
        return;
    // A result may arrive after the manager is destroyed, so the callbacks hold a Ref and test it
    // instead of relying on this.
    engine::Ref<GameManager> self(this);
    games.ReadScore(services::kBestScoreLeaderboard, [self](std::int64_t value) {
        if (self)
            self->lastHighScore = value;
    });
    games.ReadScore(services::kStageLeaderboard, [self](std::int64_t value) {
        if (self)
            self->lastStage = value;
    });
}

void GameManager::OnApplicationPause(bool paused) {
    if (paused)
        SubmitLeaderboardScores();
}

// Only a strictly higher value is sent: with 120 loaded, a best score of 120 is skipped and 121
// goes out. Until a read succeeds the loaded values are 0.
void GameManager::SubmitLeaderboardScores() {
    services::GameServices& games = services::Services::Games();
    if (lastHighScore < HighScore())
        games.SubmitScore(services::kBestScoreLeaderboard, HighScore());
    if (lastStage < ActiveLevel())
        games.SubmitScore(services::kStageLeaderboard, ActiveLevel());
}

// ---- catalogue ----------------------------------------------------------------------------

int GameManager::GetActiveLevel() const {
    return IsTestLevel() ? testLevelNo : ActiveLevel();
}

// The stored stage number stays put in test mode, and at kMaxStage it stops rising.
void GameManager::IncreaseLevel() {
    if (!IsTestLevel())
        SetActiveLevel(std::min(ActiveLevel() + 1, kMaxStage));
}

// ActiveKnifeId falls back to a listed id, so null comes back only when the catalogue is empty.
// The pointer refers into the catalogue's own list; if ids repeat, the first match wins.
const Knife* GameManager::GetActiveKnife() const {
    const int id = ActiveKnifeId();
    // The id as stored, also when it reads as another knife.
    engine::Log::Info(GetSceneObject()->Name() + " == " + std::to_string(Store().GetInt(kActiveKnifeKey, 1)));
    for (const Knife& knife : GetAllKnives())
        if (knife.Id() == id)
            return &knife;
    return nullptr;
}

const std::vector<Knife>& GameManager::GetAllKnives() const {
    return knifeData ? knifeData->Knives() : NoKnives();
}

// With the defaults 65 and 116 the reward lies between 65 and 115.
int GameManager::GetCoinsLevelReward() const {
    return engine::Random::Range(minCoinBonus, maxCoinBonus);
}

// ---- play ---------------------------------------------------------------------------------

void GameManager::ChangeState(::GameState state) {
    gameState = state;
    OnGameStateChange.Raise(state);
}

// Only the score starts over; the stage stays where the player left it. The reset does not raise
// OnScoreChange.
void GameManager::StartGame() {
    score = 0;
    PlayLevel(ActiveLevel());
}

void GameManager::RestartGame() {
    score = 0;
    PlayLevel(ActiveLevel());
}

// Unlike StartGame and RestartGame this keeps the score, so points add up across stages.
void GameManager::PlayNext() {
    PlayLevel(ActiveLevel());
}

void GameManager::PlayLevel(int levelId) {
    OnPlayLevel.Raise(levelId);
    ChangeState(::GameState::PLAY);
    // Integer division: stage 14 gives 2 points a hit and stage 15 gives 3. Up to stage 10 the
    // multiplier is left as it was, which is 1 at first.
    if (levelId > 10)
        scoreMultiplier = levelId / 5;

    // Listeners have already heard of the stage and the state is PLAY by now, so a failure from
    // here on must leave through Unplayable, which takes both back to idle.
    if (!targetData || !levelData) {
        return Unplayable("GameManager: no target or level catalogue configured; stage " +
                          std::to_string(levelId) + " cannot start");
    }
    const TargetData& targets = *targetData;
    const LevelData& levels = *levelData;
    const Target* target = nullptr;
    const Obstacle* layout = nullptr;
    const Level* level = nullptr;
    // Stages 5, 10, 15 and so on are boss stages. LevelCleared uses the same divisor to choose
    // which counter to raise, so the two tests must change together.
    if (levelId % 5 == 0) {
        const auto& list = levels.BossLevels();
        if (list.empty() || targets.Bosses().empty() || targets.BossObstacles().empty()) {
            return Unplayable("GameManager: " + levelData.Name() + " or " + targetData.Name() +
                              " has no boss entries; boss stage " + std::to_string(levelId) +
                              " cannot start");
        }
        int i = BossLevel();
        // With 8 boss levels, counts 0 to 7 are shown in order and from 8 on the index is random.
        // The draw is not stored, so a retry may show another boss.
        if (i < 0 || i > static_cast<int>(list.size()) - 1)
            i = engine::Random::Range(0, static_cast<int>(list.size()));
        const auto index = static_cast<std::size_t>(i);
        // Boss i shows Bosses[i] with BossObstacles[i]; a catalogue short of entries reuses
        // the first ones rather than reading past its end.
        if (index >= targets.Bosses().size() || index >= targets.BossObstacles().size())
            engine::Log::Error("GameManager: " + targetData.Name() +
                               " has fewer bosses or boss layouts than " + levelData.Name() +
                               " has boss levels (boss " + std::to_string(i) + ")");
        // With 4 bosses, boss level 5 shows boss 5 % 4 = 1. The empty checks above keep the
        // divisors from being zero.
        target = &targets.Bosses()[index % targets.Bosses().size()];
        layout = &targets.BossObstacles()[index % targets.BossObstacles().size()];
        level = &list[index];
    } else {
        const auto& list = levels.Levels();
        if (list.empty() || targets.Trunks().empty() || targets.Obstacles().empty()) {
            return Unplayable("GameManager: " + levelData.Name() + " or " + targetData.Name() +
                              " has no ordinary entries; stage " + std::to_string(levelId) +
                              " cannot start");
        }
        int i = TrunkLevel();
        if (i < 0 || i > static_cast<int>(list.size()) - 1)
            i = engine::Random::Range(0, static_cast<int>(list.size()));
        // Target and obstacles are drawn apart from the level and anew on each call, so a retry
        // within the list keeps its level but may look different.
        const int t = engine::Random::Range(0, static_cast<int>(targets.Trunks().size()));
        const int o = engine::Random::Range(0, static_cast<int>(targets.Obstacles().size()));
        target = &targets.Trunks()[static_cast<std::size_t>(t)];
        layout = &targets.Obstacles()[static_cast<std::size_t>(o)];
        level = &list[static_cast<std::size_t>(i)];
    }
    // Each branch has either set all three pointers or returned, so none is null here.
    if (GameController* controller = Controller())
        controller->SetupGame(*target, *layout, *level);
}

void GameManager::Unplayable(const std::string& error) {
    // In play with no target, taps would throw knives at nothing and the stage could never end.
    engine::Log::Error(error + "; back to the home screen");
    QuitGame();
    GoHome();
}

void GameManager::PauseGame() {
    if (GameController* controller = Controller())
        controller->PauseGame();
    ChangeState(::GameState::PAUSE);
}

void GameManager::ResumeGame() {
    // What a cleared stage was to do next waited for the player to come back; its target is
    // gone, so there is nothing to turn again.
    const AfterClear held = afterClear;
    if (held == AfterClear::NextStageHeld || held == AfterClear::BossBonusHeld) {
        // PLAY has to be set first, or Continue would still see PAUSE and hold the stage again.
        ChangeState(::GameState::PLAY);
        if (held == AfterClear::NextStageHeld)
            Continue();
        else
            OpenBossBonus();
        return;
    }
    if (GameController* controller = Controller())
        controller->ResumeGame();
    ChangeState(::GameState::PLAY);
}

void GameManager::ReviveGame() {
    ChangeState(::GameState::PLAY);
    if (GameController* controller = Controller())
        controller->ReviveGame();
}

void GameManager::QuitGame() {
    // Quit from the back-key popup after the stage was cleared: the stage counts, the next one
    // is not started and a boss's bonus is not paid.
    CancelInvoke("Continue");
    // LevelCleared has already raised the trunk or boss count, so only the stage number is owed.
    // Quitting during the wait after stage 7 stores 8.
    if (afterClear != AfterClear::None) {
        afterClear = AfterClear::None;
        levelFailedCount = 0;
        IncreaseLevel();
    }
    ChangeState(::GameState::IDLE);
    if (GameController* controller = Controller())
        controller->QuitGame();
}

void GameManager::IncreaseScore() {
    // A score at the top of the int range stays there.
    score = score > std::numeric_limits<int>::max() - scoreMultiplier ? std::numeric_limits<int>::max()
                                                                      : score + scoreMultiplier;
    OnScoreChange.Raise(score);
}

// The score is kept, so a revive plays on from it, although the best score is already saved here.
void GameManager::LevelFailed() {
    levelFailedCount += 1;
    if (GameController* controller = Controller())
        controller->PauseGame();
    ChangeState(::GameState::PAUSE);
    if (score > HighScore())
        SetHighScore(score);
    ShowPopup("level_failed");
}

// The stage number moves later, in NextLevel or QuitGame, so ActiveLevel() still names the cleared
// stage here.
void GameManager::LevelCleared() {
    if (GameController* controller = Controller())
        controller->DestroyTarget();
    if (ActiveLevel() % 5 != 0) {
        SetTrunkLevel(std::min(TrunkLevel() + 1, kMaxStage));
        afterClear = AfterClear::NextStageDue;
        // QuitGame cancels this call by its name, so the two strings must match.
        Invoke("Continue", 0.5f, [this] { Continue(); });
        return;
    }
    SetBossLevel(std::min(BossLevel() + 1, kMaxStage));
    // Paused by the back key during the break-up: the bonus opens when play resumes, not behind
    // the quit popup.
    if (gameState == ::GameState::PAUSE) {
        afterClear = AfterClear::BossBonusHeld;
        return;
    }
    OpenBossBonus();
}

// IDLE makes PlayOn() false, so taps throw no knives while the bonus popup is open.
void GameManager::OpenBossBonus() {
    afterClear = AfterClear::None;
    if (auto* sound = Pellmoor::SoundManager::Instance())
        sound->Play("level_cleared");
    ShowPopup("level_bonus");
    ChangeState(::GameState::IDLE);
}

void GameManager::Continue() {
    // The next stage waits for the resume rather than starting behind the quit popup.
    if (gameState == ::GameState::PAUSE) {
        afterClear = AfterClear::NextStageHeld;
        return;
    }
    afterClear = AfterClear::None;
    NextLevel(true);
}

void GameManager::NextLevel(bool showAds) {
    levelFailedCount = 0;
    IncreaseLevel();
    // The number has already been raised: clearing stage 3 brings an ad before stage 4, while
    // clearing stage 4 leads straight to 5.
    if (showAds && ActiveLevel() % 2 == 0)
        ShowInterstitialAd();
    else
        PlayLevel(ActiveLevel());
}

// Both ways end in PlayLevel: at once when no ad is available, otherwise from the close callback.
void GameManager::ShowInterstitialAd() {
    services::AdService& ads = services::Services::Ads();
    if (!ads.IsInterstitialAvailable()) {
        PlayLevel(ActiveLevel());
        return;
    }
    engine::Ref<GameManager> self(this);
    ads.ShowInterstitial([self] {
        if (self)
            self->OnInterstitialClosed();
    });
}

void GameManager::OnInterstitialClosed() {
    PlayLevel(ActiveLevel());
}

void GameManager::ReviveByAds(bool skipped) {
    OnReviveByAds.Raise(skipped);
    if (skipped) {
        QuitGame();
        GoHome();
    } else {
        // Withdrawn before play goes on, so the next failure finds no ad revive on offer unless
        // SetCanReviveByAds restores it.
        canReviveByAds = false;
        ReviveGame();
    }
}

void GameManager::BonusByAds(bool skipped) {
    OnBonusByAds.Raise(skipped);
}

void GameManager::ShowPopup(const std::string& id) {
    if (auto* popups = Pellmoor::PopupManager::Instance())
        popups->Show(id);
}

void GameManager::GoHome() {
    if (auto* screens = Pellmoor::ScreenManager::Instance())
        screens->Home();
}

}  // namespace Corvane
