// The level-failed popup over a real failed throw: which revive it offers, when the ways out
// show, the coin and video revives, and the interstitial cadence of restart and home.

#include "economy/InventoryManager.h"
#include "engine/ui/UIFadeGroup.h"
#include "tests/screens/MainSceneFixture.h"

namespace screens_test {

using services::AdRequest;

namespace {
const std::string kByVideo = "UI/Popups/LevelFailedPopup/Panel/Revive/ReviveByAds";
const std::string kByCoin = "UI/Popups/LevelFailedPopup/Panel/Revive/ReviveByCoin";
const std::string kRestart = "UI/Popups/LevelFailedPopup/Panel/Ways/Restart";
const std::string kHomeButton = "UI/Popups/LevelFailedPopup/Panel/Ways/Home";
const std::string kOK = "UI/Popups/MessagePopup/Panel/OK";
}  // namespace

class LevelFailedTest : public MainSceneTest {
protected:
    void FailFromHome() {
        PlayFromHome();
        FailStage();
    }
    // Runs 156 frames, just past the 2.5 s at which the ways out appear.
    void WaitForWaysOut() { StepSeconds(2.6); }
    // Counts from launch with no baseline, because each Launch builds a new GameRun with its own
    // fake services.
    int Interstitials() { return Ads().Count(AdRequest::ShowInterstitial); }
    int Coins() { return Corvane::InventoryManager::Instance()->Coin(); }
};

// Exactly one revive button, by the video rule: the video while one is ready and the last
// revive was not a video; otherwise the coins, at the revive price.
struct ReviveOffer {
    const char* name;
    bool videoReady;
    // Makes the test first revive by video and then fail again, so the offer checked is the one in
    // the second popup.
    bool afterVideoRevive;
    bool expectVideo;
};
void PrintTo(const ReviveOffer& c, std::ostream* os) {
    *os << c.name;
}
class ReviveOfferTest : public LevelFailedTest, public ::testing::WithParamInterface<ReviveOffer> {};

TEST_P(ReviveOfferTest, OffersExactlyOneRevive) {
    const ReviveOffer c = GetParam();
    Launch([&](GameRun& r) { r.fakes.ads->rewardedAvailable = c.videoReady; });
    FailFromHome();
    // The first revive needs a video whatever the case says, so one is made ready here. The case's
    // own value goes back before the second failure, so that the new popup opens under it.
    if (c.afterVideoRevive) {
        Ads().rewardedAvailable = true;
        StepSeconds(1);
        Press(kByVideo);
        ASSERT_TRUE(StepUntil([&] { return Manager().PlayOn(); }, 2));
        Ads().rewardedAvailable = c.videoReady;
        FailStage();
    }
    StepSeconds(1);
    EXPECT_EQ(Usable(kByVideo), c.expectVideo);
    EXPECT_EQ(Usable(kByCoin), !c.expectVideo);
    // Adding the two flags proves that one button is switched off altogether, where Usable alone
    // would also be false for a button that is merely disabled or covered.
    EXPECT_EQ(Find(kByVideo)->ActiveSelf() + Find(kByCoin)->ActiveSelf(), 1);
    // Checked in every case, so the price label must be right even while the coin button is
    // hidden.
    EXPECT_EQ(TextOf(kByCoin + "/Cost"), std::to_string(Manager().ReviveCost()));
}

// In AfterVideoRevive a video is ready, yet coins are expected, because the previous revive
// already used a video.
INSTANTIATE_TEST_SUITE_P(Cases, ReviveOfferTest,
                         ::testing::Values(ReviveOffer{"VideoReady", true, false, true},
                                           ReviveOffer{"NoVideo", false, false, false},
                                           ReviveOffer{"AfterVideoRevive", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelFailedTest, WaysOutShowAfterTwoAndAHalfSecondsAndTheBackKeyIsRefused) {
    Launch();
    FailFromHome();
    EXPECT_EQ(Manager().GameState(), ::GameState::PAUSE);
    // 2.3 s is just short of the 2.5 s mark; the 0.4 s further on carries the popup past it.
    StepSeconds(2.3);
    EXPECT_FALSE(Usable(kRestart));
    EXPECT_FALSE(Usable(kHomeButton));
    Back();
    EXPECT_TRUE(IsOpen(kFailed)) << "the back key must not leave the game paused with no popup";
    StepSeconds(0.4);
    EXPECT_TRUE(Usable(kRestart));
    EXPECT_TRUE(Usable(kHomeButton));
}

TEST_F(LevelFailedTest, ARevivePressBeforeTheWaysOutKeepsThemHidden) {
    Launch([](GameRun& r) { r.fakes.ads->rewardedAvailable = false; });
    FailFromHome();
    // Set after the failed play, so the balance is zero whatever the throws did to it.
    Corvane::InventoryManager::Instance()->SetCoin(0);
    StepSeconds(1);
    Press(kByCoin);  // too few coins: the notices come and go, the popup stays
    ASSERT_TRUE(IsOpen(kMessage));
    Press(kOK);
    // With the second before the press this makes over 3 s, so an entrance still on its timer
    // would have shown by now.
    StepSeconds(2);
    EXPECT_TRUE(IsOpen(kFailed));
    // The alpha is the telling check: Usable would also be false if another popup merely covered
    // the button.
    EXPECT_EQ(Get<engine::FadeGroup>(kFailedPanel + "Ways")->Alpha(), 0.0f);
    EXPECT_FALSE(Usable(kRestart));
}

TEST_F(LevelFailedTest, CoinReviveWithExactlyThePriceLeavesNothing) {
    Launch([](GameRun& r) { r.fakes.ads->rewardedAvailable = false; });
    FailFromHome();
    const int price = Manager().ReviveCost();
    // The exact price is the lowest balance that can pay, so this fails if the comparison ever
    // demands more than the price.
    Corvane::InventoryManager::Instance()->SetCoin(price);
    const int stage = Manager().ActiveLevel();
    StepSeconds(1);
    Press(kByCoin);
    EXPECT_EQ(Coins(), 0);
    EXPECT_EQ(Store().GetInt("coin_count", -1), 0);
    EXPECT_EQ(TextOf(kCoinText), "0");
    EXPECT_EQ(Manager().GameState(), ::GameState::PLAY);
    EXPECT_EQ(Manager().ActiveLevel(), stage);
    // The popup stops counting as open at once, but its object stays active until the fade ends,
    // which the last check waits for.
    EXPECT_FALSE(IsOpen(kFailed));
    // The popup fades out without taking a second press.
    EXPECT_FALSE(Usable(kByCoin));
    StepSeconds(0.5);
    EXPECT_FALSE(Find(kFailed)->ActiveSelf());
}

// The dialog keeps what it shows while it fades out, and is put back for its next showing
// only once it has gone.
TEST_F(LevelFailedTest, FadesOutWholeAndComesBackFresh) {
    Launch([](GameRun& r) { r.fakes.ads->rewardedAvailable = false; });
    FailFromHome();
    StepSeconds(3.2);  // the ways out have faded in
    auto group = [&](const char* path) {
        return Get<engine::FadeGroup>(std::string("UI/Popups/LevelFailedPopup/Panel/") + path)->Alpha();
    };
    ASSERT_FLOAT_EQ(group("Ways"), 1);
    Press(kRestart);
    const float rootAlpha = Get<engine::FadeGroup>(kFailed)->Alpha();
    EXPECT_GT(rootAlpha, 0);
    EXPECT_LT(rootAlpha, 1) << "fading out";
    EXPECT_FLOAT_EQ(group("Ways"), 1) << "the ways out went blank before the popup faded";
    EXPECT_FLOAT_EQ(group("Revive"), 1);
    StepSeconds(0.5);
    EXPECT_FALSE(Find(kFailed)->ActiveSelf());
    EXPECT_FLOAT_EQ(group("Ways"), 0);

    // The next failure starts from an empty dialog again.
    FailStage();
    EXPECT_LT(group("Ways"), 1);
}

TEST_F(LevelFailedTest, TooFewCoinsShowsTheNoticeThenTheFreeGift) {
    Launch([](GameRun& r) { r.fakes.ads->rewardedAvailable = false; });
    FailFromHome();
    const int price = Manager().ReviveCost();
    // One coin short is the other side of the price boundary; the balance must come through the
    // refused press unchanged.
    Corvane::InventoryManager::Instance()->SetCoin(price - 1);
    StepSeconds(1);
    Press(kByCoin);
    EXPECT_EQ(Coins(), price - 1);
    ASSERT_TRUE(IsOpen(kMessage));
    EXPECT_EQ(TextOf("UI/Popups/MessagePopup/Panel/Message"), "Not Enough Coins");
    EXPECT_TRUE(IsOpen(kFailed));
    Press(kOK);
    EXPECT_FALSE(IsOpen(kMessage));
    // Names come oldest first, so this order means the gift opened over the failed popup, which
    // stays beneath it. The size is asserted first because the entries are then read by index.
    const std::vector<std::string> open = OpenPopups();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0], "LevelFailedPopup");
    EXPECT_EQ(open[1], "FreeGiftPopup");
    EXPECT_EQ(Manager().GameState(), ::GameState::PAUSE);
}

TEST_F(LevelFailedTest, AWatchedVideoRevivesAndASkippedOneGoesHome) {
    for (bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "skipped");
        // Each pass starts a new run with fresh advertisement counts, but over the same settings
        // file, so the second pass is a restart of the game with the first one's stored data.
        Launch([&](GameRun& r) { r.fakes.ads->rewardedWatched = watched; });
        FailFromHome();
        StepSeconds(1);
        Press(kByVideo);
        EXPECT_EQ(Ads().Count(AdRequest::ShowRewarded), 1);
        StepSeconds(0.5);
        if (watched) {
            EXPECT_EQ(Manager().GameState(), ::GameState::PLAY);
            // This is the state behind the AfterVideoRevive case: a video revive rules out another
            // one straight after it.
            EXPECT_FALSE(Manager().CanReviveByAds());
            EXPECT_EQ(Screens().CurrentScreenId(), "game");
        } else {
            EXPECT_EQ(Manager().GameState(), ::GameState::IDLE);
            EXPECT_EQ(Screens().CurrentScreenId(), "main");
        }
        EXPECT_TRUE(OpenPopups().empty());
    }
}

// The video was ready when the popup opened but is gone when pressed: the notice shows, and
// the player can still revive by coins or leave, instead of sitting in a paused game.
TEST_F(LevelFailedTest, AVideoPressWithNoVideoLeavesAWayOn) {
    Launch();
    FailFromHome();
    StepSeconds(1);
    // Switched off only once the popup is up, so the video button is already on offer when its
    // video disappears.
    Ads().rewardedAvailable = false;
    Press(kByVideo);
    EXPECT_EQ(Ads().Count(AdRequest::ShowRewarded), 0);
    ASSERT_TRUE(IsOpen(kMessage));
    EXPECT_EQ(TextOf("UI/Popups/MessagePopup/Panel/Message"), "No Video Ads Available");
    Press(kOK);
    StepSeconds(0.3);
    EXPECT_TRUE(IsOpen(kFailed));
    // The coin button has taken over in the same popup, without another failure.
    EXPECT_TRUE(Usable(kByCoin));
    // Unlike the coin press without enough coins, this early press must not hold back the ways
    // out.
    StepSeconds(2);
    EXPECT_TRUE(Usable(kHomeButton));
    Press(kHomeButton);
    EXPECT_EQ(Screens().CurrentScreenId(), "main");
    EXPECT_EQ(Manager().GameState(), ::GameState::IDLE);
}

// Failures of one stage: 1st restart, 2nd restart (interstitial), 3rd home (interstitial).
TEST_F(LevelFailedTest, RestartAndHomeShowInterstitialsAtTheirCadence) {
    Launch([](GameRun& r) { r.fakes.ads->rewardedAvailable = false; });
    FailFromHome();
    WaitForWaysOut();
    Press(kRestart);
    EXPECT_EQ(Interstitials(), 0);
    EXPECT_EQ(Manager().Score(), 0);
    EXPECT_EQ(TextOf(kGame + "Score"), "0");
    EXPECT_EQ(Manager().GameState(), ::GameState::PLAY);

    FailStage();
    // The count carries over a restart of the same stage, and the cadence depends on it.
    EXPECT_EQ(Manager().LevelFailedCount(), 2);
    WaitForWaysOut();
    Press(kRestart);
    EXPECT_EQ(Interstitials(), 1);
    EXPECT_EQ(Manager().GameState(), ::GameState::PLAY);  // restarted behind the advertisement

    StepSeconds(0.5);
    FailStage();
    WaitForWaysOut();
    Press(kHomeButton);
    // The count is cumulative: one from the second restart and one from going home after the third
    // failure.
    EXPECT_EQ(Interstitials(), 2);
    EXPECT_EQ(Screens().CurrentScreenId(), "main");
    EXPECT_EQ(Manager().GameState(), ::GameState::IDLE);
}

TEST_F(LevelFailedTest, HomeOnTheFirstFailureShowsNoInterstitial) {
    Launch([](GameRun& r) { r.fakes.ads->rewardedAvailable = false; });
    FailFromHome();
    WaitForWaysOut();
    Press(kHomeButton);
    // Same button as in the cadence test, but on failure 1 instead of 3, so it is the number of
    // failures and not the way out that brings the advertisement.
    EXPECT_EQ(Interstitials(), 0);
    EXPECT_EQ(Screens().CurrentScreenId(), "main");
    // Leaving after a failure keeps the player on the same stage.
    EXPECT_EQ(TextOf(kHome + "Stage"), "STAGE 1");
}

}  // namespace screens_test
