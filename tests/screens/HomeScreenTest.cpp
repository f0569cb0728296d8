// The home screen of a fresh and of a played game, and its buttons.

#include "economy/InventoryManager.h"
#include "engine/ui/UIImage.h"
#include "services/LocalGameServices.h"
#include "services/Services.h"
#include "services/ServicesConfig.h"
#include "tests/screens/MainSceneFixture.h"

namespace screens_test {

// Launches twice: the first run starts from empty settings, the second from what the first one
// stored.
TEST_F(MainSceneTest, FirstLaunchShowsTheDefaultsAndGrantsTheStartingCoins) {
    Launch();
    // Any line above Info logged during the launch fails the test and is printed with its text.
    for (const auto& line : log.Lines())
        EXPECT_EQ(line.level, engine::LogLevel::Info) << line.text;
    EXPECT_EQ(Screens().CurrentScreenId(), "main");
    EXPECT_EQ(TextOf(kHome + "BestScore"), "BEST SCORE 0");
    EXPECT_EQ(TextOf(kHome + "Stage"), "STAGE 1");
    auto* knife = Get<engine::Image>(kHome + "KnifeSlot/ActiveKnife");
    ASSERT_NE(knife, nullptr);
    EXPECT_EQ(knife->sprite.Name(), Manager().GetActiveKnife()->Image().Name());
    EXPECT_EQ(Manager().GetActiveKnife()->Id(), 1);
    // The default 100 and the first run's 100, counted once.
    EXPECT_EQ(Corvane::InventoryManager::Instance()->Coin(), 200);
    EXPECT_EQ(TextOf(kCoinText), "200");
    EXPECT_FALSE(Manager().IsFirstTime());
    EXPECT_TRUE(Ads().BannerShown());

    StepSeconds(0.6);
    // GetTransform gives the base type, and the anchored position exists only on UIRect, hence the
    // cast. The half unit of tolerance allows for the end of the tween.
    auto* rect = dynamic_cast<engine::UIRect*>(knife->GetTransform());
    EXPECT_NEAR(rect->AnchoredPosition().y, 0, 0.5f) << "the knife has flown in";

    // A repeated first-run grant would give 300 here. The knife and rect pointers belong to the
    // first run and are not used after this.
    Launch();
    EXPECT_EQ(Corvane::InventoryManager::Instance()->Coin(), 200) << "the starting coins come once";
}

TEST_F(MainSceneTest, PlayShowsTheGameScreenAndStartsTheStoredStage) {
    Launch([](GameRun& r) { r.engine.Settings().SetInt("active_level", 3); });
    EXPECT_EQ(TextOf(kHome + "Stage"), "STAGE 3");
    PlayFromHome();
    EXPECT_EQ(TextOf(kGame + "Stage"), "STAGE 3");
    EXPECT_EQ(TextOf(kGame + "Score"), "0");
    EXPECT_EQ(Find(kGame + "KnifeIndicator")->GetTransform()->LocalPosition().x, -450);
    StepSeconds(0.5);
    // The counter's position is checked at once, but its children only after half a second of
    // play.
    EXPECT_GT(Find(kGame + "KnifeIndicator")->GetTransform()->ChildCount(), 0)
        << "the knife counter is filled";
    EXPECT_TRUE(Ads().BannerShown());
}

TEST_F(MainSceneTest, HomeAfterAFailureShowsTheNewBestScore) {
    Launch([](GameRun& r) { r.fakes.ads->rewardedAvailable = false; });
    PlayFromHome();
    ScoreAtLeast(2);
    // Read before the failure, and compared with "at least" further down, because the score may
    // still grow while the stage is being failed.
    const int score = Manager().Score();
    FailStage();
    // Compared while still in the failed run, before Home is pressed and the score can be reset.
    EXPECT_EQ(Manager().HighScore(), Manager().Score());
    StepSeconds(2.6);
    Press("UI/Popups/LevelFailedPopup/Panel/Ways/Home");
    EXPECT_EQ(Screens().CurrentScreenId(), "main");
    EXPECT_GE(Manager().HighScore(), score);
    EXPECT_EQ(TextOf(kHome + "BestScore"), "BEST SCORE " + std::to_string(Manager().HighScore()));
}

// Each popup is closed before the next button is pressed, since an open one would lie over the
// row. The leaderboard opens no popup here, only a counted call on the fake service, and Knives
// comes last because it leaves the home screen.
TEST_F(MainSceneTest, HomeButtonsOpenSettingsDailyRewardAndLeaderboards) {
    Launch();
    Press(kHome + "Settings");
    EXPECT_TRUE(IsOpen(kSettings));
    Back();
    EXPECT_FALSE(IsOpen(kSettings));
    StepSeconds(0.5);
    Press(kHome + "Row/DailyReward");
    EXPECT_EQ(OpenPopups(), std::vector<std::string>{"DailyRewardPopup"});
    Back();
    StepSeconds(0.5);
    Press(kHome + "Row/Leaderboard");
    EXPECT_EQ(run->fakes.games->leaderboardViews, 1);
    Press(kHome + "Row/Knives");
    EXPECT_EQ(Screens().CurrentScreenId(), "knife_screen");
}

namespace {
// Keeps what the leaderboards view was last asked to show.
class RecordingBoards : public services::LeaderboardView {
public:
    // Keeps a reference, not a copy, so the caller's vector must be alive whenever Show is called.
    explicit RecordingBoards(std::vector<services::LeaderboardLine>& into) : into(into) {}
    // Replaces the whole list, so the test sees the last request only and not a sum of several.
    bool Show(const std::vector<services::LeaderboardLine>& lines, bool) override {
        into = lines;
        return true;
    }
    void Hide() override {}

private:
    std::vector<services::LeaderboardLine>& into;
};
}  // namespace

// A best score made since the last pause is on the leaderboards when the player opens them.
TEST_F(MainSceneTest, LeaderboardsViewOpensWithTheCurrentBestScoreAndStage) {
    std::vector<services::LeaderboardLine> shown;
    // Swaps the fake games service for the local one, with the recording view in place before it
    // is registered. Both values are stored before launch and no stage is played, so opening the
    // view has to bring them along.
    Launch([&](GameRun& r) {
        r.engine.Settings().SetInt("high_score", 36);
        r.engine.Settings().SetInt("active_level", 4);
        services::GameServicesConfig config = services::ServicesConfig::Defaults().gameServices;
        // Without a sign-in delay the button can be pressed right after the launch.
        config.signInSeconds = 0;
        auto games = std::make_shared<services::LocalGameServices>(config);
        games->SetView(std::make_unique<RecordingBoards>(shown));
        games->SignIn({});
        services::Services::SetGames(games);
    });
    Press(kHome + "Row/Leaderboard");
    // An empty list would mean the view was never shown; stopping here also guards the indexing
    // below.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].name, services::kBestScoreLeaderboard);
    // Compared as an optional, so a line without a score fails instead of passing as 0.
    EXPECT_EQ(shown[0].score, std::optional<std::int64_t>(36));
    EXPECT_EQ(shown[1].name, services::kStageLeaderboard);
    EXPECT_EQ(shown[1].score, std::optional<std::int64_t>(4));
}

}  // namespace screens_test
