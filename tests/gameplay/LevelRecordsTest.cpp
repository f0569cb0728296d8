/*
 * Checks the knife, target and level catalogues in two ways. One fixture loads the shipped data
 * and holds it to rules of play such as spacing, pricing and step timing. The other writes small
 * JSON catalogues to a scratch folder and checks how the loader fills in defaults, reads values
 * and reports those out of range. Both set the content root before loading and read the captured
 * log, because a catalogue with a bad value still loads and only an error line tells of it.
 */
#include "gameplay/LevelRecords.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Sprite.h"

using namespace engine;

namespace Corvane {
namespace {

// Shortest way round the rim between two angles, in degrees.
float RimDistance(float a, float b) {
    // The difference is cut to one turn and then folded, so the result lies between 0 and 180
    // whatever the sign or size of the angles. For 350 and 10 the difference is 340, and the
    // smaller of 340 and 20 gives 20; for -270 and 90 it is 360, which becomes 0.
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

class ShippedCatalogues : public ::testing::Test {
protected:
    void SetUp() override {
        Content::SetRoot(CORVANE_CONTENT_DIR);
        knives = engine.GetAssets().Load<KnifeData>("KnifeData");
        targets = engine.GetAssets().Load<TargetData>("TargetData");
        levels = engine.GetAssets().Load<LevelData>("LevelData");
        // Loading can succeed although a value was refused, so every error line logged so far is
        // turned into a failure of its own.
        for (const auto& line : log.Lines())
            if (line.level == LogLevel::Error)
                ADD_FAILURE() << line.text;
        // A fatal failure here keeps the test body from running, which is why the tests use the
        // three catalogues without checking them again.
        ASSERT_TRUE(knives && targets && levels);
    }

    // Declared before the engine, so capturing starts before the engine is built and ends after it
    // is gone.
    LogCapture log;
    Engine engine;
    AssetRef<KnifeData> knives;
    AssetRef<TargetData> targets;
    AssetRef<LevelData> levels;
};

TEST_F(ShippedCatalogues, KnivesHaveUniqueIdsPicturesAndRisingPricesFromAFreeKnifeOne) {
    const auto& list = knives->Knives();
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[0].Id(), 1);
    EXPECT_EQ(list[0].CoinPrice(), 0);
    std::set<int> ids;
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_TRUE(ids.insert(list[i].Id()).second) << "duplicate id " << list[i].Id();
        EXPECT_TRUE(list[i].Image()) << list[i].Name();
        // The comparison is strict, so with the first price at 0 no other knife can be free and no
        // two can cost the same.
        if (i > 0) {
            EXPECT_GT(list[i].CoinPrice(), list[i - 1].CoinPrice()) << list[i].Name();
        }
    }
}

TEST_F(ShippedCatalogues, TrunksUseDefaultSoundsAndBossesTheirOwn) {
    ASSERT_EQ(targets->Trunks().size(), 4u);
    ASSERT_EQ(targets->Bosses().size(), 4u);
    for (const Target& trunk : targets->Trunks()) {
        EXPECT_TRUE(trunk.Image()) << trunk.Name();
        EXPECT_EQ(trunk.HittedSoundId(), "") << trunk.Name();
        EXPECT_EQ(trunk.BreakSoundId(), "") << trunk.Name();
    }
    // One set serves all bosses and both of their ids, so four bosses need eight different sounds.
    // A boss using one id for both hit and break fails too.
    std::set<std::string> sounds;
    for (const Target& boss : targets->Bosses()) {
        EXPECT_TRUE(boss.Image()) << boss.Name();
        for (const std::string& id : {boss.HittedSoundId(), boss.BreakSoundId()}) {
            EXPECT_TRUE(Content::Exists(AudioClip::FileOf(id))) << boss.Name() << ": no sound '" << id << "'";
            EXPECT_TRUE(sounds.insert(id).second) << "sound shared between bosses: " << id;
        }
    }
}

TEST_F(ShippedCatalogues, ListsHoldWhatStagePickingNeeds) {
    EXPECT_FALSE(targets->Obstacles().empty());
    EXPECT_GE(levels->Levels().size(), 15u);
    EXPECT_GE(levels->BossLevels().size(), 4u);
    // Boss i is shown with boss layout i and boss level i.
    EXPECT_GE(targets->Bosses().size(), levels->BossLevels().size());
    EXPECT_GE(targets->BossObstacles().size(), levels->BossLevels().size());
}

TEST_F(ShippedCatalogues, RimItemsKeepTwentyDegreesApartAndClearOfTheArrivalPoint) {
    // The pointers refer to elements inside the target catalogue, which the fixture keeps loaded
    // for the whole test. Ordinary layouts go in first, so a failure at layout n, with n at or
    // above the number of ordinary ones, means boss layout n minus that number.
    std::vector<const Obstacle*> layouts;
    for (const auto& o : targets->Obstacles())
        layouts.push_back(&o);
    for (const auto& o : targets->BossObstacles())
        layouts.push_back(&o);
    for (std::size_t n = 0; n < layouts.size(); ++n) {
        // Angle 90 is where thrown knives arrive: a knife there would fail the first tap.
        for (float knife : layouts[n]->KnifeAngles())
            EXPECT_GE(RimDistance(knife, 90), 20.0f) << "layout " << n << ": knife at " << knife;
        // Apples and knives share one list, so each kind is checked against itself and against the
        // other. Only knives are held clear of angle 90; an apple may sit there.
        std::vector<float> rim = layouts[n]->AppleAngles();
        rim.insert(rim.end(), layouts[n]->KnifeAngles().begin(), layouts[n]->KnifeAngles().end());
        for (std::size_t i = 0; i < rim.size(); ++i)
            for (std::size_t j = i + 1; j < rim.size(); ++j)
                EXPECT_GE(RimDistance(rim[i], rim[j]), 20.0f)
                    << "layout " << n << ": " << rim[i] << " and " << rim[j];
    }
}

TEST_F(ShippedCatalogues, ProgramsTurnWholeStepsAndKnifeCountsRise) {
    // Each call starts its own knife count at 0, so ordinary and boss levels rise separately, and
    // equal neighbours are allowed. A failed ASSERT leaves only this lambda, so trouble in the
    // first list does not stop the check of the second.
    auto check = [](const std::vector<Level>& list, const char* which) {
        int previousKnives = 0;
        for (std::size_t n = 0; n < list.size(); ++n) {
            const Level& level = list[n];
            SCOPED_TRACE(std::string(which) + " " + std::to_string(n));
            EXPECT_GE(level.TotalKnife(), 5);
            EXPECT_LE(level.TotalKnife(), 12);
            EXPECT_GE(level.TotalKnife(), previousKnives);
            previousKnives = level.TotalKnife();
            ASSERT_FALSE(level.Rotations().empty());
            float programTime = 0;
            for (const Rotation& step : level.Rotations()) {
                // Each step ends where it meant to; exactly half a turn would pick its own way.
                EXPECT_NEAR(step.Curve().Evaluate(0), 0.0f, 1e-5f);
                EXPECT_NEAR(step.Curve().Evaluate(1), 1.0f, 1e-5f);
                // Stricter than the loader, which accepts -180 and 180 themselves (see the
                // StepEdgesLoad case).
                EXPECT_LT(std::fabs(step.Z()), 180.0f);
                // The loader also accepts steps of 0 seconds, so the time is judged over the whole
                // program rather than step by step.
                programTime += step.Time();
            }
            // A program of instant steps would chain forever within one frame.
            EXPECT_GT(programTime, 0.5f);
        }
    };
    check(levels->Levels(), "level");
    check(levels->BossLevels(), "boss level");
    EXPECT_EQ(levels->Levels().front().TotalKnife(), 5);
    EXPECT_EQ(levels->Levels().back().TotalKnife(), 12);
}

// Catalogues written to a scratch content folder.
class CatalogueFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep runs side by side out of each other's folders. The name of
        // a parameterised test contains a slash, so its root is nested one level deeper;
        // create_directories makes the levels in between.
        root = std::filesystem::path(testing::TempDir()) /
               ("records-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "data");
        Content::SetRoot(root.string());
    }
    void TearDown() override {
        // The content root outlives a single test, so it is pointed back at the shipped content
        // before the scratch folder is deleted.
        Content::SetRoot(CORVANE_CONTENT_DIR);
        std::filesystem::remove_all(root);
    }
    // The name is the one later given to Load, and the fields text goes in unchecked, so it must
    // be a complete JSON object. The stream is a temporary that closes at the end of the
    // statement, so the file is fully written before anything loads it.
    void Write(const std::string& name, const std::string& type, const std::string& fields) {
        std::ofstream(root / "data" / (name + ".json"))
            << R"({"type": ")" << type << R"(", "fields": )" << fields << "}";
    }

    std::filesystem::path root;
    LogCapture log;
    Engine engine;
};

TEST_F(CatalogueFixture, AbsentFieldsTakeTheirDefaults) {
    Write("Knives", "KnifeData", R"({"_knives": [{}]})");
    Write("Targets", "TargetData", R"({"_trunks": [{}], "_obstacles": [{}]})");
    // The first level shows the defaults of a level; the second carries one empty step to reach
    // the defaults of a rotation.
    Write("Levels", "LevelData", R"({"_levels": [{}, {"_rotations": [{}]}]})");
    auto knives = engine.GetAssets().Load<KnifeData>("Knives");
    auto targets = engine.GetAssets().Load<TargetData>("Targets");
    auto levels = engine.GetAssets().Load<LevelData>("Levels");
    ASSERT_TRUE(knives && targets && levels);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);

    const Knife& knife = knives->Knives().at(0);
    EXPECT_EQ(knife.Id(), 0);
    EXPECT_EQ(knife.Name(), "");
    EXPECT_FALSE(knife.Image());
    EXPECT_EQ(knife.CoinPrice(), 0);

    const Target& trunk = targets->Trunks().at(0);
    EXPECT_FALSE(trunk.Image());
    EXPECT_FALSE(trunk.BreakPS());
    EXPECT_EQ(trunk.HittedSoundId(), "");
    EXPECT_EQ(trunk.BreakSoundId(), "");
    EXPECT_TRUE(targets->Bosses().empty());
    EXPECT_TRUE(targets->BossObstacles().empty());

    const Obstacle& layout = targets->Obstacles().at(0);
    EXPECT_EQ(layout.ApplePossibility(), 0.0f);
    EXPECT_TRUE(layout.AppleAngles().empty());
    EXPECT_TRUE(layout.KnifeAngles().empty());

    // The default is the smallest count the loader accepts, since an authored 0 is refused (see
    // the NoKnives case).
    EXPECT_EQ(levels->Levels().at(0).TotalKnife(), 1);
    EXPECT_TRUE(levels->Levels().at(0).Rotations().empty());  // a target that never turns
    const Rotation& step = levels->Levels().at(1).Rotations().at(0);
    EXPECT_EQ(step.Time(), 2.0f);
    EXPECT_EQ(step.Z(), 0.0f);
    // No authored curve: a steady turn.
    EXPECT_NEAR(step.Curve().Evaluate(0.25f), 0.25f, 1e-5f);
    EXPECT_NEAR(step.Curve().Evaluate(1), 1.0f, 1e-5f);
    EXPECT_TRUE(levels->BossLevels().empty());
}

// Fills the boss lists where the defaults test fills mostly the ordinary ones. Nearly every value
// differs from its default, such as 9 knives against 1, so a field that was not read would show.
// The id of -3 must load without an error: ids have no lower limit at 0.
TEST_F(CatalogueFixture, AuthoredValuesAreReadIntoEveryRecord) {
    Write("Knives", "KnifeData", R"({"_knives": [{"_id": -3, "_name": "Odd", "_coinPrice": 42}]})");
    Write("Targets", "TargetData",
          R"({"_bosses": [{"_name": "B", "_hittedSoundId": "h", "_breakSoundId": "b"}],
        "_bossObstacles": [{"applePossibility": 0.25, "appleAngles": [10, 200.5], "knifeAngles": [-45]}]})");
    Write("Levels", "LevelData", R"({"_bossLevels": [{"_name": "L", "_totalKnife": 9, "_rotations": [
        {"time": 0.5, "z": -90, "curve": [[0, 0, 0, 0], [0.5, 0.8, 0, 0], [1, 1, 0, 0]]}]}]})");
    auto knives = engine.GetAssets().Load<KnifeData>("Knives");
    auto targets = engine.GetAssets().Load<TargetData>("Targets");
    auto levels = engine.GetAssets().Load<LevelData>("Levels");
    ASSERT_TRUE(knives && targets && levels);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);

    EXPECT_EQ(knives->Knives().at(0).Id(), -3);
    EXPECT_EQ(knives->Knives().at(0).Name(), "Odd");
    EXPECT_EQ(knives->Knives().at(0).CoinPrice(), 42);
    EXPECT_EQ(targets->Bosses().at(0).HittedSoundId(), "h");
    EXPECT_EQ(targets->Bosses().at(0).BreakSoundId(), "b");
    const Obstacle& layout = targets->BossObstacles().at(0);
    EXPECT_EQ(layout.ApplePossibility(), 0.25f);
    EXPECT_EQ(layout.AppleAngles(), (std::vector<float>{10, 200.5f}));
    EXPECT_EQ(layout.KnifeAngles(), (std::vector<float>{-45}));
    const Level& level = levels->BossLevels().at(0);
    EXPECT_EQ(level.TotalKnife(), 9);
    // Fatal because the lines below index with [], which does not check bounds.
    ASSERT_EQ(level.Rotations().size(), 1u);
    EXPECT_EQ(level.Rotations()[0].Time(), 0.5f);
    EXPECT_EQ(level.Rotations()[0].Z(), -90.0f);
    // The middle key sets 0.8 at half time; the default steady curve would give 0.5 there.
    EXPECT_NEAR(level.Rotations()[0].Curve().Evaluate(0.5f), 0.8f, 1e-5f);
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct RangeCase {
    const char* name;
    const char* type;
    const char* fields;
    const char* errorPath;  // null: loads cleanly
};

// GoogleTest finds this overload through the namespace of RangeCase, so it has to stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

class CatalogueRanges : public CatalogueFixture, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(CatalogueRanges, LoaderEnforcesAuthoredRanges) {
    const RangeCase& c = GetParam();
    Write("Case", c.type, c.fields);
    std::shared_ptr<DataAsset> asset;
    // Load needs its type at compile time, so the type text is matched by hand. Anything unmatched
    // is loaded as KnifeData, so a row with a further type needs a branch here.
    if (std::string(c.type) == "LevelData")
        asset = engine.GetAssets().Load<LevelData>("Case").Shared();
    else if (std::string(c.type) == "TargetData")
        asset = engine.GetAssets().Load<TargetData>("Case").Shared();
    else
        asset = engine.GetAssets().Load<KnifeData>("Case").Shared();
    // A bad value is reported and the rest of the catalogue still loads.
    EXPECT_TRUE(asset);
    if (!c.errorPath) {
        EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
        return;
    }
    // Each case has a fresh fixture and log, so the count covers this load alone. The next line
    // takes the last entry of whatever level, so the error must also be the last thing logged.
    ASSERT_EQ(log.CountOf(LogLevel::Error), 1);
    const std::string& line = log.Lines().back().text;
    EXPECT_NE(line.find("data/Case.json:"), std::string::npos) << line;
    EXPECT_NE(line.find(c.errorPath), std::string::npos) << line;
    EXPECT_NE(line.find("outside its range"), std::string::npos) << line;
}

// Limits are tested from both sides: a time of 3 loads and 3.01 is refused, a turn of -180 loads
// and -180.5 is refused. Indexes in the expected path count from 0, so the bad second step in
// StepNegativeTime is reported as _rotations[1].
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogueRanges,
    ::testing::Values(
        RangeCase{"StepEdgesLoad", "LevelData",
                  R"({"_levels": [{"_rotations": [{"time": 0, "z": -180}, {"time": 3, "z": 180}]}]})",
                  nullptr},
        RangeCase{"StepTooLong", "LevelData", R"({"_levels": [{"_rotations": [{"time": 3.01}]}]})",
                  "fields._levels[0]._rotations[0].time"},
        RangeCase{"StepNegativeTime", "LevelData",
                  R"({"_bossLevels": [{"_rotations": [{}, {"time": -0.5}]}]})",
                  "fields._bossLevels[0]._rotations[1].time"},
        RangeCase{"TurnTooFarLeft", "LevelData", R"({"_levels": [{"_rotations": [{"z": -180.5}]}]})",
                  "fields._levels[0]._rotations[0].z"},
        RangeCase{"TurnTooFarRight", "LevelData", R"({"_levels": [{"_rotations": [{"z": 270}]}]})",
                  "fields._levels[0]._rotations[0].z"},
        RangeCase{"NoKnives", "LevelData", R"({"_levels": [{"_totalKnife": 0}]})",
                  "fields._levels[0]._totalKnife"},
        RangeCase{"ChanceEdgesLoad", "TargetData",
                  R"({"_obstacles": [{"applePossibility": 0}, {"applePossibility": 1}]})", nullptr},
        RangeCase{"ChanceAboveOne", "TargetData", R"({"_obstacles": [{"applePossibility": 1.5}]})",
                  "fields._obstacles[0].applePossibility"},
        RangeCase{"ChanceBelowZero", "TargetData", R"({"_bossObstacles": [{"applePossibility": -0.1}]})",
                  "fields._bossObstacles[0].applePossibility"},
        RangeCase{"NegativePrice", "KnifeData", R"({"_knives": [{"_id": 1, "_coinPrice": -5}]})",
                  "fields._knives[0]._coinPrice"}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

TEST_F(CatalogueFixture, OutOfRangeValueKeepsTheDefault) {
    Write("Levels", "LevelData",
          R"({"_levels": [{"_totalKnife": -2, "_rotations": [{"time": 9, "z": 45}]}]})");
    auto levels = engine.GetAssets().Load<LevelData>("Levels");
    ASSERT_TRUE(levels);
    // One error for each bad value, the knife count and the time, so loading goes on after the
    // first.
    EXPECT_EQ(log.CountOf(LogLevel::Error), 2);
    const Level& level = levels->Levels().at(0);
    EXPECT_EQ(level.TotalKnife(), 1);
    EXPECT_EQ(level.Rotations().at(0).Time(), 2.0f);
    // The turn sits in the same step as the refused time and is still read: a bad value costs only
    // its own field.
    EXPECT_EQ(level.Rotations().at(0).Z(), 45.0f);
}

}  // namespace
}  // namespace Corvane
