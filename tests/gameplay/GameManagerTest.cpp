/*
 * Checks the manager's rules for choosing a stage, scoring, failing, clearing and advancing, and
 * its talk with advertisements, leaderboards and stored values. Small catalogues replace the real
 * ones, with contents that reveal which entry was drawn. Most tests set the manager's counters
 * directly, call one of its methods and step the engine, so no knife has to be thrown. The last
 * group looks at the first frame instead, so its stored values and fake services are prepared
 * before the field is created.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/render/SpriteRenderer.h"
#include "tests/gameplay/PlayFieldFixture.h"

using namespace Corvane;
using gameplay_test::PlayFieldTest;

namespace {

// Three ordinary levels and two boss levels, told apart by their knife counts; two trunks and
// two layouts to draw from, and two bosses with their own layouts.
const char* kLevels = R"({"type": "LevelData", "fields": {
  "_levels": [{"_totalKnife": 3, "_rotations": []}, {"_totalKnife": 4, "_rotations": []},
              {"_totalKnife": 5, "_rotations": []}],
  "_bossLevels": [{"_totalKnife": 6, "_rotations": []}, {"_totalKnife": 7, "_rotations": []}]
}})";
// Every choice can be read off the target: ordinary layouts hold 0 or 1 knives, boss layouts 1 or
// 2, and trunks and bosses differ in picture.
const char* kTargets = R"({"type": "TargetData", "fields": {
  "_trunks": [{"_image": "trunk_01"}, {"_image": "trunk_02"}],
  "_bosses": [{"_image": "boss_shield"}, {"_image": "boss_cog"}],
  "_obstacles": [{"applePossibility": 0, "appleAngles": [], "knifeAngles": []},
                 {"applePossibility": 0, "appleAngles": [], "knifeAngles": [270]}],
  "_bossObstacles": [{"applePossibility": 0, "appleAngles": [], "knifeAngles": [0]},
                     {"applePossibility": 0, "appleAngles": [], "knifeAngles": [0, 180]}]
}})";

class GameManagerTest : public PlayFieldTest {
protected:
    void SetUp() override {
        WriteData("TestLevels", kLevels);
        WriteData("TestTargets", kTargets);
        LoadPlayField();
        // Replaced after the field is loaded and before a stage is played, so the stages started
        // by the tests draw from these catalogues.
        Manager().levelData = engine.GetAssets().Load<LevelData>("TestLevels");
        Manager().targetData = engine.GetAssets().Load<TargetData>("TestTargets");
        ASSERT_TRUE(Manager().levelData && Manager().targetData);
    }
    std::string TargetSprite() { return Target()->GetSpriteRenderer()->sprite.Name(); }
    int ObstacleKnives() {
        int n = 0;
        // Counts tagged children, so a thrown knife that sticks could be counted too. The tests
        // call this one frame after the start, before any throw.
        for (engine::Transform* child : Target()->GetTransform()->Children())
            n += child->GetSceneObject()->CompareTag("Knife");
        return n;
    }
    std::vector<int> played;
};

TEST_F(GameManagerTest, ScoreMultiplier_OneUpToStageTenThenStageOverFive) {
    struct Case {
        int stage, multiplier;
        bool boss;
    };
    // Played in this order by one manager: the multiplier only changes above stage 10.
    const std::vector<Case> cases{{1, 1, false},  {5, 1, true},  {10, 1, true},  {11, 2, false},
                                  {14, 2, false}, {15, 3, true}, {19, 3, false}, {20, 4, true},
                                  {24, 4, false}, {31, 6, false}};
    // The order must stay ascending. Stages up to 10 leave the multiplier as it is, so playing
    // stage 5 after stage 20 would not bring it back to 1.
    for (const Case& c : cases) {
        Manager().PlayLevel(c.stage);
        Step();
        EXPECT_EQ(Manager().ScoreMultiplier(), c.multiplier) << "stage " << c.stage;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(TargetSprite().rfind("boss_", 0) == 0, c.boss) << "stage " << c.stage;
        const int before = Manager().Score();
        Manager().IncreaseScore();
        EXPECT_EQ(Manager().Score(), before + c.multiplier);
    }
}

TEST_F(GameManagerTest, Levels_InCatalogueOrderUntilUsedUpThenAtRandom) {
    for (int i = 0; i < 3; ++i) {
        Manager().SetTrunkLevel(i);
        Manager().PlayLevel(1);
        Step();
        EXPECT_EQ(Target()->TotalKnife(), 3 + i);
    }
    std::set<int> knives, trunks, layouts;
    // The catalogue has indices 0 to 2, so 3 is the first value past its end and switches to
    // random levels.
    Manager().SetTrunkLevel(3);
    // With even draws, the chance that 30 rounds miss one of the three levels is about 3 *
    // (2/3)^30, or 1 in 60000.
    for (int i = 0; i < 30; ++i) {
        Manager().PlayLevel(2);
        Step();
        knives.insert(Target()->TotalKnife());
        trunks.insert(TargetSprite() == "trunk_01" ? 0 : 1);
        layouts.insert(ObstacleKnives());
    }
    EXPECT_EQ(knives, (std::set<int>{3, 4, 5}));
    // Trunks and layouts are drawn anew on every start.
    EXPECT_EQ(trunks.size(), 2u);
    EXPECT_EQ(layouts, (std::set<int>{0, 1}));
}

TEST_F(GameManagerTest, Bosses_UseOneIndexForBossTargetLayoutAndLevelThenAtRandom) {
    const std::vector<std::string> sprites{"boss_shield", "boss_cog"};
    for (int i = 0; i < 2; ++i) {
        // One index selects all three parts: 0 gives boss_shield, one layout knife and 6 knives to
        // throw, while 1 gives boss_cog, two and 7.
        Manager().SetBossLevel(i);
        Manager().PlayLevel(5);
        Step();
        EXPECT_EQ(TargetSprite(), sprites[i]);
        EXPECT_EQ(ObstacleKnives(), i + 1);
        EXPECT_EQ(Target()->TotalKnife(), 6 + i);
    }
    std::set<int> knives;
    Manager().SetBossLevel(2);
    // Index 2 is past both bosses. Two equally likely levels would fail to both appear in 20
    // rounds about once in 500000 runs.
    for (int i = 0; i < 20; ++i) {
        Manager().PlayLevel(10);
        Step();
        knives.insert(Target()->TotalKnife());
    }
    EXPECT_EQ(knives, (std::set<int>{6, 7}));
}

TEST_F(GameManagerTest, LevelFailed_StoresABetterScoreOnlyAndPausesPlay) {
    struct Case {
        int score, best, stored;
    };
    for (const Case& c : {Case{12, 10, 12}, Case{5, 10, 10}, Case{0, 0, 0}}) {
        Manager().SetHighScore(c.best);
        Manager().StartGame();
        // Set after StartGame, so that the failure judges this score whatever the start did to the
        // old one.
        Manager().SetScore(c.score);
        // The failure count runs on from case to case, so the growth is compared and not the
        // total.
        const int failures = Manager().LevelFailedCount();
        Manager().LevelFailed();
        EXPECT_EQ(Manager().HighScore(), c.stored);
        EXPECT_EQ(Manager().GameState(), ::GameState::PAUSE);
        EXPECT_EQ(Manager().LevelFailedCount(), failures + 1);
    }
    // Quitting with a higher score stores nothing.
    Manager().StartGame();
    // The last case left the best score at 0. It must still be 0 after quitting with 50, because
    // only a failure stores it.
    Manager().SetScore(50);
    Manager().PauseGame();
    Manager().QuitGame();
    EXPECT_EQ(Manager().HighScore(), 0);
    EXPECT_EQ(Manager().GameState(), ::GameState::IDLE);
    log.Clear();  // no level-failed popup in this scene
}

TEST_F(GameManagerTest, NextLevel_AnInterstitialComesBeforeEvenStagesOnly) {
    Manager().OnPlayLevel.Add([&](int stage) { played.push_back(stage); });
    Manager().SetActiveLevel(8);
    Manager().NextLevel(true);
    EXPECT_EQ(played, (std::vector<int>{9}));
    EXPECT_EQ(fakes->ads->Count(services::AdRequest::ShowInterstitial), 0);

    // Stage 10 becomes active at once, but its start is held back until the advertisement is over.
    // The listener therefore hears of it some frames later.
    Manager().NextLevel(true);
    EXPECT_EQ(Manager().ActiveLevel(), 10);
    EXPECT_EQ(played.size(), 1u);  // waits for the advertisement
    EXPECT_EQ(fakes->ads->Count(services::AdRequest::ShowInterstitial), 1);
    Step(2);
    EXPECT_EQ(played, (std::vector<int>{9, 10}));

    // None available, or none asked for: the stage starts at once.
    fakes->ads->interstitialAvailable = false;
    // The next stage is 12, an even one, so it would wait if an advertisement were available.
    Manager().SetActiveLevel(11);
    Manager().NextLevel(true);
    Manager().NextLevel(false);
    EXPECT_EQ(played, (std::vector<int>{9, 10, 12, 13}));
    EXPECT_EQ(fakes->ads->Count(services::AdRequest::ShowInterstitial), 1);
}

TEST_F(GameManagerTest, LevelCleared_OrdinaryGoesOnAfterHalfASecondBossWaitsIdleForTheBonus) {
    Manager().OnPlayLevel.Add([&](int stage) { played.push_back(stage); });
    Manager().SetActiveLevel(3);
    Manager().StartGame();
    Manager().LevelCleared();
    EXPECT_EQ(Manager().TrunkLevel(), 1);
    EXPECT_EQ(Manager().GameState(), ::GameState::PLAY);
    // Just short of the half second nothing may have started; 0.1 s later the total is 0.55 s and
    // stage 4 is running.
    StepSeconds(0.45);
    EXPECT_EQ(played, (std::vector<int>{3}));
    StepSeconds(0.1);
    EXPECT_EQ(played, (std::vector<int>{3, 4}));
    EXPECT_EQ(Manager().ActiveLevel(), 4);

    // Clearing a boss stage raises the boss counter but starts no timer: after 2 s the stage is
    // still 5, until NextLevel is called explicitly.
    Manager().SetActiveLevel(5);
    Manager().StartGame();
    Manager().LevelCleared();
    EXPECT_EQ(Manager().BossLevel(), 1);
    EXPECT_EQ(Manager().GameState(), ::GameState::IDLE);
    StepSeconds(2);
    EXPECT_EQ(Manager().GameState(), ::GameState::IDLE);
    EXPECT_EQ(Manager().ActiveLevel(), 5);
    EXPECT_EQ(CountSound("level_cleared"), 1);
    Manager().NextLevel(false);
    EXPECT_EQ(Manager().ActiveLevel(), 6);
    EXPECT_EQ(Manager().GameState(), ::GameState::PLAY);
    log.Clear();  // no level-bonus popup in this scene
}

TEST_F(GameManagerTest, ApplicationPause_SubmitsAHigherBestScoreAndStageEveryTimeButNotOnResume) {
    Manager().SetHighScore(40);
    Manager().SetActiveLevel(6);
    Manager().OnApplicationPause(false);
    EXPECT_TRUE(fakes->games->submissions.empty());
    Manager().OnApplicationPause(true);
    // A second pause sends the same values again, because a submission does not count as a new
    // score to beat.
    Manager().OnApplicationPause(true);
    EXPECT_EQ(fakes->games->SubmittedTo(services::kBestScoreLeaderboard),
              (std::vector<std::int64_t>{40, 40}));
    EXPECT_EQ(fakes->games->SubmittedTo(services::kStageLeaderboard), (std::vector<std::int64_t>{6, 6}));
}

TEST_F(GameManagerTest, CoinsLevelReward_StaysInsideTheBounds) {
    std::set<int> seen;
    // Both ends are included, which gives 51 possible values. With even draws, 500 rounds miss 65
    // or 115 about once in 10000 runs.
    for (int i = 0; i < 500; ++i) {
        const int coins = Manager().GetCoinsLevelReward();
        ASSERT_GE(coins, 65);
        ASSERT_LE(coins, 115);
        seen.insert(coins);
    }
    EXPECT_TRUE(seen.count(65) && seen.count(115));
}

// The manager's first frame, with these values stored beforehand.
class FirstFrame : public PlayFieldTest {};

TEST_F(FirstFrame, AnOlderStageCounterAboveOneIsTakenOverOnce) {
    struct Case {
        int stored;  // 0: absent
        int stage;
        bool keyStays;
    };
    // A stored 8 becomes stage 7 and the key is removed. A stored 1 is left in place and the stage
    // is 1, the same as without a key.
    for (const Case& c : {Case{0, 1, false}, Case{1, 1, true}, Case{8, 7, false}}) {
        Store().DeleteAll();
        if (c.stored)
            Store().SetInt("target_counter", c.stored);
        engine::SceneObject* field = Instantiate("PlayField");
        Step();
        EXPECT_EQ(Manager().ActiveLevel(), c.stage) << "stored " << c.stored;
        EXPECT_EQ(Store().HasKey("target_counter"), c.keyStays) << "stored " << c.stored;
        EXPECT_TRUE(Manager().CanReviveByAds());
        // The field is destroyed and a frame stepped so that the next case starts with a new
        // manager and a first frame of its own.
        engine.Destroy(field);
        Step();
    }
    EXPECT_EQ(fakes->ads->Count(services::AdRequest::ShowAppOpen), 3);
}

TEST_F(FirstFrame, SignedIn_ReadsBothLeaderboardsForTheScoresToBeat) {
    // Sign-in and scores must be in place before the field loads, because the manager asks for
    // them in its first frames.
    fakes->games->signedIn = true;
    fakes->games->scores = {{services::kBestScoreLeaderboard, 90}, {services::kStageLeaderboard, 12}};
    LoadPlayField();
    Step(2);
    EXPECT_EQ(Manager().LastHighScore(), 90);
    EXPECT_EQ(Manager().LastStage(), 12);
    // 60 does not beat the leaderboard's 90 and is held back, while stage 13 beats 12 and is sent.
    Manager().SetHighScore(60);
    Manager().SetActiveLevel(13);
    Manager().OnApplicationPause(true);
    EXPECT_TRUE(fakes->games->SubmittedTo(services::kBestScoreLeaderboard).empty());
    EXPECT_EQ(fakes->games->SubmittedTo(services::kStageLeaderboard), (std::vector<std::int64_t>{13}));
}

}  // namespace
