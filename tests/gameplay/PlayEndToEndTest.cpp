/*
 * Plays the shipped game frame by frame from a fresh store, with a test player throwing the
 * knives, and checks the first stage, the way to the first boss, and failure followed by a revive.
 * The fixture records the stages announced and counts stuck knives itself, so the manager's score
 * can be compared with a separate tally. The play field must be loaded before the manager is used,
 * and expected error lines must be cleared before a test ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/SpriteRenderer.h"
#include "gameplay/TestPlayer.h"
#include "tests/gameplay/PlayFieldFixture.h"

using namespace Corvane;
using gameplay_test::PlayFieldTest;

namespace {

// The shipped play field, catalogues and sounds, played by the test player from a fresh store.
class PlayEndToEnd : public PlayFieldTest {
protected:
    void SetUp() override {
        LoadPlayField();
        player = scene->CreateObject("Player")->AddComponent<TestPlayer>();
        // Added before any test calls StartGame, so stage 1 is recorded as well.
        Manager().OnPlayLevel.Add([this](int stage) { played.push_back(stage); });
        watches.push_back([this] {
            // Every point comes from a stuck knife or a struck apple.
            if (Target() && Stuck() > stuckSeen)
                knivesStuck += Stuck() - stuckSeen;
            // Only rises are added: going from 4 to 5 stuck knives adds 1. With no target the mark
            // returns to 0, so the next target's first knife counts in full.
            stuckSeen = Target() ? Stuck() : 0;
        });
    }
    // Plays until the stage number has moved on (or the state is no longer play).
    bool ClearStage() {
        const int stage = Manager().ActiveLevel();
        // Waiting also ends when play stops, so a failed stage returns at once instead of using up
        // its 60 simulated seconds. The second test of the stage number then tells a cleared stage
        // from a stopped one.
        return StepUntil([&] { return Manager().ActiveLevel() > stage || !Manager().PlayOn(); }, 60) &&
               Manager().ActiveLevel() > stage;
    }
    std::string TargetSprite() { return Target()->GetSpriteRenderer()->sprite.Name(); }

    TestPlayer* player = nullptr;
    std::vector<int> played;
    int knivesStuck = 0;
    int stuckSeen = 0;
};

TEST_F(PlayEndToEnd, AFreshStorePlaysStageOneWithKnifeOneAndMultiplierOne) {
    // Switched off before the start so that no knife is thrown and the opening state can be read.
    player->SetEnabled(false);
    Manager().StartGame();
    ASSERT_TRUE(WaitForKnife());
    EXPECT_EQ(played, (std::vector<int>{1}));
    EXPECT_EQ(Manager().HighScore(), 0);
    EXPECT_EQ(Manager().ScoreMultiplier(), 1);
    EXPECT_EQ(Manager().Score(), 0);
    EXPECT_EQ(Knife()->GetSpriteRenderer()->sprite.Name(), "knife_01");
    EXPECT_EQ(Target()->TotalKnife(), Manager().levelData->Levels()[0].TotalKnife());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // any trunk will do.
    EXPECT_EQ(TargetSprite().rfind("trunk_", 0), 0u);
    EXPECT_TRUE(Store().HasKey("knife_1"));
}

TEST_F(PlayEndToEnd, ClearingStagesOneToFour_LeadsToTheFirstBossAndEveryHitPaysTheMultiplier) {
    Manager().StartGame();
    for (int stage = 1; stage <= 4; ++stage)
        ASSERT_TRUE(ClearStage()) << "stage " << stage;
    EXPECT_EQ(Manager().ActiveLevel(), 5);
    EXPECT_EQ(Manager().TrunkLevel(), 4);
    EXPECT_EQ(Manager().BossLevel(), 0);
    // ClearStage returns as soon as the number changes, which does not yet promise that the new
    // target is there.
    ASSERT_TRUE(StepUntil([&] { return Target() != nullptr && played.back() == 5; }, 5));
    // Qualified because plain Target here names the fixture's method.
    const Corvane::Target& boss = Manager().targetData->Bosses()[0];
    EXPECT_EQ(TargetSprite(), boss.Image().Name());
    EXPECT_EQ(Target()->TotalKnife(), Manager().levelData->BossLevels()[0].TotalKnife());
    EXPECT_EQ(Target()->SoundIdHitted(), boss.HittedSoundId());

    const int apples = CountSound("apple_hitted");
    // The multiplier is 1 in a fresh store, so 20 knives and 2 apples would make 22 points and
    // bring the coins from 100 to 102.
    EXPECT_EQ(Manager().Score(), knivesStuck + apples);
    EXPECT_EQ(Store().GetInt("coin_count", 100), 100 + apples);
    // Stages 2 and 4 came after an interstitial.
    EXPECT_EQ(fakes->ads->Count(services::AdRequest::ShowInterstitial), 2);

    // The boss stage ends idle, waiting for the level-bonus popup (not in this scene).
    ASSERT_TRUE(StepUntil([&] { return Manager().GameState() == ::GameState::IDLE; }, 60));
    EXPECT_EQ(Manager().BossLevel(), 1);
    EXPECT_EQ(Manager().ActiveLevel(), 5);
    // Clearing the boss raised BossLevel but left the stage at 5; this call moves play on to 6.
    Manager().NextLevel(false);
    EXPECT_EQ(Manager().ActiveLevel(), 6);
    EXPECT_EQ(played.back(), 6);
    // TearDown fails the test for any error line still in the log.
    log.Clear();
}

TEST_F(PlayEndToEnd, AFailedThrowStoresABetterBestScoreAndARevivePlaysOnToTheEnd) {
    // A best score of 1 is sure to be beaten, as two knives are stuck before the failure.
    Manager().SetHighScore(1);
    Manager().StartGame();
    ASSERT_TRUE(StepUntil([&] { return Stuck() == 2; }, 10));
    player->failOnPurpose = true;
    // -1 means not seen yet; each moment is noted once, on the first frame that shows it.
    double contact = -1, failed = -1;
    watches.push_back([&] {
        if (contact < 0 && log.Contains(engine::LogLevel::Info, "Game Over from Knife"))
            contact = engine.Time().time;
        if (failed < 0 && Manager().GameState() == ::GameState::PAUSE)
            failed = engine.Time().time;
    });
    ASSERT_TRUE(StepUntil([&] { return failed >= 0; }, 10));
    // Both moments are sampled once a frame, hence the tolerance of one and a half frames.
    EXPECT_NEAR(failed - contact, 0.25, 1.5 / 60);
    EXPECT_EQ(Manager().Score(), Stuck());
    EXPECT_EQ(Manager().HighScore(), Manager().Score());
    const int used = Controller().TotalSpawnKnife();

    player->failOnPurpose = false;
    Manager().ReviveGame();
    // Reviving gives the failed knife back, so 4 spawned knives count as 3 and the stage can still
    // be cleared.
    EXPECT_EQ(Controller().TotalSpawnKnife(), used - 1);
    EXPECT_TRUE(ClearStage());
    EXPECT_EQ(Manager().ActiveLevel(), 2);
    log.Clear();  // no level-failed popup in this scene
}

}  // namespace
