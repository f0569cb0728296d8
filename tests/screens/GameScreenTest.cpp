// The game screen's heads-up display and the quit question of the back key during play.

#include "engine/render/SpriteRenderer.h"
#include "engine/ui/UIImage.h"
#include "gameplay/GameController.h"
#include "gameplay/KnifeBehavior.h"
#include "gameplay/TargetBehaviour.h"
#include "screens/GameScreen.h"
#include "tests/screens/MainSceneFixture.h"

namespace screens_test {

namespace {
// Full scene paths of the popup's two answers. The tests find the buttons by these strings, so
// renaming or moving either button in the scene means changing them here.
const std::string kResume = "UI/Popups/QuitPopup/Panel/Resume";
const std::string kQuitButton = "UI/Popups/QuitPopup/Panel/Quit";
}  // namespace

// One case: the stored stage to launch with, and the index of the one icon expected to be lit. The
// cycle is five stages long, so the index is the stage modulo 5.
struct StageIcons {
    int stage;
    int lit;  // list position: 0 is the boss icon
};
// GoogleTest finds this by argument-dependent lookup and uses it in failure output, so it has to
// stay in the namespace of StageIcons.
void PrintTo(const StageIcons& c, std::ostream* os) {
    *os << "stage " << c.stage;
}
class StageIconsTest : public MainSceneTest, public ::testing::WithParamInterface<StageIcons> {};

TEST_P(StageIconsTest, LightsTheStagesPlaceInTheCycle) {
    const StageIcons c = GetParam();
    Launch([&](GameRun& r) { r.engine.Settings().SetInt("active_level", c.stage); });
    PlayFromHome();
    EXPECT_EQ(TextOf(kGame + "Stage"), "STAGE " + std::to_string(c.stage));
    auto* screen = Get<Corvane::GameScreen>("UI/Screens/GameScreen");
    // Stops the test here if the list has another length, because the loop below indexes entries 0
    // to 4.
    ASSERT_EQ(screen->stageIcons.size(), 5u);
    // Checks the unlit icons too, so a second lit icon fails as surely as a missing one. For stage
    // 14, icon 4 must have the active colour and icons 0 to 3 the normal one.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(screen->stageIcons[i]->GetColor(),
                  i == c.lit ? screen->colorIndicatorActive : screen->colorIndicatorNormal)
            << "icon " << i;
}

// Covers the first stage, a boss stage that wraps to icon 0 (5 % 5), and two stages from later
// cycles: 7 % 5 = 2 and 14 % 5 = 4.
INSTANTIATE_TEST_SUITE_P(Cases, StageIconsTest,
                         ::testing::Values(StageIcons{1, 1}, StageIcons{5, 0}, StageIcons{7, 2},
                                           StageIcons{14, 4}),
                         [](const auto& info) { return "Stage" + std::to_string(info.param.stage); });

TEST_F(MainSceneTest, ScoreIsWrittenAsItGrows) {
    Launch();
    PlayFromHome();
    // Sets only a lower bound, so the label is compared with the manager's actual score and not
    // with 2.
    ScoreAtLeast(2);
    EXPECT_EQ(TextOf(kGame + "Score"), std::to_string(Manager().Score()));
}

TEST_F(MainSceneTest, BackKeyAsksToQuitCancelResumesAndQuitGoesHomeWithTheScoreReset) {
    // A stage other than the first lets the end of the test tell a kept stage from a reset one.
    Launch([](GameRun& r) { r.engine.Settings().SetInt("active_level", 7); });
    PlayFromHome();
    ScoreAtLeast(1);

    Back();
    ASSERT_TRUE(IsOpen(kQuit));
    EXPECT_EQ(Manager().GameState(), ::GameState::PAUSE);
    StepSeconds(0.4);
    Press(kResume);
    EXPECT_EQ(Manager().GameState(), ::GameState::PLAY);
    EXPECT_FALSE(IsOpen(kQuit));
    StepSeconds(0.4);

    // The back key on the question is a cancel too: the game never stays paused behind nothing.
    Back();
    ASSERT_TRUE(IsOpen(kQuit));
    Back();
    EXPECT_FALSE(IsOpen(kQuit));
    EXPECT_EQ(Manager().GameState(), ::GameState::PLAY);
    StepSeconds(0.4);

    // Scores again before quitting; with a score of 0 the checks for no stored best score and for
    // the reset would prove nothing.
    ScoreAtLeast(2);
    Back();
    StepSeconds(0.4);
    Press(kQuitButton);
    EXPECT_EQ(Screens().CurrentScreenId(), "main");
    EXPECT_EQ(Manager().GameState(), ::GameState::IDLE);
    EXPECT_EQ(Manager().HighScore(), 0) << "quitting stores no best score";
    EXPECT_EQ(TextOf(kHome + "Stage"), "STAGE 7");
    StepSeconds(0.5);
    PlayFromHome();
    // The reset is checked in the new run, both in the manager and on the label, while the stage
    // label must still show the stored 7.
    EXPECT_EQ(Manager().Score(), 0);
    EXPECT_EQ(TextOf(kGame + "Score"), "0");
    EXPECT_EQ(TextOf(kGame + "Stage"), "STAGE 7");
}

// A press and release in one frame on RESUME: the press belongs to the popup, and play resumes
// with the waiting knife still waiting.
TEST_F(MainSceneTest, ThePressThatClosesAPopupDoesNotThrow) {
    Launch();
    PlayFromHome();
    Corvane::GameController& controller = *Corvane::GameController::Instance();
    // Needs a knife that exists and has not been fired: the checks below dereference it, and its
    // unfired state is what they compare against.
    ASSERT_TRUE(
        StepUntil([&] { return controller.CurrentKnife() && !controller.CurrentKnife()->IsFire(); }, 2));
    Back();
    ASSERT_TRUE(IsOpen(kQuit));
    StepSeconds(0.5);

    // The point is taken while the popup is open, and both events are queued before the single
    // Step, so one frame handles the press and the release.
    const engine::Vec2 resume = ScreenPointOf(Find(kResume));
    engine::Input::InjectPointerDown(resume);
    engine::Input::InjectPointerUp(resume);
    Step();
    // Proves the tap reached RESUME. If it had missed, the knife would be unfired for the wrong
    // reason.
    ASSERT_EQ(Manager().GameState(), ::GameState::PLAY);
    EXPECT_FALSE(controller.CurrentKnife()->IsFire()) << "the closing press threw the knife";
    StepSeconds(0.5);

    // The next tap on the field is the player's again.
    const engine::Vec2 field{270, 300};
    // The same one-frame tap, now with no popup up, must throw; this rules out input that simply
    // stays blocked after the popup closes.
    engine::Input::InjectPointerDown(field);
    engine::Input::InjectPointerUp(field);
    Step();
    EXPECT_TRUE(controller.CurrentKnife()->IsFire());
}

// Pausing with the back key after the last knife has stuck: the stage counts as cleared, but
// what comes next (the next stage, or a boss's bonus) waits behind the quit popup until the
// player answers it.
enum class PauseAt { BreakUp, ContinueWait };
// BreakUp pauses while the cleared target still exists with its sprite switched off; ContinueWait
// pauses once the cleared stage has been counted.
struct PauseAfterClear {
    int stage;
    PauseAt at;
    bool resume;  // else quit
};
void PrintTo(const PauseAfterClear& c, std::ostream* os) {
    *os << "stage " << c.stage << (c.at == PauseAt::BreakUp ? ", break-up" : ", continue wait")
        << (c.resume ? ", resume" : ", quit");
}
class PauseAfterClearTest : public MainSceneTest, public ::testing::WithParamInterface<PauseAfterClear> {};

TEST_P(PauseAfterClearTest, NextStageWaitsForTheAnswer) {
    const PauseAfterClear c = GetParam();
    // Every fifth stage is a boss: it counts in BossLevel and leads to the bonus popup, where
    // other stages count in TrunkLevel and lead to the next stage.
    const bool boss = c.stage % 5 == 0;
    Launch([&](GameRun& r) {
        r.engine.Settings().SetInt("active_level", c.stage);
        r.fakes.ads->interstitialAvailable = false;
    });
    PlayFromHome();
    Corvane::GameController& controller = *Corvane::GameController::Instance();
    // This component does the throwing, since the test itself injects no taps before the pause. It
    // sits on its own object so that it can be removed alone.
    engine::SceneObject* player = Engine().ActiveScene()->CreateObject("TestPlayer");
    player->AddComponent<Corvane::TestPlayer>();
    // False while there is no target, so StepUntil can poll it safely at any moment.
    const auto breaking = [&] {
        const Corvane::TargetBehaviour* target = controller.CurrentTarget();
        const auto* sprite = target ? target->GetComponent<engine::SpriteRenderer>() : nullptr;
        return sprite && !sprite->Enabled();
    };
    // ContinueWait watches TrunkLevel, which suits ordinary stages only; a boss case would have to
    // watch BossLevel instead.
    if (c.at == PauseAt::BreakUp)
        ASSERT_TRUE(StepUntil(breaking, 60));
    else
        ASSERT_TRUE(StepUntil([&] { return Manager().TrunkLevel() == 1; }, 60));
    // Removed before the pause, so that nothing but the test's own input acts while the popup is
    // up.
    Engine().Destroy(player);
    Back();
    ASSERT_TRUE(IsOpen(kQuit));

    // Leaves time for the break-up to finish and for a next stage that ignored the pause to start,
    // so the checks below would notice it.
    StepSeconds(3);
    EXPECT_EQ(OpenPopups(), std::vector<std::string>{"QuitPopup"});
    EXPECT_EQ(Manager().GameState(), ::GameState::PAUSE);
    EXPECT_EQ(Manager().ActiveLevel(), c.stage) << "the next stage started behind the popup";
    EXPECT_EQ(boss ? Manager().BossLevel() : Manager().TrunkLevel(), 1) << "the cleared stage counts";
    EXPECT_FALSE(controller.CurrentTarget());
    // Taps while the popup is up throw nothing.
    TapAt(kQuit, {0.5f, 0.85f});
    // An empty spawn point means no new knife was laid out behind the popup.
    EXPECT_EQ(controller.KnifeSpawnPoint()->ChildCount(), 0);

    // After a boss the bonus popup must be open right after the press. Otherwise the next target
    // may take a moment, and stage 1 then becomes stage 2 in the manager and on the label.
    if (c.resume) {
        Press(kResume);
        if (boss) {
            EXPECT_TRUE(IsOpen(kBonus));
            EXPECT_EQ(Manager().GameState(), ::GameState::IDLE);
        } else {
            ASSERT_TRUE(StepUntil([&] { return controller.CurrentTarget() != nullptr; }, 2));
            EXPECT_EQ(Manager().ActiveLevel(), c.stage + 1);
            EXPECT_EQ(TextOf(kGame + "Stage"), "STAGE " + std::to_string(c.stage + 1));
            EXPECT_TRUE(Manager().PlayOn());
        }
    } else {
        Press(kQuitButton);
        // Steps on after leaving, to catch a continuation that fires late on the home screen. The
        // cleared stage is still credited: quitting after stage 5 shows STAGE 6, without the bonus
        // popup.
        StepSeconds(2);
        EXPECT_EQ(Screens().CurrentScreenId(), "main");
        EXPECT_EQ(Manager().GameState(), ::GameState::IDLE);
        EXPECT_FALSE(controller.CurrentTarget()) << "a stage started on the home screen";
        EXPECT_FALSE(IsOpen(kBonus));
        EXPECT_EQ(Manager().ActiveLevel(), c.stage + 1);
        EXPECT_EQ(TextOf(kHome + "Stage"), "STAGE " + std::to_string(c.stage + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PauseAfterClearTest,
                         ::testing::Values(PauseAfterClear{1, PauseAt::BreakUp, true},
                                           PauseAfterClear{1, PauseAt::ContinueWait, true},
                                           PauseAfterClear{1, PauseAt::ContinueWait, false},
                                           PauseAfterClear{5, PauseAt::BreakUp, true},
                                           PauseAfterClear{5, PauseAt::BreakUp, false}),
                         [](const auto& info) {
                             // Test names must be unique and free of spaces and commas, so the
                             // parts are joined directly, as in Stage1BreakUpResume.
                             const PauseAfterClear& c = info.param;
                             return "Stage" + std::to_string(c.stage) +
                                    (c.at == PauseAt::BreakUp ? "BreakUp" : "ContinueWait") +
                                    (c.resume ? "Resume" : "Quit");
                         });

}  // namespace screens_test
