// The game screen's heads-up display and the quit question of the back key during play.

#include "engine/ui/UIImage.h"
#include "screens/GameScreen.h"
#include "tests/screens/MainSceneFixture.h"

namespace screens_test {

namespace {
const std::string kResume = "UI/Popups/QuitPopup/Panel/Resume";
const std::string kQuitButton = "UI/Popups/QuitPopup/Panel/Quit";
}  // namespace

struct StageIcons {
    int stage;
    int lit;  // list position: 0 is the boss icon
};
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
    ASSERT_EQ(screen->stageIcons.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(screen->stageIcons[i]->GetColor(),
                  i == c.lit ? screen->colorIndicatorActive : screen->colorIndicatorNormal)
            << "icon " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, StageIconsTest,
                         ::testing::Values(StageIcons{1, 1}, StageIcons{5, 0}, StageIcons{7, 2},
                                           StageIcons{14, 4}),
                         [](const auto& info) { return "Stage" + std::to_string(info.param.stage); });

TEST_F(MainSceneTest, ScoreIsWrittenAsItGrows) {
    Launch();
    PlayFromHome();
    ScoreAtLeast(2);
    EXPECT_EQ(TextOf(kGame + "Score"), std::to_string(Manager().Score()));
}

TEST_F(MainSceneTest, BackKeyAsksToQuitCancelResumesAndQuitGoesHomeWithTheScoreReset) {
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
    EXPECT_EQ(Manager().Score(), 0);
    EXPECT_EQ(TextOf(kGame + "Score"), "0");
    EXPECT_EQ(TextOf(kGame + "Stage"), "STAGE 7");
}

}  // namespace screens_test
