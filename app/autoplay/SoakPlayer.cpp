/*
 * Steers a running game frame by frame: BeforeStep goes ahead of a frame and lets a held pointer
 * go, AfterStep follows it and makes the next decision. A decision falls through fixed stages,
 * each able to end the turn: advertisements, the wait after a press, the topmost popup, then the
 * current screen. The handlers do not block; they are entered again on later frames and find their
 * place from member flags. Plans are laid when a popup newly shows or a new target appears, from
 * running counters and the seeded generator.
 */
#include "app/autoplay/SoakPlayer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/autoplay/Common.h"
#include "economy/DailyRewardPopup.h"
#include "economy/FreeGiftPopup.h"
#include "economy/InventoryManager.h"
#include "economy/ItemGrantedPopup.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/UIButton.h"
#include "framework/Popup.h"
#include "framework/PopupManager.h"
#include "framework/ScreenManager.h"
#include "gameplay/GameController.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelRecords.h"
#include "gameplay/TargetBehaviour.h"
#include "gameplay/TestPlayer.h"
#include "screens/HomeScreen.h"
#include "screens/KnifeItemView.h"
#include "screens/KnifeScreen.h"
#include "screens/LevelBonusPopup.h"
#include "screens/LevelFailedPopup.h"
#include "screens/MessagePopup.h"
#include "screens/QuitGamePopup.h"
#include "screens/SettingsPopup.h"
#include "services/LocalAdService.h"
#include "services/Services.h"

namespace autoplay {

namespace {
constexpr std::int64_t kSecondsPerDay = 86400;
}  // namespace

// `engine` and `options` are kept by reference and must outlive the player. Equal values of
// options.seed give the same sequence of random draws.
SoakPlayer::SoakPlayer(engine::Engine& engine, Corvane::GameManager& manager, Corvane::TestPlayer& player,
                       const AutoplayOptions& options)
    : engine(engine), manager(&manager), player(&player), options(options), rng(options.seed) {
    // The popups and screens of the main scene, found once: they live as long as it does.
    failedPopup = FindAny<Corvane::LevelFailedPopup>(engine);
    bonusPopup = FindAny<Corvane::LevelBonusPopup>(engine);
    dailyPopup = FindAny<Corvane::DailyRewardPopup>(engine);
    quitPopup = FindAny<Corvane::QuitGamePopup>(engine);
    homeScreen = FindAny<Corvane::HomeScreen>(engine);
    knifeScreen = FindAny<Corvane::KnifeScreen>(engine);
}

void SoakPlayer::StartJournal() {
    if (!options.journal || !manager)
        return;
    journal.emplace();
    journal->Start(engine, *manager);
}

void SoakPlayer::RecordJournal() {
    if (journal && manager && journal->Record(engine, *manager))
        NoteProgress();
}

void SoakPlayer::BeforeStep() {
    if (releaseIn < 0)
        return;
    // Press sets 1 after frame N. Ahead of frame N+1 the count goes from 1 to 0 and nothing is
    // sent; ahead of N+2 it goes from 0 to -1, the value for no press in flight, and the pointer
    // comes up.
    if (releaseIn-- > 0)
        return;
    if (release)
        engine::Input::InjectPointerUp(*release);
    release.reset();
}

// True only on the frame the pointer goes down. False covers a busy pointer, an unusable button
// and one still settling alike, so callers ask again on later frames and count a press only on
// true.
bool SoakPlayer::Press(engine::Button* button) {
    if (Pressing() || !Usable(button))
        return false;
    const engine::Vec2 at = *CentreOnScreen(*button);
    // A popup zooming in or a screen sliding moves its buttons: pressed once still.
    if (button != settling || std::abs(at.x - settleAt.x) > 0.5f || std::abs(at.y - settleAt.y) > 0.5f) {
        // Another button, or a move of more than half a unit on either axis, starts the wait
        // again. settleAt stays at the first place, so slow drift adds up against it.
        settling = button;
        settleAt = at;
        settledFrames = 0;
        return false;
    }
    // The first look only notes the place and the next three count 1, 2, 3, so the press goes out
    // on the fourth look.
    if (++settledFrames < 3)
        return false;
    engine::Input::InjectPointerDown(at);
    release = at;
    releaseIn = 1;
    // Set after frame N, this runs out after N+8, and N+9 is the first frame free to decide. With
    // four looks needed again, the next press comes at N+12 at the earliest.
    cooldown = 8;
    settling = nullptr;
    NoteProgress();
    return true;
}

// True tells AfterStep to leave the game alone this frame, which also holds with no card up while
// the services block input.
bool SoakPlayer::HandleAdvertisement() {
    services::LocalAdService* ads = LocalAds();
    const std::optional<services::AdCardState> card = ads ? ads->Card() : std::nullopt;
    if (!card) {
        videoSeen = false;
        return services::Services::BlocksInput();
    }
    if (card->card == services::AdCard::Rewarded) {
        if (!videoSeen) {
            videoSeen = true;
            // Counted once per video, because videoSeen falls only on a frame without a card. The
            // 6th, 12th and 18th are marked for closing early.
            closeThisVideo = ++videos % 6 == 0;
        }
        // Watched to the end, except now and then.
        if (closeThisVideo && card->canClose && ads->Close())
            ++tally.videosClosed;
        return true;
    }
    if (card->canClose)
        ads->Close();
    return true;
}

// Searches from the back of the active list, so of several showing popups the last one wins. Null
// when none shows.
Pellmoor::Popup* SoakPlayer::TopPopup() const {
    auto* popups = Pellmoor::PopupManager::Instance();
    if (!popups)
        return nullptr;
    const auto& open = popups->ActivePopups();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (*it && (*it)->IsShowing())
            return it->Get();
    return nullptr;
}

// True on the one call that finds a popup gone from hidden to showing. `wasShowing` is updated by
// each call, so this must run every frame: a popup closed and reopened between two calls would
// pass for the same showing. A null popup counts as hidden.
template <class T>
bool SoakPlayer::NewShowing(T* popup, bool& wasShowing) {
    const bool showing = popup && popup->IsShowing();
    const bool fresh = showing && !wasShowing;
    wasShowing = showing;
    return fresh;
}

void SoakPlayer::AfterStep() {
    now = engine.Time().time;
    RecordJournal();
    if (!manager || !player)
        return;
    // Popups are watched for new showings every frame, also under others.
    if (NewShowing(failedPopup.Get(), failedShowing)) {
        // Failures 1 to 5 get Revive, Home, Revive, Restart, Revive.
        const FailPlan order[] = {FailPlan::Revive, FailPlan::Home, FailPlan::Revive, FailPlan::Restart};
        failPlan = order[failures++ % 4];
        ++tally.failures;
        coinAttempts = 0;
        // The planned failure has happened. If this stayed set, OnGame would switch failOnPurpose
        // on again once a revive resumed play on the same target.
        failThisStage = false;
        player->failOnPurpose = false;
    }
    if (NewShowing(bonusPopup.Get(), bonusShowing)) {
        bonusDouble = bonuses++ % 2 == 0;
        ++tally.bonuses;
        bonusPressed = false;
        bonusNudged = false;
        bonusOpenedAt = now;
    }
    if (NewShowing(dailyPopup.Get(), dailyShowing)) {
        dailyClaimed = false;
        dailyAt = now;
    }
    if (NewShowing(quitPopup.Get(), quitShowing))
        quitThisTime = pauses++ % 2 == 1;

    // Comes after the popup watch, so a popup that opens beneath an advertisement still gets its
    // plan. The cooldown below stands still meanwhile.
    if (HandleAdvertisement())
        return;
    if (cooldown > 0) {
        --cooldown;
        return;
    }
    if (releaseIn >= 0)
        return;
    if (Pellmoor::Popup* top = TopPopup())
        HandlePopup(*top);
    else if (auto* screens = Pellmoor::ScreenManager::Instance()) {
        const std::string& id = screens->CurrentScreenId();
        if (id == "main")
            OnHome();
        else if (id == "knife_screen")
            OnKnifeScreen();
        else if (id == "game")
            OnGame();
    }
    // A fallback may have called a handler directly.
    RecordJournal();
}

// Each popup type the player can answer has a branch here. For another type nothing is pressed,
// and since popups go before screens, the screen beneath gets no press either until it is gone.
void SoakPlayer::HandlePopup(Pellmoor::Popup& top) {
    if (auto* p = dynamic_cast<Corvane::LevelFailedPopup*>(&top))
        return OnLevelFailed(*p);
    if (auto* p = dynamic_cast<Corvane::LevelBonusPopup*>(&top))
        return OnLevelBonus(*p);
    if (auto* p = dynamic_cast<Corvane::DailyRewardPopup*>(&top))
        return OnDailyReward(*p);
    if (auto* p = dynamic_cast<Corvane::MessagePopup*>(&top)) {
        Press(p->btnOK.Get());
        return;
    }
    if (auto* p = dynamic_cast<Corvane::FreeGiftPopup*>(&top)) {
        Press(p->btnClaim.Get());
        return;
    }
    if (auto* p = dynamic_cast<Corvane::RewardGrantedPopup*>(&top)) {
        if (Press(p->btnClaim.Get()))
            ++tally.gifts;
        return;
    }
    if (auto* p = dynamic_cast<Corvane::QuitGamePopup*>(&top)) {
        if (Press(quitThisTime ? p->btnQuit.Get() : p->btnCancel.Get()))
            tally.quits += quitThisTime ? 1 : 0;
        return;
    }
    if (auto* p = dynamic_cast<Corvane::SettingsPopup*>(&top)) {
        Press(p->btnClose.Get());
        return;
    }
}

void SoakPlayer::OnLevelFailed(Corvane::LevelFailedPopup& popup) {
    if (failPlan == FailPlan::Revive) {
        // Whichever revive is offered; a coin revive that could not be paid twice (no video for
        // the free gift either) gives way to a restart.
        if (Press(popup.btnReviveByAds.Get())) {
            ++tally.videoRevives;
            return;
        }
        if (coinAttempts < 2) {
            const auto* inventory = Corvane::InventoryManager::Instance();
            // Read before the press, which may spend the coins. It decides only the tally: an
            // unaffordable press still uses up one of the two attempts.
            const bool affordable = inventory && manager && inventory->Coin() >= manager->ReviveCost();
            if (Press(popup.btnReviveByCoin.Get())) {
                ++coinAttempts;
                tally.coinRevives += affordable ? 1 : 0;
            }
            return;
        }
        failPlan = FailPlan::Restart;
    }
    if (Press(failPlan == FailPlan::Home ? popup.btnHome.Get() : popup.btnRestart.Get()))
        ++(failPlan == FailPlan::Home ? tally.homes : tally.restarts);
}

// Escalates by the time since the popup opened: 6 seconds to get the double pressed, kBonusSeconds
// + 8 before the continue handler is called directly, kBonusSeconds + 20 before the manager is
// told to start the next stage.
void SoakPlayer::OnLevelBonus(Corvane::LevelBonusPopup& popup) {
    if (!bonusPressed) {
        // The double once; when no video came of it, the plain bonus.
        if (bonusDouble && Press(popup.btnDouble.Get())) {
            bonusDouble = false;
            ++tally.doubles;
            return;
        }
        if (!bonusDouble && Press(popup.btnContinue.Get()))
            bonusPressed = true;
        if (bonusDouble && now - bonusOpenedAt > 6)
            bonusDouble = false;
    }
    // A popup whose buttons never took the tap is pressed for, then left behind.
    if (!bonusPressed && !bonusNudged && now - bonusOpenedAt > kBonusSeconds + 8) {
        engine::Log::Warning("autoplay: the level-bonus popup took no tap; continued for it");
        bonusNudged = true;
        popup.OnContinueButtonClicked();
    }
    if (now - bonusOpenedAt > kBonusSeconds + 20 && manager) {
        engine::Log::Warning(
            "autoplay: the level-bonus popup did not start the next stage; started directly");
        // Restarts the wait; otherwise the next stage would be started again on each later pass
        // while the popup stays up.
        bonusOpenedAt = now;
        manager->NextLevel(false);
    }
}

// dailyAt starts at the showing and again at a claim. Shown at 10.0 and collected at 11.0, the
// popup is pressed to close only after 13.5; with nothing to collect, after 12.5.
void SoakPlayer::OnDailyReward(Corvane::DailyRewardPopup& popup) {
    if (!dailyClaimed && Press(popup.btnCollect.Get())) {
        dailyClaimed = true;
        ++tally.claims;
        dailyAt = now;
        return;
    }
    // Closed once the entrance (or the coins of a claim) had time to land.
    if (now - dailyAt > 2.5)
        Press(popup.btnClose.Get());
}

void SoakPlayer::OnHome() {
    Corvane::HomeScreen* home = homeScreen.Get();
    if (!home)
        return;
    // One visit lasts until Play is pressed. Coming back from the knife screen finds atHome still
    // true, so the plans are kept and the clock does not move again.
    if (!atHome) {
        atHome = true;
        // Raised before the clock step below: visit 1 moves nothing, visits 2 and 3 one day each,
        // visit 4 two days, that is 172800 seconds.
        ++homeVisits;
        ++tally.visits;
        knivesVisited = dailyVisited = false;
        bought = 0;
        giftAsked = selectionChosen = false;
        wantKnife = 0;
        // A day has passed since the last visit (now and then two, which resets the ladder).
        if (homeVisits > 1)
            engine::Clock::Advance((homeVisits % 4 == 0 ? 2 : 1) * kSecondsPerDay);
    }
    if (!knivesVisited) {
        if (Press(home->btnKnives.Get())) {
            knivesVisited = true;
            knifeScreenSince = -1;
        }
        return;
    }
    if (!dailyVisited) {
        if (Press(home->btnDailyReward.Get()))
            dailyVisited = true;
        return;
    }
    if (Press(home->btnPlay.Get()))
        atHome = false;
}

bool SoakPlayer::PressCell(Corvane::KnifeScreen& screen, int knifeId) {
    for (const auto& cell : screen.KnifeItems())
        if (cell && cell->KnifeId() == knifeId)
            return Press(cell->GetComponent<engine::Button>());
    return false;
}

// Works out the next step afresh on each pass: buy, then choose, then equip, then leave. A step
// that still has something to do returns, so the later ones wait for it.
void SoakPlayer::OnKnifeScreen() {
    Corvane::KnifeScreen* screen = knifeScreen.Get();
    auto* inventory = Corvane::InventoryManager::Instance();
    if (!screen || !inventory || !manager)
        return;
    if (knifeScreenSince < 0)
        knifeScreenSince = now;
    // 0 means nothing selected here and no wish in wantKnife, so a real knife id must differ from
    // 0.
    const auto selected = [&] { return screen->SelectedKnife() ? screen->SelectedKnife()->Id() : 0; };
    const bool overstayed = now - knifeScreenSince > 60;
    if (overstayed)
        engine::Log::Warning("autoplay: a minute on the knife collection; going back");

    // The cheapest locked knife: bought when affordable; otherwise, every other visit, asked
    // for anyway, which leads to the free gift.
    const Corvane::Knife* cheapest = nullptr;
    for (const Corvane::Knife& knife : manager->GetAllKnives())
        if (!inventory->HasKnife(knife.Id()) && (!cheapest || knife.CoinPrice() < cheapest->CoinPrice()))
            cheapest = &knife;
    if (!overstayed && cheapest && bought < 2) {
        const bool affordable = inventory->Coin() >= cheapest->CoinPrice();
        // With 100 coins and a cheapest price of 150, visit 2 still presses unlock once, while
        // visit 3 goes straight on to the selection.
        if (affordable || (!giftAsked && homeVisits % 2 == 0)) {
            const int id = cheapest->Id();
            if (selected() != id) {
                PressCell(*screen, id);
                return;
            }
            if (Press(screen->btnUnlockKnife.Get())) {
                // `affordable` dates from before the press. `bought` counts presses and caps them
                // at two a visit; the later purchase is the one to be equipped.
                if (affordable) {
                    ++bought;
                    ++tally.purchases;
                    wantKnife = id;
                } else {
                    giftAsked = true;
                }
            }
            return;
        }
    }
    if (!selectionChosen) {
        // Set before the draw, so the choice is made once per visit and not again on each frame.
        selectionChosen = true;
        // Without a new knife, now and then another owned one.
        if (wantKnife == 0 && rng() % 2 == 0) {
            std::vector<int> owned;
            for (const Corvane::Knife& knife : manager->GetAllKnives())
                if (inventory->HasKnife(knife.Id()))
                    owned.push_back(knife.Id());
            if (!owned.empty())
                wantKnife = owned[rng() % owned.size()];
        }
    }
    // Repeats over several passes until the manager reports the wanted knife active; after that,
    // or past the minute, the back button is pressed.
    if (!overstayed && wantKnife != 0 && manager->ActiveKnifeId() != wantKnife) {
        if (selected() != wantKnife)
            PressCell(*screen, wantKnife);
        else if (Press(screen->btnUseKnife.Get()))
            ++tally.selections;
        return;
    }
    Press(screen->btnBack.Get());
}

void SoakPlayer::OnGame() {
    Corvane::GameManager& gm = *manager;
    auto* controller = Corvane::GameController::Exists() ? Corvane::GameController::Instance() : nullptr;
    Corvane::TargetBehaviour* target = controller ? controller->CurrentTarget() : nullptr;
    if (gm.GameState() != ::GameState::IDLE)
        idleSince = -1;
    if (gm.GameState() == ::GameState::PLAY && target) {
        if (target != planTarget.Get()) {
            planTarget = target;
            ++stageStarts;
            player->failOnPurpose = false;
            // At least 1, because the draws below take a remainder by it.
            const int knives = std::max(1, target->TotalKnife());
            // With failEvery at 5, stage starts 5, 10 and 15 fail. 0 turns this off and is tested
            // ahead of the remainder, which would divide by it.
            failThisStage = options.failEvery > 0 && stageStarts % options.failEvery == 0;
            // With 7 knives the threshold is 0 to 6 stuck knives. It is drawn even for stages that
            // will not fail, so the number of draws per stage stays the same.
            failAfter = static_cast<int>(rng() % static_cast<unsigned>(knives));
            pauseThisStage = !failThisStage && stageStarts % 7 == 3;
            pauseAfter = static_cast<int>(rng() % static_cast<unsigned>(knives));
        }
        const int stuck = static_cast<int>(target->HittedKnife().size());
        if (failThisStage && stuck >= failAfter)
            player->failOnPurpose = true;
        if (pauseThisStage && stuck >= pauseAfter && !services::Services::BlocksInput()) {
            pauseThisStage = false;
            ++tally.pauses;
            engine::Input::InjectBack();
            // Back goes through no button, so the wait that Press would set is set here.
            cooldown = 8;
            NoteProgress();
        }
        return;
    }
    // After a boss with no level-bonus popup to take the bonus from, the next stage starts.
    if (gm.GameState() == ::GameState::IDLE) {
        if (idleSince < 0)
            idleSince = now;
        if (now - idleSince > 2) {
            engine::Log::Warning("autoplay: the game stands idle with no popup; the next stage is started");
            idleSince = -1;
            gm.NextLevel(false);
        }
    }
}

}  // namespace autoplay
