/*
 * Follows single knives from the tap to the end of their flight: sticking, passing through an
 * apple, hitting another knife, or getting lost during a pause. The small catalogues put a knife
 * or an apple exactly in the flight path of a target that stands still, so each outcome comes from
 * one throw. Times are taken from the engine clock and compared with a tolerance of a few frames.
 * Knife objects are held by references that turn empty on destruction, which shows when a knife is
 * really gone.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/core/Transform.h"
#include "gameplay/Apple.h"
#include "tests/gameplay/PlayFieldFixture.h"

using namespace Corvane;
using gameplay_test::PlayFieldTest;

namespace {

// Level 0 stands still, level 1 turns steadily; both have three knives. Layout 0 is empty,
// layout 1 has a knife straight below the centre, layout 2 an apple there.
const char* kLevels = R"({"type": "LevelData", "fields": {
  "_levels": [{"_totalKnife": 3, "_rotations": []},
              {"_totalKnife": 3, "_rotations": [{"time": 1, "z": 150, "curve": "linear"}]}],
  "_bossLevels": [{"_totalKnife": 3, "_rotations": []}]
}})";
// An apple possibility of 1 makes the apple certain and 0 rules it out, so no test here depends on
// chance.
const char* kTargets = R"({"type": "TargetData", "fields": {
  "_trunks": [{"_image": "trunk_01"}],
  "_bosses": [{"_image": "boss_ice"}],
  "_obstacles": [{"applePossibility": 0, "appleAngles": [], "knifeAngles": []},
                 {"applePossibility": 0, "appleAngles": [], "knifeAngles": [90]},
                 {"applePossibility": 1, "appleAngles": [90], "knifeAngles": []}],
  "_bossObstacles": [{"applePossibility": 0, "appleAngles": [], "knifeAngles": []}]
}})";
// Knife 1 has no picture of its own; knife 3 has one.
const char* kKnives = R"({"type": "KnifeData", "fields": {
  "_knives": [{"_id": 1, "_name": "plain"}, {"_id": 3, "_name": "dagger", "_image": "knife_03"}]
}})";

class KnifeTest : public PlayFieldTest {
protected:
    void SetUp() override {
        WriteData("TestLevels", kLevels);
        WriteData("TestTargets", kTargets);
        WriteData("TestKnives", kKnives);
        LoadPlayField();
        levels = engine.GetAssets().Load<LevelData>("TestLevels");
        targets = engine.GetAssets().Load<TargetData>("TestTargets");
        ASSERT_TRUE(levels && targets);
        // The manager must have this catalogue before a stage starts, since the knife's picture is
        // looked up in it.
        Manager().knifeData = engine.GetAssets().Load<KnifeData>("TestKnives");
    }
    void Start(int level, int layout) {
        StartStage(targets->Trunks()[0], targets->Obstacles()[layout], levels->Levels()[level]);
    }
    // Throws the waiting knife; returns it.
    KnifeBehavior* Throw() {
        KnifeBehavior* knife = WaitForKnife();
        EXPECT_TRUE(knife);
        // The order matters: the target must have its full size before the throw, and the press
        // takes effect only in the step that follows it.
        StepSeconds(0.3);  // the target has popped up to its size
        Tap();
        Step();
        return knife;
    }
    bool IsChildOfSpawn(const engine::Ref<engine::SceneObject>& o) {
        // An empty reference gives false, so a destroyed knife does not count as a child.
        return o && o->GetTransform()->Parent() == Controller().KnifeSpawnPoint();
    }

    engine::AssetRef<LevelData> levels;
    engine::AssetRef<TargetData> targets;
};

// Input comes before the physics step: the frame that reads the press already moves the knife.
TEST_F(KnifeTest, Tap_MovesTheKnifeInTheFrameThatReadThePress) {
    Start(0, 0);
    KnifeBehavior* knife = WaitForKnife();
    ASSERT_TRUE(knife);
    StepSeconds(0.3);
    // A frame at rest comes first, so the position taken next is that of a knife that has finished
    // sliding in.
    Step();
    const float before = knife->GetTransform()->Position().y;
    Step();
    EXPECT_FLOAT_EQ(knife->GetTransform()->Position().y, before) << "the waiting knife stays put";
    Tap();
    Step();
    ASSERT_TRUE(knife->IsFire());
    // One fixed step at the impulse's speed.
    const float speed = knife->speed / knife->Body()->Mass();
    EXPECT_NEAR(knife->GetTransform()->Position().y - before, speed * gameplay_test::kFrame, 0.1f * speed * gameplay_test::kFrame);
}

TEST_F(KnifeTest, ThrowKnife_WorksOnceAndOnlyInPlay) {
    Start(0, 0);
    KnifeBehavior* knife = WaitForKnife();
    ASSERT_TRUE(knife);
    for (::GameState other : {::GameState::PAUSE, ::GameState::IDLE}) {
        Manager().SetGameState(other);
        // Outside play the call is ignored completely. The knife is not marked as fired, so it can
        // still be thrown once play resumes.
        knife->ThrowKnife();
        EXPECT_FALSE(knife->IsFire());
    }
    Manager().SetGameState(::GameState::PLAY);
    knife->ThrowKnife();
    ASSERT_TRUE(knife->IsFire());
    const float v = knife->Body()->Velocity().y;
    EXPECT_NEAR(v, knife->speed / knife->Body()->Mass(), 1e-3f);
    // Another impulse would double the velocity, so an unchanged value shows that the second call
    // was refused.
    knife->ThrowKnife();
    EXPECT_NEAR(knife->Body()->Velocity().y, v, 1e-3f);
    Step();
    EXPECT_EQ(CountSound("knife_throw"), 1);
}

TEST_F(KnifeTest, KnifeOnKnife_FailsAQuarterSecondAfterTheContactWhileItFadesUnderTheSpawnPoint) {
    Start(0, 1);
    KnifeBehavior* thrown = Throw();
    engine::Ref<engine::SceneObject> object(thrown->GetSceneObject());
    double contact = -1, failed = -1;
    // Each moment is kept only the first time it is seen, with -1 meaning not yet. The difference
    // gives the delay between contact and failure.
    watches.push_back([&] {
        if (contact < 0 && log.Contains(engine::LogLevel::Info, "Game Over from Knife"))
            contact = engine.Time().time;
        if (failed < 0 && Manager().GameState() == ::GameState::PAUSE)
            failed = engine.Time().time;
    });
    ASSERT_TRUE(StepUntil([&] { return failed >= 0; }, 1));
    // A quarter second, give or take one and a half frames, since both moments are noticed only at
    // frame ends.
    EXPECT_NEAR(failed - contact, 0.25, 1.5 / 60);
    EXPECT_EQ(Manager().LevelFailedCount(), 1);
    EXPECT_EQ(CountSound("knife_hitted"), 1);
    EXPECT_EQ(fakes->host->vibrations, (std::vector<std::int64_t>{50}));
    // Neither the layout's own knife nor the failed one counts as stuck.
    EXPECT_EQ(Stuck(), 0);
    EXPECT_TRUE(IsChildOfSpawn(object));
    EXPECT_TRUE(thrown->IsHitted());

    // The fade is measured from the contact, not from the failure, so about 0.75 s of it runs
    // while the game is paused.
    StepUntil([&] { return !object; }, 2);
    EXPECT_NEAR(engine.Time().time - contact, 1.0, 2.5 / 60);
    // Paused: no next knife.
    StepSeconds(0.5);
    EXPECT_EQ(Controller().KnifeSpawnPoint()->ChildCount(), 0);
    log.Clear();  // the level-failed popup is not in this scene
}

TEST_F(KnifeTest, AKnifeThroughAnApple_PaysACoinAndScoresThenSticks) {
    Start(0, 2);
    Apple* apple = nullptr;
    for (engine::Transform* child : Target()->GetTransform()->Children())
        if (auto* a = child->GetSceneObject()->GetComponent<Apple>())
            apple = a;
    ASSERT_TRUE(apple);
    engine::Ref<engine::SceneObject> appleObject(apple->GetSceneObject());
    Throw();
    ASSERT_TRUE(StepUntil([&] { return Stuck() == 1; }, 1));
    // 100 is the fallback for a missing key, so 101 shows that the coin was really added and
    // stored.
    EXPECT_EQ(Store().GetInt("coin_count", 100), 101);
    EXPECT_EQ(Manager().Score(), 2);
    EXPECT_EQ(CountSound("apple_hitted"), 1);
    // The apple leaves the target and is hidden at once, but its object lives on for a while. The
    // raw pointer may be used only as long as this reference holds.
    ASSERT_TRUE(appleObject);
    EXPECT_EQ(appleObject->GetTransform()->Parent(), nullptr);
    EXPECT_FALSE(apple->GetSpriteRenderer()->Enabled());
    StepSeconds(3.1);
    EXPECT_FALSE(appleObject);
}

struct PictureCase {
    int activeKnife;
    const char* sprite;
};
class KnifePicture : public KnifeTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(KnifePicture, TheWaitingKnifeShowsTheChosenKnifesPictureOrElseTheTemplates) {
    // Chosen before the stage starts, because the waiting knife gets its picture when it is made.
    Manager().SetActiveKnifeId(GetParam().activeKnife);
    Start(0, 0);
    ASSERT_TRUE(WaitForKnife());
    EXPECT_EQ(Knife()->GetSpriteRenderer()->sprite.Name(), GetParam().sprite);
    // The number in the name is the order of spawning and not the catalogue id, so it is 1 in all
    // cases.
    EXPECT_EQ(Knife()->GetSceneObject()->Name(), "Knife1");
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Info, "GameManager == " + std::to_string(GetParam().activeKnife)));
}

// Id 1 has no picture and id 99 is not in the catalogue, so both show the template's knife_01;
// only id 3 brings its own.
INSTANTIATE_TEST_SUITE_P(Catalogue, KnifePicture,
                         ::testing::Values(PictureCase{1, "knife_01"}, PictureCase{3, "knife_03"},
                                           PictureCase{99, "knife_01"}));

TEST_F(KnifeTest, AKnifeLostInFlightWhilePaused_IsGivenBackAndTheStageCanStillBeCleared) {
    Start(1, 0);
    Throw();  // in flight now
    Manager().PauseGame();
    StepSeconds(0.5);
    EXPECT_EQ(Stuck(), 0);
    // The lost knife is taken off the spawn count. If it still counted, only two of the three
    // knives needed would be left and the stage could not be cleared.
    EXPECT_EQ(Controller().TotalSpawnKnife(), 0);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Knife lost in flight"));
    EXPECT_EQ(Controller().KnifeSpawnPoint()->ChildCount(), 0);

    Manager().ResumeGame();
    // Level 1 turns the target between throws, so the three knives land in different places
    // instead of hitting each other.
    for (int i = 0; i < 3; ++i) {
        Throw();
        ASSERT_TRUE(StepUntil([&] { return Stuck() == i + 1; }, 1)) << "knife " << i + 1;
        StepSeconds(0.3);
    }
    EXPECT_TRUE(StepUntil([&] { return Manager().TrunkLevel() == 1; }, 3));
}

TEST_F(KnifeTest, AFailedKnifeThatNeverFades_HoldsBackTheNextKnifeOnlyBriefly) {
    Start(0, 1);
    KnifeBehavior* thrown = Throw();
    engine::Ref<engine::SceneObject> object(thrown->GetSceneObject());
    ASSERT_TRUE(StepUntil([&] { return thrown->IsHitted(); }, 1));
    const double contact = engine.Time().time;
    // Without the tween nothing fades the knife out, so only the controller's time limit can end
    // the wait.
    engine::Tween::Kill(object.Get());  // its fade never runs
    StepSeconds(0.5);
    Manager().ReviveGame();
    // The failed knife may still be the current one for a while, so the condition asks for a
    // different one that has not been thrown.
    ASSERT_TRUE(StepUntil([&] { return Knife() && Knife() != thrown && !Knife()->IsFire(); }, 3));
    EXPECT_FALSE(object);
    // The grace period runs from the contact and not from the revival half a second later.
    EXPECT_NEAR(engine.Time().time - contact, GameController::kFailedKnifeGraceSeconds, 0.1);
    log.Clear();
}

}  // namespace
