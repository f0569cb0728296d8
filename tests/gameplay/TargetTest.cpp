#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/physics/Collider2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/core/Transform.h"
#include "gameplay/Apple.h"
#include "tests/gameplay/PlayFieldFixture.h"

using namespace Corvane;
using gameplay_test::PlayFieldTest;

namespace {

// Levels of the tests: 0 has three steps, 1 a single one, 2 none; 3 turns steadily with three
// knives; 4 turns steadily with five.
const char* kLevels = R"({"type": "LevelData", "fields": {
  "_levels": [
    {"_totalKnife": 4, "_rotations": [{"time": 0.5, "z": 10, "curve": "linear"},
                                      {"time": 0.5, "z": 20, "curve": "linear"},
                                      {"time": 0.5, "z": 40, "curve": "linear"}]},
    {"_totalKnife": 4, "_rotations": [{"time": 0.25, "z": 30, "curve": "linear"}]},
    {"_totalKnife": 4, "_rotations": []},
    {"_totalKnife": 3, "_rotations": [{"time": 1, "z": 150, "curve": "linear"}]},
    {"_totalKnife": 5, "_rotations": [{"time": 1, "z": 150, "curve": "linear"}]}
  ],
  "_bossLevels": [{"_totalKnife": 3, "_rotations": [{"time": 1, "z": 150, "curve": "linear"}]}]
}})";

// Target 0 leaves its sound ids empty; target 1 names its own. Layout 0 is empty; layout 1
// places an apple straight below and a knife right of the centre.
const char* kTargets = R"({"type": "TargetData", "fields": {
  "_trunks": [{"_image": "trunk_02", "_breakPS": "BreakWood"},
              {"_image": "boss_cog", "_breakPS": "BreakCog", "_hittedSoundId": "cog_hitted", "_breakSoundId": "cog_break"}],
  "_bosses": [{"_image": "boss_shield"}],
  "_obstacles": [{"applePossibility": 0, "appleAngles": [], "knifeAngles": []},
                 {"applePossibility": 1, "appleAngles": [90], "knifeAngles": [0]}],
  "_bossObstacles": [{"applePossibility": 0, "appleAngles": [], "knifeAngles": []}]
}})";

class TargetTest : public PlayFieldTest {
protected:
    void SetUp() override {
        WriteData("TestLevels", kLevels);
        WriteData("TestTargets", kTargets);
        LoadPlayField();
        levels = engine.GetAssets().Load<LevelData>("TestLevels");
        targets = engine.GetAssets().Load<TargetData>("TestTargets");
        ASSERT_TRUE(levels && targets);
    }

    // A target made the way the controller makes it, set up with these records.
    TargetBehaviour* MakeTarget(int level, int layout = 0, int target = 0) {
        Manager().SetGameState(::GameState::PLAY);
        Controller().SetupGame(targets->Trunks()[target], targets->Obstacles()[layout],
                               levels->Levels()[level]);
        return Target();
    }

    float LocalZ() { return Target()->GetTransform()->LocalEulerAngles().z; }

    engine::AssetRef<LevelData> levels;
    engine::AssetRef<TargetData> targets;
};

TEST_F(TargetTest, RotationProgram_RunsStepOneFirstAndEndsEachCycleWithStepZero) {
    MakeTarget(0);
    std::vector<int> order;
    std::vector<float> turns;
    float lastAngle = LocalZ();
    order.push_back(Target()->CurrentRotationIndex());
    watches.push_back([&] {
        if (Target()->CurrentRotationIndex() != order.back()) {
            order.push_back(Target()->CurrentRotationIndex());
            turns.push_back(LocalZ() - lastAngle);
            lastAngle = LocalZ();
        }
    });
    StepSeconds(3.2);
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 6), (std::vector<int>{1, 2, 0, 1, 2, 0}));
    // Each step turns by its own amount from the angle reached: S1, S2, S0, S1, S2.
    const std::vector<float> expected{20, 40, 10, 20, 40};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(turns[i], expected[i], 0.01f) << "step " << i;
}

TEST_F(TargetTest, RotationProgram_OneStepRepeatsFromTheAngleReachedAndNoStepsStandStill) {
    MakeTarget(1);
    StepSeconds(1.1);
    EXPECT_EQ(Target()->CurrentRotationIndex(), 0);
    // Four steps of 30 degrees, give or take the frame each chained step starts late.
    EXPECT_NEAR(LocalZ(), 120, 16);
    EXPECT_GT(LocalZ(), 90);

    MakeTarget(2);
    StepSeconds(1);
    EXPECT_EQ(LocalZ(), 0);
    EXPECT_EQ(Target()->CurrentRotationIndex(), 0);
}

struct RimCase {
    float angle, space, offset;
    float x, y, rotation;
};

class ObstaclePlacement : public TargetTest, public ::testing::WithParamInterface<RimCase> {};

// The circle sits off its parent's origin, so its own position is added; the radius is the
// collider's unscaled one.
TEST_P(ObstaclePlacement, PutsTheObjectOnTheRimTurnedByTheOffset) {
    const RimCase c = GetParam();
    engine::SceneObject* circle = scene->CreateObject("Circle");
    circle->GetTransform()->SetLocalPosition({1, 0.5f, 0});
    circle->GetTransform()->SetLocalScale({3, 3, 1});
    circle->AddComponent<engine::CircleCollider2D>()->SetRadius(2);
    engine::SceneObject* obj = scene->CreateObject("Obj");
    TargetBehaviour* target = MakeTarget(2);
    target->SetObstaclePosition(circle->GetTransform(), obj->GetTransform(), c.angle, c.space, c.offset);
    const engine::Vec3 p = obj->GetTransform()->LocalPosition();
    EXPECT_NEAR(p.x, c.x + 1, 1e-4f);
    EXPECT_NEAR(p.y, c.y + 0.5f, 1e-4f);
    EXPECT_NEAR(engine::WrapAngle(obj->GetTransform()->LocalEulerAngles().z - c.rotation), 0, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    RimAngles, ObstaclePlacement,
    ::testing::Values(RimCase{0, 0.12f, 90, 2.12f, 0, 90},       // right, knife upright to it
                      RimCase{90, 0.28f, -90, 0, -2.28f, -180},  // below, apple facing out
                      RimCase{180, 0.12f, 90, -2.12f, 0, -90}, RimCase{270, 0.28f, -90, 0, 2.28f, 0},
                      RimCase{45, 0, 0, 1.41421f, -1.41421f, -45}));

TEST_F(TargetTest, Layout_PlacesApplesAndObstacleKnivesWithTheTemplatesOwnLook) {
    Manager().SetActiveKnifeId(5);  // a chosen knife with a picture of its own
    TargetBehaviour* target = MakeTarget(2, 1);
    const float radius = target->GetComponent<engine::CircleCollider2D>()->Radius();

    Apple* apple = nullptr;
    KnifeBehavior* knife = nullptr;
    for (engine::Transform* child : target->GetTransform()->Children()) {
        if (child->GetSceneObject()->CompareTag("Apple"))
            apple = child->GetSceneObject()->GetComponent<Apple>();
        if (child->GetSceneObject()->CompareTag("Knife"))
            knife = child->GetSceneObject()->GetComponent<KnifeBehavior>();
    }
    ASSERT_TRUE(apple && knife);
    const engine::Transform* a = apple->GetTransform();
    EXPECT_NEAR(a->LocalPosition().x, 0, 1e-4f);
    EXPECT_NEAR(a->LocalPosition().y, -(radius + 0.28f), 1e-4f);
    EXPECT_NEAR(engine::WrapAngle(a->LocalEulerAngles().z + 180), 0, 1e-3f);
    EXPECT_EQ(a->LocalScale(), engine::Vec3(1, 1, 1));

    const engine::Transform* k = knife->GetTransform();
    EXPECT_NEAR(k->LocalPosition().x, radius + 0.12f, 1e-4f);
    EXPECT_NEAR(k->LocalPosition().y, 0, 1e-4f);
    EXPECT_NEAR(engine::WrapAngle(k->LocalEulerAngles().z - 90), 0, 1e-3f);
    EXPECT_EQ(k->LocalScale(), engine::Vec3(0.65f, 0.65f, 0.65f));
    EXPECT_TRUE(knife->IsHitted() && knife->IsFire());
    for (auto* box : knife->GetSceneObject()->GetComponents<engine::BoxCollider2D>())
        EXPECT_TRUE(box->Enabled());
    EXPECT_EQ(knife->GetSpriteRenderer()->sprite.Name(), "knife_01");
    // Obstacles are not the stage's knives.
    EXPECT_TRUE(target->HittedKnife().empty());
    EXPECT_EQ(target->TotalKnife(), 4);
}

// Throws the waiting knife once the target has turned the last one out of the way.
class StrikeTest : public TargetTest {
protected:
    void ThrowWhenClear() {
        ASSERT_TRUE(WaitForKnife());
        StepSeconds(0.4);  // 60 degrees of turn since the last knife stuck
        const int before = Stuck();
        Tap();
        ASSERT_TRUE(StepUntil([&] { return Stuck() > before; }, 1));
    }
    int Count(const std::string& name) const {
        int n = 0;
        for (const auto& o : scene->Objects())
            n += o->Name() == name && !o->IsDestroying();
        return n;
    }
};

TEST_F(StrikeTest, ThreeKnives_LightAndOrdinarySoundThenBreakAndClearedAfterAboutOneAndAHalfSeconds) {
    MakeTarget(3);
    int lights = 0, splashes = 0, breaks = 0;
    int lastLights = 0, lastSplashes = 0, lastBreaks = 0;
    watches.push_back([&] {
        // Effects last less than a second; a new copy shows as a rise in the count.
        const int l = Count("HitLight"), s = Count("HitSplash"), b = Count("BreakWood");
        lights += std::max(0, l - lastLights);
        splashes += std::max(0, s - lastSplashes);
        breaks += std::max(0, b - lastBreaks);
        lastLights = l, lastSplashes = s, lastBreaks = b;
    });
    ThrowWhenClear();
    ThrowWhenClear();
    EXPECT_EQ(lights, 2);
    EXPECT_EQ(CountSound("trunk_hitted"), 2);
    EXPECT_EQ(CountSound("trunk_hitted_last"), 0);

    ThrowWhenClear();
    const double lastStrike = engine.Time().time;
    EXPECT_EQ(lights, 2);
    EXPECT_EQ(splashes, 3);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(CountSound("trunk_hitted_last"), 1);
    EXPECT_EQ(Manager().Score(), 3);
    EXPECT_FALSE(Target()->GetSpriteRenderer()->Enabled());

    ASSERT_TRUE(StepUntil([&] { return Manager().TrunkLevel() == 1; }, 3));
    EXPECT_NEAR(engine.Time().time - lastStrike, 1.52, 2.5 / 60);
}

TEST_F(StrikeTest, TargetWithItsOwnSoundIdsPlaysThem) {
    MakeTarget(3, 0, 1);
    ThrowWhenClear();
    ThrowWhenClear();
    ThrowWhenClear();
    EXPECT_EQ(CountSound("cog_hitted"), 2);
    EXPECT_EQ(CountSound("cog_break"), 1);
    EXPECT_EQ(CountSound("trunk_hitted") + CountSound("trunk_hitted_last"), 0);
}

TEST_F(StrikeTest, PauseFreezesTheStepAndTheJoltAndResumeContinuesThem) {
    MakeTarget(0);
    StepSeconds(0.2);  // into step 1 (20 degrees over 0.5 s)
    const int step = Target()->CurrentRotationIndex();
    Target()->PauseRotation();
    const float frozen = LocalZ();
    StepSeconds(1);
    EXPECT_EQ(LocalZ(), frozen);
    Target()->ResumeRotation();
    StepSeconds(0.1);
    EXPECT_EQ(Target()->CurrentRotationIndex(), step);
    EXPECT_GT(LocalZ(), frozen);
    ASSERT_TRUE(StepUntil([&] { return Target()->CurrentRotationIndex() != step; }, 0.5));
    EXPECT_NEAR(LocalZ(), 20, 0.01f);

    // A jolt caught half way stays there while paused and comes back after.
    ThrowWhenClear();
    Step();
    const float up = Target()->GetTransform()->LocalPosition().y;
    ASSERT_GT(up, 0);
    Target()->PauseRotation();
    StepSeconds(0.5);
    EXPECT_EQ(Target()->GetTransform()->LocalPosition().y, up);
    Target()->ResumeRotation();
    StepSeconds(0.2);
    EXPECT_NEAR(Target()->GetTransform()->LocalPosition().y, 0, 1e-5f);
}

}  // namespace
