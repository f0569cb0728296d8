#include <gtest/gtest.h>

#include <string>

#include "tests/economy/RewardsFixture.h"

namespace rewards_test {
namespace {

class FreeGiftTest : public RewardsFixture {
protected:
    int Coins() { return Store().GetInt("coin_count", 100); }
    void Claim() {
        Tap(freeGift->btnClaim);
        StepSeconds(0.5f);
    }
};

// Each showing offers a new amount from 75 to 149, and the label shows it.
TEST_F(FreeGiftTest, OfferLiesBetween75And149) {
    Build();
    int lowest = 1000, highest = 0;
    for (int i = 0; i < 300; ++i) {
        popups->Show("free_gift");
        const int amount = freeGift->RewardAmount();
        lowest = std::min(lowest, amount);
        highest = std::max(highest, amount);
        ASSERT_EQ(freeGift->textAmount->GetText(), std::to_string(amount));
        freeGift->Hide(true);
        Step();
    }
    EXPECT_EQ(lowest, 75);
    EXPECT_EQ(highest, 149);
}

// A video watched to the end opens the reward-granted popup with the offer; closing that
// stores the coins at once and flies ten coins into the counter, which counts up to them.
TEST_F(FreeGiftTest, WatchedVideoPaysTheOffer) {
    Store().SetInt("coin_count", 40);
    Build();
    OpenPopup("free_gift");
    const int offer = freeGift->RewardAmount();
    Claim();
    EXPECT_FALSE(IsOpen(freeGift));
    EXPECT_EQ(fakes.ads->Count(services::AdRequest::ShowRewarded), 1);
    StepSeconds(0.5f);
    ASSERT_TRUE(IsOpen(granted));
    EXPECT_EQ(granted->textAmount->GetText(), std::to_string(offer));
    EXPECT_EQ(Coins(), 40);

    Tap(granted->btnClaim);
    EXPECT_EQ(Coins(), 40 + offer);
    StepSeconds(0.3f);
    EXPECT_EQ(FlyingCoins(), Corvane::RewardGrantedPopup::kFlyingCoins);
    StepSeconds(2.5f);
    EXPECT_EQ(coinBar->textNumber->GetText(), std::to_string(40 + offer));
    EXPECT_FALSE(IsOpen(granted));
    EXPECT_EQ(Coins(), 40 + offer);  // paid once
}

// No coins without a video watched to the end: skipped, unavailable, or the gift declined.
TEST_F(FreeGiftTest, NothingIsPaidWithoutAWatchedVideo) {
    Build();
    fakes.ads->rewardedWatched = false;
    OpenPopup("free_gift");
    Claim();
    StepSeconds(1);
    EXPECT_FALSE(IsOpen(granted));
    EXPECT_FALSE(IsOpen(message));

    fakes.ads->rewardedAvailable = false;
    OpenPopup("free_gift");
    Claim();
    ASSERT_TRUE(IsOpen(message));
    EXPECT_EQ(message->textMessage->GetText(), "No Video Ads Available");
    Tap(message->btnOK);
    StepSeconds(0.5f);

    fakes.ads->rewardedAvailable = true;
    fakes.ads->rewardedWatched = true;
    OpenPopup("free_gift");
    Tap(freeGift->btnClose);
    StepSeconds(1);
    EXPECT_FALSE(IsOpen(freeGift));
    EXPECT_FALSE(IsOpen(granted));
    EXPECT_EQ(fakes.ads->Count(services::AdRequest::ShowRewarded), 1);
    EXPECT_EQ(Coins(), 100);
}

// The reward-granted popup pays only an int amount it was given.
TEST_F(FreeGiftTest, GrantedPopupWithoutAnAmountPaysNothing) {
    Build();
    popups->Show("item_granted", {std::string("120")});
    StepSeconds(0.5f);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "amount"));
    Tap(granted->btnClaim);
    EXPECT_EQ(Coins(), 100);
}

// Pictures of both popups for the art review (only with CORVANE_PICTURES_DIR).
TEST_F(FreeGiftTest, Pictures) {
    if (!std::getenv("CORVANE_PICTURES_DIR"))
        GTEST_SKIP() << "set CORVANE_PICTURES_DIR to write the pictures";
    Store().SetInt("coin_count", 40);
    withRenderer = true;
    Build();
    OpenPopup("free_gift");
    Capture("free_gift");
    Claim();
    StepSeconds(0.5f);
    Capture("item_granted");
    Tap(granted->btnClaim);
    StepSeconds(0.45f);
    Capture("item_granted_coins_flying");
}

}  // namespace
}  // namespace rewards_test
