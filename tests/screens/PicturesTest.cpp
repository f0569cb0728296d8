// Pictures of every screen and popup, drawn off-screen at the phone window's size the way the
// game's --show option opens them (only with CORVANE_PICTURES_DIR; look at them).

#include <cstdlib>
#include <filesystem>

#include "screens/ShowForPicture.h"
#include "tests/screens/MainSceneFixture.h"

namespace screens_test {

TEST_F(MainSceneTest, ShowForPictureRefusesUnknownNames) {
    Launch();
    EXPECT_FALSE(Corvane::ShowForPicture("level_faild"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "unknown screen or popup 'level_faild'"));
    EXPECT_TRUE(Corvane::ShowForPicture("quit_game"));
    Step(5);
    EXPECT_TRUE(IsOpen(kQuit));
    EXPECT_EQ(Manager().GameState(), ::GameState::PAUSE);
}

TEST_F(MainSceneTest, Pictures) {
    const char* dir = std::getenv("CORVANE_PICTURES_DIR");
    if (!dir)
        GTEST_SKIP() << "set CORVANE_PICTURES_DIR to write the pictures";
    std::filesystem::create_directories(dir);
    for (const std::string& name : Corvane::PictureNames()) {
        SCOPED_TRACE(name);
        Launch([](GameRun& r) { r.engine.Settings().SetInt("coin_count", 740); }, true);
        ASSERT_TRUE(Corvane::ShowForPicture(name));
        StepSeconds(4);
        EXPECT_TRUE(run->renderer->CaptureNow((std::filesystem::path(dir) / (name + ".png")).string()));
    }
    // The other revive, for a failure with no video to watch.
    Launch([](GameRun& r) { r.fakes.ads->rewardedAvailable = false; }, true);
    ASSERT_TRUE(Corvane::ShowForPicture("level_failed"));
    StepSeconds(4);
    EXPECT_TRUE(run->renderer->CaptureNow((std::filesystem::path(dir) / "level_failed_coins.png").string()));
}

}  // namespace screens_test
