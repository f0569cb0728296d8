/*
 * Checks the daily reward ladder and its countdown label against a clock pinned to noon on 10
 * March 2025. Ladder tests that need stored state write it first, then call Start, whose one
 * engine step makes the manager judge the stored day and claim date, and then compare manager,
 * store and captured log. The clock stands still until a test moves it, so fixed dates such as
 * "20250309" can be expected. The label tests check the formatting alone, then drive a timer frame
 * by frame.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "economy/RewardManager.h"
#include "economy/TextTimer.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"

using namespace engine;

namespace Corvane {
namespace {

class RewardClockTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::Set({2025, 3, 10, 12, 0, 0}); }
    void TearDown() override { Clock::UseSystemClock(); }

    // The manager with its first frame run, as at the start of the main scene.
    RewardManager* Start() {
        auto* manager = scene.CreateObject("RewardManager")->AddComponent<RewardManager>();
        engine.Step(1 / 60.0f);
        return manager;
    }
    // Counts from the pinned date, so it needs SetUp's clock: -1 gives "20250309" and 3 gives
    // "20250313".
    static std::string DaysFromToday(int days) {
        return Clock::Now().AddSeconds(static_cast<std::int64_t>(days) * 86400).Format("yyyyMMdd");
    }

    // Declared before the engine, so it captures from the engine's construction to its
    // destruction. The scene and store references are taken from the engine and so come after it.
    LogCapture log;
    Engine engine;
    Scene& scene = engine.CreateScene("Main");
    SettingsStore& store = engine.Settings();
};

TEST_F(RewardClockTest, FreshInstallOffersDayOneSinceYesterday) {
    RewardManager* manager = Start();
    EXPECT_EQ(manager->ActiveDayReward(), 1);
    EXPECT_EQ(manager->LastRewardTimestamp(), "20250309");
    EXPECT_EQ(manager->GetDiffDayReward(), 1);
    EXPECT_EQ(log.CountOf(LogLevel::Warning), 0);
}

struct StoredLadder {
    int day;
    int lastClaimDaysAgo;
    int dayAfterStart;
};

class RewardClockLadderTest : public RewardClockTest, public ::testing::WithParamInterface<StoredLadder> {};

// Consecutive days keep the ladder, a missed day resets it, a date in the future (the clock
// set back) resets nothing.
TEST_P(RewardClockLadderTest, FirstFrameKeepsOrResetsTheDay) {
    const StoredLadder c = GetParam();
    store.SetInt("active_day_reward", c.day);
    store.SetString("last_reward_timestamp", DaysFromToday(-c.lastClaimDaysAgo));
    RewardManager* manager = Start();
    EXPECT_EQ(manager->ActiveDayReward(), c.dayAfterStart);
    // The difference still follows the stored date after a reset: for {5, 2, 1} the day drops to 1
    // but the result stays 2, and for the future date it is -3.
    EXPECT_EQ(manager->GetDiffDayReward(), c.lastClaimDaysAgo);
}

// Day 7 claimed yesterday stays 7, with no wrap back to 1 at start. The row of 400 days reaches
// back to 4 February 2024, so the day count has to work across a year's end.
INSTANTIATE_TEST_SUITE_P(Days, RewardClockLadderTest,
                         ::testing::Values(StoredLadder{4, 1, 4}, StoredLadder{5, 2, 1},
                                           StoredLadder{3, 0, 3}, StoredLadder{7, 1, 7},
                                           StoredLadder{6, -3, 6}, StoredLadder{2, 400, 1}));

class RewardClockBadStoreTest : public RewardClockTest, public ::testing::WithParamInterface<const char*> {};

// A date that does not parse counts as no claim: the ladder starts at day 1, due at once.
TEST_P(RewardClockBadStoreTest, UnreadableDateIsNoClaimAndIsReported) {
    store.SetInt("active_day_reward", 5);
    store.SetString("last_reward_timestamp", GetParam());
    RewardManager* manager = Start();
    EXPECT_EQ(manager->ActiveDayReward(), 1);
    EXPECT_EQ(manager->LastRewardTimestamp(), "20250309");
    EXPECT_EQ(manager->GetDiffDayReward(), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, std::string("'") + GetParam() + "'"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "last_reward_timestamp"));
}

// One fault each: dashes, a well-formed date that does not exist (30 February), seven digits, a
// word, and nine digits that begin with a valid date.
INSTANTIATE_TEST_SUITE_P(Values, RewardClockBadStoreTest,
                         ::testing::Values("2025-03-09", "20250230", "2025039", "yesterday", "202503091"));

TEST_F(RewardClockTest, StoredDayOutsideTheLadderStartsAgainAtOne) {
    // 0 and 8 sit just outside the ladder's 1 to 7. The claim is dated yesterday, so a missed day
    // cannot be what resets the ladder here.
    for (int bad : {0, -2, 8, 1000}) {
        store.SetInt("active_day_reward", bad);
        store.SetString("last_reward_timestamp", DaysFromToday(-1));
        RewardManager* manager = Start();
        EXPECT_EQ(manager->ActiveDayReward(), 1) << bad;
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "active_day_reward")) << bad;
        engine.DestroyImmediate(manager->GetSceneObject());
        log.Clear();
    }
}

TEST_F(RewardClockTest, RemainingTimeRunsToLocalMidnight) {
    RewardManager* manager = Start();
    Clock::Set({2025, 3, 10, 23, 59, 30});
    EXPECT_EQ(manager->GetRemainingTime(), 30);
    Clock::Set({2025, 3, 11, 0, 0, 0});
    EXPECT_EQ(manager->GetRemainingTime(), 86400);
    Clock::Set({2024, 12, 31, 18, 30, 15});  // over a year's end
    EXPECT_EQ(manager->GetRemainingTime(), 5 * 3600 + 29 * 60 + 45);
}

// The state lives in memory between the first frame and a pause; a pause stores it, a claim
// stores it at once, and a manager that goes before its first frame leaves the store alone.
TEST_F(RewardClockTest, PauseAndClaimStoreAndAnEarlyEndKeepsTheStore) {
    store.SetInt("active_day_reward", 5);
    store.SetString("last_reward_timestamp", DaysFromToday(-3));
    RewardManager* manager = Start();
    EXPECT_EQ(store.GetInt("active_day_reward"), 5);  // the reset to day 1 is in memory only
    manager->OnApplicationPause(false);
    EXPECT_EQ(store.GetInt("active_day_reward"), 5);
    manager->OnApplicationPause(true);
    EXPECT_EQ(store.GetInt("active_day_reward"), 1);
    EXPECT_EQ(store.GetString("last_reward_timestamp"), DaysFromToday(-3));

    manager->RewardClaimed(2);
    EXPECT_EQ(store.GetInt("active_day_reward"), 2);
    EXPECT_EQ(store.GetString("last_reward_timestamp"), "20250310");
    EXPECT_EQ(manager->GetDiffDayReward(), 0);
    // Removed before the 6 is written below, so nothing this manager does at its end can touch
    // that row.
    engine.DestroyImmediate(manager->GetSceneObject());

    store.SetInt("active_day_reward", 6);
    auto* early = scene.CreateObject("Early")->AddComponent<RewardManager>();
    // No step runs in between, so this manager never has its first frame; storing its state now
    // would overwrite the 6.
    engine.DestroyImmediate(early->GetSceneObject());
    EXPECT_EQ(store.GetInt("active_day_reward"), 6);
    EXPECT_EQ(store.GetString("last_reward_timestamp"), "20250310");
}

// ---- countdown label ----

TEST(TextTimerFormat, ShowsTheDayPartAsHoursMinutesSeconds) {
    struct Case {
        double seconds;
        const char* shown;
    };
    // 59.4 is cut to 59 while 59.9996 reaches the full minute, so a tiny shortfall is rounded away
    // before the seconds are cut. 90000 s is 25 hours, of which the day is dropped and 01:00:00 is
    // shown.
    for (const Case c :
         {Case{0, "00:00:00"}, Case{59.4, "00:00:59"}, Case{59.9996, "00:01:00"}, Case{3661, "01:01:01"},
          Case{86399, "23:59:59"}, Case{90000, "01:00:00"}, Case{-5, "00:00:00"}})
        EXPECT_EQ(TextTimer::Format(TextTimer::ToSpan(c.seconds)), c.shown) << c.seconds;
}

TEST_F(RewardClockTest, CountdownShowsEverySecondAndFinishesOnce) {
    SceneObject* label = scene.CreateObject("Timer", std::make_unique<UIRect>());
    auto* text = label->AddComponent<Text>();
    auto* timer = label->AddComponent<TextTimer>();
    int finished = 0;
    timer->OnTimerFinish.AddListener([&] { ++finished; });
    timer->RunTimer(30);
    EXPECT_EQ(text->GetText(), "00:00:30");
    engine.Step(1 / 60.0f);
    EXPECT_EQ(text->GetText(), "00:00:29");
    // With the step above this makes 1799 frames, leaving about 1/60 s: the label already reads
    // zero, but the finish has not fired.
    for (int i = 0; i < 30 * 60 - 2; ++i)
        engine.Step(1 / 60.0f);
    EXPECT_EQ(text->GetText(), "00:00:00");
    EXPECT_EQ(finished, 0);
    for (int i = 0; i < 120; ++i)
        engine.Step(1 / 60.0f);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(timer->remainingTime, 0);

    // A listener that starts the next countdown is honoured; a cancelled one stands still.
    timer->OnTimerFinish.RemoveAllListeners();
    timer->OnTimerFinish.AddListener([timer] { timer->RunTimer(90000); });
    // Shorter than one frame, so the next step finishes it and the listener starts the new
    // countdown inside that step. The label then reads the full 25 hours as 01:00:00, so none of
    // that frame's time is taken off.
    timer->RunTimer(0.01);
    engine.Step(1 / 60.0f);
    EXPECT_EQ(text->GetText(), "01:00:00");
    timer->CancelTimer();
    engine.Step(1);
    EXPECT_EQ(text->GetText(), "01:00:00");
}

}  // namespace
}  // namespace Corvane
