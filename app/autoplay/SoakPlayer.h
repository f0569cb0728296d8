#pragma once

#include <optional>
#include <random>

#include "app/autoplay/Autoplay.h"
#include "app/autoplay/Journal.h"
#include "economy/DailyRewardPopup.h"
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "gameplay/GameManager.h"
#include "gameplay/TargetBehaviour.h"
#include "gameplay/TestPlayer.h"
#include "screens/HomeScreen.h"
#include "screens/KnifeScreen.h"
#include "screens/LevelBonusPopup.h"
#include "screens/LevelFailedPopup.h"
#include "screens/QuitGamePopup.h"

namespace engine {
class Button;
}
namespace Pellmoor {
class Popup;
}

namespace autoplay {

// Plays a long session like a person, through taps on the real buttons (see Autoplay.h). It
// looks at the screen after every frame and does one thing at a time: a press, once the button
// has stood still for a few frames, is released two frames later, and the next decision waits
// a few frames more for the game to answer.
class SoakPlayer {
public:
    SoakPlayer(engine::Engine& engine, Corvane::GameManager& manager, Corvane::TestPlayer& player,
               const AutoplayOptions& options);

    // Before the frame: a finger down two frames ago comes up.
    void BeforeStep();
    // After the frame: journal, then one decision.
    void AfterStep();

    // What the player did, for the summary line.
    struct Tally {
        int failures = 0, videoRevives = 0, coinRevives = 0, restarts = 0, homes = 0, pauses = 0, quits = 0;
        int bonuses = 0, doubles = 0, purchases = 0, selections = 0, claims = 0, gifts = 0, visits = 0;
        int videosClosed = 0;
    };
    const Tally& Done() const { return tally; }

    // Game time of the last press, journaled change or cleared stage.
    double LastProgress() const { return lastProgress; }
    void NoteProgress() { lastProgress = engine.Time().time; }
    // The journal's first lines, with --journal.
    void StartJournal();

private:
    enum class FailPlan { Revive, Home, Restart };

    bool Press(engine::Button* button);
    bool Pressing() const { return releaseIn >= 0 || cooldown > 0; }
    void RecordJournal();
    bool HandleAdvertisement();
    void HandlePopup(Pellmoor::Popup& top);
    void OnLevelFailed(Corvane::LevelFailedPopup& popup);
    void OnLevelBonus(Corvane::LevelBonusPopup& popup);
    void OnDailyReward(Corvane::DailyRewardPopup& popup);
    void OnHome();
    void OnKnifeScreen();
    void OnGame();
    bool PressCell(Corvane::KnifeScreen& screen, int knifeId);
    Pellmoor::Popup* TopPopup() const;
    template <class T>
    bool NewShowing(T* popup, bool& wasShowing);

    engine::Engine& engine;
    engine::Ref<Corvane::GameManager> manager;
    engine::Ref<Corvane::TestPlayer> player;
    const AutoplayOptions& options;
    std::mt19937_64 rng;
    engine::Ref<Corvane::LevelFailedPopup> failedPopup;
    engine::Ref<Corvane::LevelBonusPopup> bonusPopup;
    engine::Ref<Corvane::DailyRewardPopup> dailyPopup;
    engine::Ref<Corvane::QuitGamePopup> quitPopup;
    engine::Ref<Corvane::HomeScreen> homeScreen;
    engine::Ref<Corvane::KnifeScreen> knifeScreen;
    double now = 0;
    double lastProgress = 0;

    // The press in flight and the button being watched until it stands still.
    std::optional<engine::Vec2> release;
    int releaseIn = -1;
    int cooldown = 0;
    const engine::Button* settling = nullptr;
    engine::Vec2 settleAt{};
    int settledFrames = 0;

    Tally tally;
    std::optional<Journal> journal;

    // Advertisements: every so many rewarded videos one is closed early.
    bool closeThisVideo = false;
    int videos = 0;
    bool videoSeen = false;

    // The level-failed popup.
    bool failedShowing = false;
    int failures = 0;
    FailPlan failPlan = FailPlan::Revive;
    int coinAttempts = 0;
    // The level-bonus popup.
    bool bonusShowing = false;
    int bonuses = 0;
    bool bonusDouble = false;
    bool bonusPressed = false;
    double bonusOpenedAt = 0;
    bool bonusNudged = false;
    // The daily reward popup.
    bool dailyShowing = false;
    bool dailyClaimed = false;
    double dailyAt = 0;
    // The quit popup.
    bool quitShowing = false;
    bool quitThisTime = false;
    int pauses = 0;

    // The home screen and the knife collection, per visit.
    bool atHome = false;
    int homeVisits = 0;
    bool knivesVisited = false;
    bool dailyVisited = false;
    int bought = 0;
    bool giftAsked = false;
    bool selectionChosen = false;
    int wantKnife = 0;
    double knifeScreenSince = -1;

    // Play: the stage's plan.
    engine::Ref<Corvane::TargetBehaviour> planTarget;
    int stageStarts = 0;
    bool failThisStage = false;
    int failAfter = 0;
    bool pauseThisStage = false;
    int pauseAfter = 0;
    double idleSince = -1;
};

}  // namespace autoplay
