// The level-bonus popup after a real cleared boss stage: its timed entrance, the bonus stored
// once, the coin fly-in and count-up, and the next stage with or without an interstitial.

#include "economy/InventoryManager.h"
#include "screens/LevelBonusPopup.h"
#include "tests/screens/MainSceneFixture.h"

namespace screens_test {

using services::AdRequest;

namespace {
const std::string kDouble = "UI/Popups/LevelBonusPopup/Panel/Double/DoubleButton";
const std::string kContinue = "UI/Popups/LevelBonusPopup/Panel/Continue/ContinueButton";
}  // namespace

class LevelBonusTest : public MainSceneTest {
protected:
    // Plays stage 5, the first boss, until its bonus popup is up.
    void ReachBonus(const std::function<void(GameRun&)>& script = {}) {
        // Launch runs this lambda before it loads the main scene, so the stored level is in place
        // when the game starts. The test's own script comes last and can still override it.
        Launch([&](GameRun& r) {
            r.engine.Settings().SetInt("active_level", 5);
            if (script)
                script(r);
        });
        PlayFromHome();
        ClearBossStage();
        // Both baselines are taken with the popup already up, so advertisements and coins from the
        // boss stage itself don't count towards a test's differences.
        interstitialsBefore = Ads().Count(AdRequest::ShowInterstitial);
        coinsBefore = Corvane::InventoryManager::Instance()->Coin();
    }
    int Coins() { return Corvane::InventoryManager::Instance()->Coin(); }
    int Reward() { return Get<Corvane::LevelBonusPopup>(kBonus)->RewardAmount(); }

    int interstitialsBefore = 0;
    int coinsBefore = 0;
};

TEST_F(LevelBonusTest, EntranceOffersTheDoubleAtOneSecondAndContinueAtThree) {
    ReachBonus();
    EXPECT_EQ(Manager().GameState(), ::GameState::IDLE);
    // The double button's label carries the doubled amount from the start, while the reward label
    // is still counting up. A label of 160 gives a reward of 80; the allowed labels run from 130
    // to 230.
    const int reward = std::stoi(TextOf(kDouble + "/Amount")) / 2;
    EXPECT_GE(reward, 65);
    EXPECT_LE(reward, 115);
    EXPECT_FALSE(Usable(kDouble));
    StepSeconds(1.6);
    EXPECT_TRUE(Usable(kDouble));
    EXPECT_EQ(TextOf(kBonusPanel + "Reward/Amount"), std::to_string(reward)) << "counted up by now";
    EXPECT_FALSE(Usable(kContinue));
    // The two waits add up to 3.2 s, just past the three-second mark.
    StepSeconds(1.6);
    EXPECT_TRUE(Usable(kContinue));
    Back();
    EXPECT_TRUE(IsOpen(kBonus)) << "the back key must not drop the bonus and the next stage";
}

struct BonusCase {
    const char* name;
    bool pressDouble;
    bool videoWatched;
    // Expected payout as a multiple of the reward: 2 only when the video is watched to its end.
    int multiplier;
    bool interstitial;
};
// GoogleTest finds this by argument lookup, so it must stay in the struct's namespace; without it
// a failing case is printed as raw bytes.
void PrintTo(const BonusCase& c, std::ostream* os) {
    *os << c.name;
}
class BonusOutcomeTest : public LevelBonusTest, public ::testing::WithParamInterface<BonusCase> {};

TEST_P(BonusOutcomeTest, StoresTheBonusOnceAndStartsTheNextStageAfterTheFlyIn) {
    const BonusCase c = GetParam();
    ReachBonus([&](GameRun& r) { r.fakes.ads->rewardedWatched = c.videoWatched; });
    // Past both entrance times, so either button can be pressed whichever case runs.
    StepSeconds(3.6);
    const int reward = Reward();
    Press(c.pressDouble ? kDouble : kContinue);
    // Polls for up to 60 frames, so the payout need not land in the very frame of the press.
    ASSERT_TRUE(StepUntil([&] { return Coins() != coinsBefore; }, 1));
    const int paid = reward * c.multiplier;
    EXPECT_EQ(Coins(), coinsBefore + paid);
    // The stored value is already complete while the label still lags behind. The -1 default tells
    // a missing key from a stored zero.
    EXPECT_EQ(Store().GetInt("coin_count", -1), coinsBefore + paid);

    // The offers stay in sight during the fly-in but take no second press.
    EXPECT_FALSE(Usable(kContinue));
    EXPECT_FALSE(Usable(kDouble));

    // The counter counts up over the 2.05 s fly-in; the next stage waits for it.
    StepSeconds(1.0);
    const int shown = std::stoi(TextOf(kCoinText));
    EXPECT_GT(shown, coinsBefore);
    EXPECT_LT(shown, coinsBefore + paid);
    EXPECT_EQ(Manager().ActiveLevel(), 5);
    EXPECT_EQ(Manager().GameState(), ::GameState::IDLE);

    // About 1.05 s of the fly-in is left here, so two seconds is enough.
    ASSERT_TRUE(StepUntil([&] { return Manager().PlayOn(); }, 2));
    EXPECT_EQ(TextOf(kCoinText), std::to_string(coinsBefore + paid));
    EXPECT_EQ(Manager().ActiveLevel(), 6);
    EXPECT_EQ(TextOf(kGame + "Stage"), "STAGE 6");
    EXPECT_EQ(Ads().Count(AdRequest::ShowInterstitial) - interstitialsBefore, c.interstitial ? 1 : 0);
    // One more second gives a repeated callback time to show itself as stage 7 or a second payout.
    StepSeconds(1);
    EXPECT_FALSE(Find(kBonus)->ActiveSelf());
    EXPECT_EQ(Manager().ActiveLevel(), 6) << "one next stage only";
    EXPECT_EQ(Coins(), coinsBefore + paid);
}

INSTANTIATE_TEST_SUITE_P(Cases, BonusOutcomeTest,
                         ::testing::Values(BonusCase{"Continue", false, true, 1, true},
                                           BonusCase{"DoubledByVideo", true, true, 2, false},
                                           BonusCase{"VideoClosedEarly", true, false, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelBonusTest, NoVideoForTheDoubleKeepsBothOffers) {
    ReachBonus([](GameRun& r) { r.fakes.ads->rewardedAvailable = false; });
    StepSeconds(3.6);
    Press(kDouble);
    ASSERT_TRUE(IsOpen(kMessage));
    EXPECT_EQ(TextOf("UI/Popups/MessagePopup/Panel/Message"), "No Video Ads Available");
    Press("UI/Popups/MessagePopup/Panel/OK");
    // Usable casts a ray at the button, so the closing message must be out of the way first.
    StepSeconds(0.3);
    EXPECT_EQ(Coins(), coinsBefore);
    EXPECT_TRUE(Usable(kDouble));
    EXPECT_TRUE(Usable(kContinue));
}

}  // namespace screens_test
