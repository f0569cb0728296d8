/*
 * Plays short stages on the loaded play field and checks what the controller does with knives,
 * target, icon column and background. The fixture writes small level and target catalogues, loads
 * the field, and starts a stage directly from chosen entries, which bypasses the manager's own
 * choice of level. Tests then step the engine until a condition holds or a time limit passes,
 * either with an automatic player or with single taps. Sizes are checked against the camera's
 * view.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIImage.h"
#include "gameplay/BackgroundScaler.h"
#include "gameplay/KnifeCounter.h"
#include "gameplay/TestPlayer.h"
#include "gameplay/Utility.h"
#include "tests/gameplay/PlayFieldFixture.h"

using namespace Corvane;
using gameplay_test::PlayFieldTest;

namespace {

// The two ordinary levels differ in knife count, 5 and 3, so the index passed to Start also fixes
// the number of icons to expect.
const char* kLevels = R"({"type": "LevelData", "fields": {
  "_levels": [{"_totalKnife": 5, "_rotations": [{"time": 1, "z": 150, "curve": "linear"}]},
              {"_totalKnife": 3, "_rotations": [{"time": 1, "z": 150, "curve": "linear"}]}],
  "_bossLevels": [{"_totalKnife": 3, "_rotations": []}]
}})";
// Layouts hold no apples or knives, so the knives found in the target are the thrown ones.
const char* kTargets = R"({"type": "TargetData", "fields": {
  "_trunks": [{"_image": "trunk_03", "_breakPS": "BreakWood"}],
  "_bosses": [{"_image": "boss_ice"}],
  "_obstacles": [{"applePossibility": 0, "appleAngles": [], "knifeAngles": []}],
  "_bossObstacles": [{"applePossibility": 0, "appleAngles": [], "knifeAngles": []}]
}})";

class GameControllerTest : public PlayFieldTest {
protected:
    void SetUp() override {
        // The catalogues must be written before they are loaded, and the field must be loaded
        // before its controller can be asked for the counter.
        WriteData("TestLevels", kLevels);
        WriteData("TestTargets", kTargets);
        LoadPlayField();
        levels = engine.GetAssets().Load<LevelData>("TestLevels");
        targets = engine.GetAssets().Load<TargetData>("TestTargets");
        ASSERT_TRUE(levels && targets);
        counter = Controller().knifeCounter.Get();
        ASSERT_TRUE(counter);
    }
    void Start(int level) {
        StartStage(targets->Trunks()[0], targets->Obstacles()[0], levels->Levels()[level]);
    }
    TestPlayer* AddPlayer() { return scene->CreateObject("Player")->AddComponent<TestPlayer>(); }
    // "u" for an icon in the used colour, "a" for the active one.
    std::string Icons() {
        std::string out;
        for (const auto& icon : counter->IconList()) {
            const engine::Color c = icon->GetComponent<engine::Image>()->GetColor();
            // An icon in neither colour becomes a question mark, so the string comparison fails
            // and shows its position.
            out += c == counter->deactiveColor ? 'u' : c == counter->activeColor ? 'a' : '?';
        }
        return out;
    }

    engine::AssetRef<LevelData> levels;
    engine::AssetRef<TargetData> targets;
    KnifeCounter* counter = nullptr;
};

TEST_F(GameControllerTest, Counter_UsedKnivesGreyAndARevivedFailureGetsItsIconAndKnifeBack) {
    Start(0);
    EXPECT_EQ(Icons(), "aaaaa");
    TestPlayer* player = AddPlayer();
    ASSERT_TRUE(StepUntil([&] { return Stuck() == 2 && Knife() && !Knife()->IsFire(); }, 10));
    player->failOnPurpose = true;
    ASSERT_TRUE(StepUntil([&] { return Controller().TotalSpawnKnife() == 3 && Knife()->IsFire(); }, 10));
    EXPECT_EQ(Icons(), "uuuaa");
    // Taken while the knife is still the current one. The reference turns empty when the object is
    // destroyed, which is how the end of the fade is seen below.
    engine::Ref<engine::SceneObject> failed(Knife()->GetSceneObject());
    ASSERT_TRUE(StepUntil([&] { return Manager().GameState() == ::GameState::PAUSE; }, 2));
    EXPECT_EQ(Stuck(), 2);
    // Must be reset before the revival, or the player would fail again and the stage would never
    // be cleared.
    player->failOnPurpose = false;

    Manager().ReviveGame();
    // The revival undoes one throw: three used icons become two, and the spawn count falls from 3
    // to 2. The next knife is therefore number 2 + 1 = 3.
    EXPECT_EQ(Icons(), "uuaaa");
    EXPECT_EQ(Controller().TotalSpawnKnife(), 2);
    // The next knife waits for the failed one to fade out, then comes as the third again.
    ASSERT_TRUE(StepUntil([&] { return Knife() && !Knife()->IsFire(); }, 2));
    EXPECT_FALSE(failed);
    EXPECT_EQ(Knife()->GetSceneObject()->Name(), "Knife3");
    EXPECT_TRUE(StepUntil([&] { return Manager().TrunkLevel() == 1; }, 15));
    log.Clear();  // no level-failed popup in this scene
}

class KnifeCounterHandTest : public GameControllerTest, public ::testing::WithParamInterface<bool> {};

// The game screen moves the column to the other side for left-handed play; the icons themselves
// stand upright on both sides.
TEST_P(KnifeCounterHandTest, IconsStandUprightOnEitherSide) {
    // The side is chosen before the stage starts, so the icons are made for that side.
    Manager().SetLeftHand(GetParam());
    Start(1);
    ASSERT_EQ(counter->IconList().size(), 3u);
    for (const auto& icon : counter->IconList())
        EXPECT_NEAR(icon->GetTransform()->LocalEulerAngles().z, 0, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Hands, KnifeCounterHandTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LeftHand" : "RightHand"; });

TEST_F(GameControllerTest, SizesTheTargetAndTheKnifeToTheScreen) {
    // The camera shows 10 units of height on a 9:16 screen.
    EXPECT_FLOAT_EQ(Utility::ScreenHeight(), 10);
    // The width follows from the height and the aspect: 10 * 9 / 16 = 5.625.
    EXPECT_FLOAT_EQ(Utility::ScreenWidth(), 5.625f);
    Start(1);
    const engine::Transform* t = Target()->GetTransform();
    // The target starts small and grows; its final scale is read only after half a second.
    EXPECT_FLOAT_EQ(t->LocalScale().x, 0.2f);
    StepSeconds(0.5);
    // The template's picture (the stage's own is set after measuring), a share of the width.
    const float pictureWidth =
        Manager().TargetTemplate()->Root()->GetComponent<engine::SpriteRenderer>()->sprite->Size().x;
    // Scale is the wanted width divided by the picture's width. A picture 2 units wide that should
    // fill 0.4 of the screen would get 5.625 * 0.4 / 2 = 1.125.
    EXPECT_NEAR(t->LocalScale().x, 5.625f * Controller().targetWidthByScreen / pictureWidth, 1e-5f);
    ASSERT_TRUE(WaitForKnife());
    const float knifeHeight = Knife()->GetSpriteRenderer()->sprite->Size().y;
    EXPECT_NEAR(Knife()->GetTransform()->LocalScale().y, 10 * Controller().knifeHeightByScreen / knifeHeight,
                1e-5f);
    EXPECT_NEAR(Knife()->GetTransform()->Position().y, Controller().KnifeSpawnPoint()->Position().y, 1e-4f);
}

TEST_F(GameControllerTest, TheNewKnifeSlidesUpFromTwoUnitsBelowTheSpawnPoint) {
    Start(1);
    Step();
    ASSERT_TRUE(Knife());
    const float spawn = Controller().KnifeSpawnPoint()->Position().y;
    // One frame of the slide has already run, so the check asks for more than one unit below
    // instead of the full two.
    EXPECT_LT(Knife()->GetTransform()->Position().y, spawn - 1);
    StepSeconds(0.1);
    EXPECT_NEAR(Knife()->GetTransform()->Position().y, spawn, 1e-4f);
}

TEST_F(GameControllerTest, TapsDoNothingWhilePausedOrWhileTheTargetBreaks) {
    Start(1);
    KnifeBehavior* knife = WaitForKnife();
    Manager().PauseGame();
    Tap();
    Step(2);
    EXPECT_FALSE(knife->IsFire());
    Manager().ResumeGame();

    TestPlayer* player = AddPlayer();
    ASSERT_TRUE(StepUntil([&] { return Stuck() == 3; }, 10));
    // The automatic player is switched off so that the taps below are the only input. With all
    // three knives stuck, they must neither throw nor bring a fourth.
    player->SetEnabled(false);
    for (int i = 0; i < 5; ++i) {
        Tap();
        Step(3);
    }
    EXPECT_EQ(Controller().TotalSpawnKnife(), 3);
    EXPECT_EQ(Controller().KnifeSpawnPoint()->ChildCount(), 0);
    EXPECT_EQ(Stuck(), 3);
}

TEST_F(GameControllerTest, QuitGame_ClearsTheFieldAndTheCounter) {
    Start(1);
    ASSERT_TRUE(WaitForKnife());
    engine::Ref<engine::SceneObject> knife(Knife()->GetSceneObject());
    Manager().QuitGame();
    EXPECT_EQ(Manager().GameState(), ::GameState::IDLE);
    // The state changes at once, but the field is looked at after a frame, when the destroyed
    // objects are gone.
    Step();
    EXPECT_EQ(Controller().TargetSpawnPoint()->ChildCount(), 0);
    EXPECT_FALSE(Target());
    EXPECT_TRUE(counter->IconList().empty());
    EXPECT_TRUE(knife);  // fading out
    StepSeconds(1.1);
    EXPECT_FALSE(knife);
}

TEST_F(GameControllerTest, DestroyTarget_WithNothingThereDoesNothing) {
    Controller().DestroyTarget();
    Step();
    EXPECT_EQ(Controller().TargetSpawnPoint()->ChildCount(), 0);
}

TEST_F(GameControllerTest, Background_IsExactlyAsTallAsThePortraitView) {
    engine::SceneObject* background = nullptr;
    // The background is looked up in the persistent scene, not among the objects of the play
    // field's scene.
    for (const auto& o : engine.PersistentScene().Objects())
        if (o->GetComponent<BackgroundScaler>())
            background = o.get();
    ASSERT_TRUE(background);
    const auto* renderer = background->GetComponent<engine::SpriteRenderer>();
    EXPECT_NEAR(renderer->Bounds().Size().y, Utility::ScreenHeight(), 1e-3f);
    EXPECT_NEAR(background->GetTransform()->Position().x, 0, 1e-6f);
    EXPECT_NEAR(background->GetTransform()->Position().y, 0, 1e-6f);
}

TEST(UtilityWithoutCamera, ReadsZero) {
    // A bare engine has no camera to measure, and both sizes are then 0, so a caller must not
    // divide by them unchecked.
    engine::Engine engine;
    EXPECT_EQ(Utility::ScreenHeight(), 0);
    EXPECT_EQ(Utility::ScreenWidth(), 0);
}

}  // namespace
