#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <functional>
#include <string>

#include "economy/DailyRewardItemView.h"
#include "economy/RewardItemView.h"
#include "economy/TextTimer.h"
#include "tests/economy/RewardsFixture.h"

namespace rewards_test {
namespace {

using Corvane::DailyRewardItemView;
using Corvane::RewardManager;

class DailyRewardTest : public RewardsFixture {
protected:
    DailyRewardItemView* Card(int day) const {
        for (const auto& card : dailyPopup->dailyRewardItemViews)
            if (card && card->DaysTo() == day)
                return card.Get();
        return nullptr;
    }
    bool Highlighted(int day) const {
        DailyRewardItemView* card = Card(day);
        return card && card->imgOutline->GetColor() == card->activeColor;
    }
    bool Covered(int day) const {
        DailyRewardItemView* card = Card(day);
        return card && card->rewards.front()->goBlocking->ActiveSelf();
    }
    int CoveredCount() const {
        int n = 0;
        for (int day = 1; day <= 7; ++day)
            n += Covered(day) ? 1 : 0;
        return n;
    }
    int Coins() { return Store().GetInt("coin_count", 100); }
    std::string TimerText() const { return dailyPopup->textTimer->GetComponent<Text>()->GetText(); }
    bool Due() const { return Live(dailyPopup->cgCollectButton) && dailyPopup->cgTimer->Alpha() == 0; }
    bool Waiting() const {
        return !Live(dailyPopup->cgCollectButton) && dailyPopup->cgCollectButton->Alpha() == 0 &&
               dailyPopup->cgTimer->Alpha() == 1 && dailyPopup->textTimer->IsRunning();
    }
    void Collect() { Tap(dailyPopup->btnCollect); }
    void Reopen() {
        dailyPopup->Hide(true);
        StepSeconds(0.5f);
        OpenPopup("daily_reward");
    }
    // The game started anew (a new main scene) on that date; `stored` may change the store
    // while no reward manager holds it.
    void RestartOn(const LocalDateTime& when, const std::function<void()>& stored = nullptr) {
        Clock::Set(when);
        engine.DestroyImmediate(RewardManager::Instance()->GetSceneObject());
        if (stored)
            stored();
        Spawn("RewardManager");
        Step();
    }
};

// A new player: day 1 due, claimed with a tap; the coins and the claim are stored at once, the
// countdown to midnight takes the button's place, the ladder moves on.
TEST_F(DailyRewardTest, FreshPlayerClaimsDayOneAndWaitsForMidnight) {
    Build();
    Tap(homeScreen->btnDailyReward);
    StepSeconds(0.5f);
    ASSERT_TRUE(IsOpen(dailyPopup));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "daily reward ==> 1 / 1"));
    EXPECT_TRUE(Due());
    EXPECT_TRUE(Highlighted(1));
    EXPECT_FALSE(Highlighted(2));
    EXPECT_EQ(CoveredCount(), 0);
    EXPECT_TRUE(fakes.ads->Count(services::AdRequest::HideBanner) > 0);

    Collect();
    EXPECT_EQ(Coins(), 150);
    EXPECT_EQ(Store().GetInt("active_day_reward"), 2);
    EXPECT_EQ(Store().GetString("last_reward_timestamp"), "20250310");
    EXPECT_TRUE(log.Contains(LogLevel::Info, "dayReward ==> 1"));
    EXPECT_TRUE(Waiting());
    EXPECT_EQ(TimerText(), "11:59:59");
    EXPECT_TRUE(Covered(1));
    EXPECT_TRUE(Highlighted(2));
    EXPECT_FALSE(Highlighted(1));
    EXPECT_EQ(CoveredCount(), 1);
    EXPECT_EQ(RewardManager::Instance()->ActiveDayReward(), 2);

    // Ten coins fly into the counter, which counts up to the stored balance.
    StepSeconds(0.3f);
    EXPECT_EQ(FlyingCoins(), 10);
    StepSeconds(2.2f);
    EXPECT_EQ(coinBar->textNumber->GetText(), "150");

    // Reopening the same day: still waiting, the day passed covered.
    Reopen();
    EXPECT_TRUE(Waiting());
    EXPECT_TRUE(Covered(1));
    EXPECT_TRUE(Highlighted(2));
    EXPECT_EQ(Coins(), 150);

    dailyPopup->Hide(true);
    StepSeconds(0.5f);
    EXPECT_FALSE(dailyPopup->textTimer->IsRunning());
    EXPECT_TRUE(fakes.ads->BannerShown());
}

// Consecutive days climb the ladder; a missed day starts it again at day 1, also when the game
// stayed open meanwhile; day 7 stays day 7.
TEST_F(DailyRewardTest, LadderClimbsResetsAndStopsAtSeven) {
    Build();
    OpenPopup("daily_reward");
    Collect();
    EXPECT_EQ(Coins(), 150);

    Clock::Advance(86400);
    Reopen();
    EXPECT_TRUE(Due());
    EXPECT_TRUE(Highlighted(2));
    EXPECT_TRUE(Covered(1));
    Collect();
    EXPECT_EQ(Coins(), 225);
    EXPECT_EQ(Store().GetInt("active_day_reward"), 3);

    // Two days later, without a restart of the game.
    Clock::Advance(2 * 86400);
    Reopen();
    EXPECT_TRUE(Due());
    EXPECT_TRUE(Highlighted(1));
    EXPECT_EQ(CoveredCount(), 0);
    Collect();
    EXPECT_EQ(Coins(), 275);
    EXPECT_EQ(Store().GetInt("active_day_reward"), 2);

    // Two days later again, the game started anew.
    RestartOn(Clock::Now().AddSeconds(2 * 86400));
    Reopen();
    EXPECT_TRUE(Due());
    EXPECT_TRUE(Highlighted(1));

    // A player on day 7.
    RestartOn(Clock::Now(), [this] {
        Store().SetInt("active_day_reward", 7);
        Store().SetString("last_reward_timestamp", Clock::Now().AddSeconds(-86400).Format("yyyyMMdd"));
    });
    Reopen();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "daily reward ==> 1 / 7"));
    EXPECT_TRUE(Highlighted(7));
    EXPECT_EQ(CoveredCount(), 6);
    const int before = Coins();
    Collect();
    EXPECT_EQ(Coins(), before + 500);
    EXPECT_EQ(Store().GetInt("active_day_reward"), 7);
    EXPECT_TRUE(Highlighted(7));
    EXPECT_FALSE(Covered(7));
    Clock::Advance(86400);
    Reopen();
    EXPECT_TRUE(Due());
    EXPECT_TRUE(Highlighted(7));
}

// The countdown of a claim at 23:59:30 ends at midnight and brings the collect button back;
// the next press pays the next day.
TEST_F(DailyRewardTest, CountdownEndsAtMidnightWithTheCollectButton) {
    Clock::Set(At(2025, 3, 10, 23, 59, 30));
    Build();
    OpenPopup("daily_reward");
    Collect();
    EXPECT_TRUE(Waiting());
    EXPECT_EQ(TimerText(), "00:00:29");
    StepSeconds(20);
    Clock::Advance(20);
    EXPECT_EQ(TimerText(), "00:00:09");
    StepSeconds(10);
    Clock::Advance(10);
    EXPECT_TRUE(Due());
    EXPECT_FALSE(Live(dailyPopup->cgTimer));
    Collect();
    EXPECT_EQ(Coins(), 225);
    EXPECT_EQ(Store().GetString("last_reward_timestamp"), "20250311");
    EXPECT_EQ(Store().GetInt("active_day_reward"), 3);
}

// Game time stands still in the background; coming back after midnight ends the countdown at
// once, coming back before it sets the countdown from the clock.
TEST_F(DailyRewardTest, ResumeSetsTheCountdownFromTheClock) {
    Clock::Set(At(2025, 3, 10, 22, 0, 0));
    Build();
    OpenPopup("daily_reward");
    Collect();
    EXPECT_EQ(TimerText(), "01:59:59");
    engine.SendApplicationPause(true);
    Clock::Advance(3600);
    engine.SendApplicationPause(false);
    Step();
    EXPECT_EQ(TimerText(), "00:59:59");
    EXPECT_TRUE(Waiting());
    engine.SendApplicationPause(true);
    Clock::Advance(2 * 3600);
    engine.SendApplicationPause(false);
    Step();
    EXPECT_TRUE(Due());
}

// A claim is on disk the moment it is made, coins included: killing the game right after it
// (no pause, no clean exit) loses nothing.
TEST_F(DailyRewardTest, ClaimSurvivesAKillRightAfterIt) {
    const std::string dir = ::testing::TempDir() + "daily_kill_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    storePath = dir + "/settings.db";
    std::filesystem::remove(storePath);
    Build();
    OpenPopup("daily_reward");
    Collect();

    SettingsStore afterKill;
    ASSERT_TRUE(afterKill.Open(storePath));
    EXPECT_EQ(afterKill.GetInt("coin_count", -1), 150);
    EXPECT_EQ(afterKill.GetInt("active_day_reward", -1), 2);
    EXPECT_EQ(afterKill.GetString("last_reward_timestamp"), "20250310");
    afterKill.Close();
    std::filesystem::remove_all(dir);
}

// Content and store faults never leave the popup without a way on.
TEST_F(DailyRewardTest, BadDateMissingCardAndEmptyCardKeepThePopupGoing) {
    Store().SetInt("active_day_reward", 4);
    Store().SetString("last_reward_timestamp", "10/03/2025");
    Build();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "'10/03/2025'"));
    OpenPopup("daily_reward");
    EXPECT_TRUE(Due());
    EXPECT_TRUE(Highlighted(1));

    // A card authored without rewards: its day counts as claimed.
    Card(1)->rewards.clear();
    Collect();
    EXPECT_TRUE(Waiting());
    EXPECT_EQ(Coins(), 100);
    EXPECT_EQ(Store().GetInt("active_day_reward"), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "has no rewards"));

    // A day that has no card: the ladder goes on from day 1.
    dailyPopup->dailyRewardItemViews.erase(dailyPopup->dailyRewardItemViews.begin() + 1);
    Clock::Advance(86400);
    Reopen();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no day card for day 2"));
    EXPECT_TRUE(Due());
    EXPECT_TRUE(Highlighted(1));
    Collect();
    EXPECT_TRUE(Waiting());
    EXPECT_EQ(Store().GetInt("active_day_reward"), 2);
}

// Pictures of the popup for the art review (only with CORVANE_PICTURES_DIR).
TEST_F(DailyRewardTest, Pictures) {
    if (!std::getenv("CORVANE_PICTURES_DIR"))
        GTEST_SKIP() << "set CORVANE_PICTURES_DIR to write the pictures";
    Store().SetInt("active_day_reward", 3);
    Store().SetString("last_reward_timestamp", "20250309");
    Store().SetInt("coin_count", 1250);
    withRenderer = true;
    Build();
    OpenPopup("daily_reward");
    Capture("daily_reward_due");
    Collect();
    StepSeconds(3);
    Capture("daily_reward_waiting");
}

}  // namespace
}  // namespace rewards_test
