/*
 * Checks that seeded random draws repeat and stay in range, and that a settable clock formats,
 * parses and counts dates correctly. Both keep static state, so the clock test returns to system
 * time once its injected dates are done.
 */
#include <gtest/gtest.h>

#include "engine/core/Clock.h"
#include "engine/core/Random.h"

using namespace engine;

TEST(Random, SameSeedSameDrawsAndRangesHold) {
    Random::InitState(42);
    std::vector<float> first;
    for (int i = 0; i < 5; ++i) first.push_back(Random::Range(0.0f, 1.0f));
    Random::InitState(42);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Random::Range(0.0f, 1.0f), first[i]);

    // 20000 draws over 75 possible integers give each about 267 hits, so a missing end value
    // points to the range, not to luck.
    bool sawMin = false, sawTop = false;
    for (int i = 0; i < 20000; ++i) {
        int v = Random::Range(75, 150);
        ASSERT_GE(v, 75);
        ASSERT_LT(v, 150);  // the upper bound is excluded
        sawMin |= v == 75;
        sawTop |= v == 149;
        float f = Random::Range(-2.0f, 2.0f);
        // Unlike the integer form, the float form may return its upper bound.
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 2.0f);
    }
    EXPECT_TRUE(sawMin);
    EXPECT_TRUE(sawTop);
    // An empty or reversed integer range yields its first argument.
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(5, 2), 5);
}

TEST(Clock, InjectedDatesFormatParseAndCrossMonthEnds) {
    Clock::Set({2024, 2, 28, 23, 59, 30});
    EXPECT_EQ(Clock::Now().Format("yyyyMMdd"), "20240228");
    Clock::Advance(86400);
    EXPECT_EQ(Clock::Now().Format("yyyyMMdd HH:mm:ss"), "20240229 23:59:30");  // leap year
    // 23:59:30 plus 31 seconds is 00:00:01 on 1 March.
    Clock::Advance(31);
    EXPECT_EQ(Clock::Now().Format("yyyyMMdd"), "20240301");
    Clock::UseSystemClock();
    EXPECT_FALSE(Clock::IsInjected());

    struct Case {
        const char* text;
        bool valid;
    };
    // "2024-1-1" and "abcdefgh" also have eight characters, so checking length alone would not
    // reject them.
    for (Case c : {Case{"20240229", true}, Case{"20230229", false}, Case{"20241301", false}, Case{"2024011", false},
                   Case{"2024-1-1", false}, Case{"", false}, Case{"20241231", true}, Case{"abcdefgh", false}}) {
        EXPECT_EQ(LocalDateTime::ParseDate(c.text).has_value(), c.valid) << c.text;
    }
    // Subtracting the dates as plain numbers would give 8870, not one day.
    auto a = LocalDateTime::ParseDate("20241231"), b = LocalDateTime::ParseDate("20250101");
    EXPECT_EQ(b->DayNumber() - a->DayNumber(), 1);
}
