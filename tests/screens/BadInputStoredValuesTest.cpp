// Stored values that only an edited or damaged settings file can hold, read by the real main
// scene: each is reported once with its key and value, the screens show a sound value and the
// stage plays.

#include <sqlite3.h>

#include <limits>

#include "economy/InventoryManager.h"
#include "economy/RewardManager.h"
#include "engine/core/Clock.h"
#include "engine/ui/UIImage.h"
#include "tests/screens/MainSceneFixture.h"

namespace screens_test {

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();

// A fixed day for the daily reward, back to the device's clock at the end.
struct FixedDay {
    FixedDay() { engine::Clock::Set({2025, 3, 10, 12, 0, 0}); }
    ~FixedDay() { engine::Clock::UseSystemClock(); }
};

// A row as another program could have left it: `sqlValue` is an SQL literal, `type` the
// store's type column (1 int, 2 float, 3 string).
struct Row {
    const char* key;
    int type;
    const char* sqlValue;
};

struct StoredCase {
    const char* name;
    std::vector<Row> rows;
    std::vector<const char*> warning;  // texts of one warning line
    const char* stage;                 // home screen labels afterwards
    const char* best;
    const char* coins;
};
void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << c.name;
}

const StoredCase kStoredCases[] = {
    {"NegativeStage",
     {{"active_level", 1, "-3"}},
     {"settings.db: 'active_level'", "holds -3", "read as 1"},
     "STAGE 1",
     "BEST SCORE 0",
     "300"},
    {"ZeroStage",
     {{"active_level", 1, "0"}},
     {"'active_level'", "holds 0"},
     "STAGE 1",
     "BEST SCORE 0",
     "300"},
    {"HugeStage",
     {{"active_level", 1, "2147483647"}},
     {"'active_level'", "holds 2147483647", "read as 1000000"},
     "STAGE 1000000",
     "BEST SCORE 0",
     "300"},
    {"StageAsText",
     {{"active_level", 3, "'seven'"}},
     {"'active_level' is stored as a string"},
     "STAGE 1",
     "BEST SCORE 0",
     "300"},
    {"StageBeyondInt",
     {{"active_level", 1, "9000000000"}},
     {"'active_level' holds 9000000000", "read as 1000000"},
     "STAGE 1000000",
     "BEST SCORE 0",
     "300"},
    {"NegativeBest",
     {{"high_score", 1, "-10"}},
     {"'high_score'", "holds -10", "read as 0"},
     "STAGE 1",
     "BEST SCORE 0",
     "300"},
    {"BestAsFloat",
     {{"high_score", 2, "1e12"}},
     {"'high_score' is stored as a float"},
     "STAGE 1",
     "BEST SCORE 0",
     "300"},
    {"NegativeCoins",
     {{"coin_count", 1, "-50"}},
     {"coin balance is negative (-50)"},
     "STAGE 1",
     "BEST SCORE 0",
     "-50"},
    {"CoinsBeyondInt",
     {{"coin_count", 1, "5000000000"}},
     {"'coin_count' holds 5000000000", "read as 2147483647"},
     "STAGE 1",
     "BEST SCORE 0",
     "2.15B"},
    // Not a first start: the starting coins are not granted again.
    {"FirstTimeAsBlob",
     {{"first_time", 1, "x'01'"}},
     {"\"first_time\" value cannot be read", "already granted"},
     "STAGE 1",
     "BEST SCORE 0",
     "300"},
    {"FirstTimeAsText",
     {{"first_time", 3, "'done'"}},
     {"\"first_time\" value cannot be read", "already granted"},
     "STAGE 1",
     "BEST SCORE 0",
     "300"},
    {"NegativeTrunkCount",
     {{"trunk_level", 1, "-5"}},
     {"'trunk_level'", "holds -5", "read as 0"},
     "STAGE 1",
     "BEST SCORE 0",
     "300"},
    {"HugeBossCount",
     {{"active_level", 1, "5"}, {"boss_level", 1, "2147483647"}},
     {"'boss_level'", "holds 2147483647", "read as 1000000"},
     "STAGE 5",
     "BEST SCORE 0",
     "300"},
    {"KnifeNotInTheCatalogue",
     {{"km_active_knife", 1, "99"}},
     {"\"km_active_knife\" value 99", "playing with knife 1"},
     "STAGE 1",
     "BEST SCORE 0",
     "300"},
    {"ClaimDatedAhead",
     {{"last_reward_timestamp", 3, "'99991231'"}},
     {"'99991231' lies after today"},
     "STAGE 1",
     "BEST SCORE 0",
     "300"},
};

}  // namespace

class BadStoredValueTest : public MainSceneTest, public ::testing::WithParamInterface<StoredCase> {
protected:
    // Writes the rows into the settings file before the game opens it.
    void WriteRows(const std::vector<Row>& rows) {
        const std::string file = (folder / "settings.db").string();
        {
            engine::SettingsStore store;
            ASSERT_TRUE(store.Open(file));
            store.SetInt("first_time", 1);  // a returning player: no starting coins to count
            store.SetInt("coin_count", 300);
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        for (const Row& row : rows) {
            const std::string sql = "INSERT OR REPLACE INTO settings VALUES ('" + std::string(row.key) +
                                    "', " + std::to_string(row.type) + ", " + row.sqlValue + ")";
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        }
        sqlite3_close(db);
    }
    int LinesWith(const char* text) {
        int count = 0;
        for (const auto& line : log.Lines())
            count += line.text.find(text) != std::string::npos;
        return count;
    }
};

TEST_P(BadStoredValueTest, IsReportedOnceAndTheGameShowsASoundValueAndPlays) {
    const StoredCase& c = GetParam();
    FixedDay day;
    WriteRows(c.rows);
    Launch();
    EXPECT_EQ(Screens().CurrentScreenId(), "main");
    EXPECT_EQ(TextOf(kHome + "Stage"), c.stage);
    EXPECT_EQ(TextOf(kHome + "BestScore"), c.best);
    EXPECT_EQ(TextOf(kCoinText), c.coins);
    auto* knife = Get<engine::Image>(kHome + "KnifeSlot/ActiveKnife");
    ASSERT_NE(knife, nullptr);
    ASSERT_NE(Manager().GetActiveKnife(), nullptr);
    EXPECT_EQ(knife->sprite.Name(), Manager().GetActiveKnife()->Image().Name());

    PlayFromHome();
    EXPECT_EQ(TextOf(kGame + "Stage"), c.stage);
    ScoreAtLeast(1);
    Back();  // the quit popup, and home through it
    StepSeconds(0.4);
    Press("UI/Popups/QuitPopup/Panel/Quit");
    EXPECT_EQ(Screens().CurrentScreenId(), "main");

    // One line carries every text, and only one line reports the value although it is read
    // on every screen show and every stage.
    const char* first = c.warning.front();
    bool together = false;
    for (const auto& line : log.Lines()) {
        bool all = line.level == engine::LogLevel::Warning;
        for (const char* text : c.warning)
            all = all && line.text.find(text) != std::string::npos;
        together = together || all;
    }
    EXPECT_TRUE(together) << "no warning with all of the expected texts";
    EXPECT_EQ(LinesWith(first), 1);
    EXPECT_EQ(log.CountOf(engine::LogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadStoredValueTest, ::testing::ValuesIn(kStoredCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The highest stage scores 200000 a knife: the score stops at the top of the int range, and
// clearing the stage stays at the highest stage.
TEST_F(MainSceneTest, TopStageScoresAndClearsWithoutOverflow) {
    Launch([](GameRun& r) { r.engine.Settings().SetInt("active_level", kIntMax); });
    PlayFromHome();
    EXPECT_EQ(Manager().ScoreMultiplier(), Corvane::GameManager::kMaxStage / 5);
    Manager().SetScore(kIntMax - 10);
    ScoreAtLeast(kIntMax);
    EXPECT_EQ(TextOf(kGame + "Score"), std::to_string(kIntMax));
    ClearBossStage();
    StepSeconds(3.6);
    Press(kBonusPanel + "Continue/ContinueButton");
    ASSERT_TRUE(StepUntil([&] { return Manager().PlayOn(); }, 5));
    EXPECT_EQ(Store().GetInt("active_level"), Corvane::GameManager::kMaxStage);
    EXPECT_EQ(Manager().Score(), kIntMax);
}

// A claim dated ahead (the clock set back) stands: no reset, the day kept, the countdown shown.
TEST_F(MainSceneTest, ClaimDatedAheadKeepsTheLadder) {
    FixedDay day;
    Launch([](GameRun& r) {
        r.engine.Settings().SetInt("active_day_reward", 4);
        r.engine.Settings().SetString("last_reward_timestamp", "99991231");
    });
    auto* rewards = Corvane::RewardManager::Instance();
    EXPECT_EQ(rewards->ActiveDayReward(), 4);
    EXPECT_EQ(rewards->LastRewardTimestamp(), "99991231");
    EXPECT_LT(rewards->GetDiffDayReward(), 0);
    EXPECT_EQ(Store().GetString("last_reward_timestamp"), "99991231");
}

}  // namespace screens_test
