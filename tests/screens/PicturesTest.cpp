// Pictures of every screen and popup, drawn off-screen at the phone window's size the way the
// game's --show option opens them (only with CORVANE_PICTURES_DIR; look at them), and the same
// pictures drawn with and without atlas pages.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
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

// Atlas pages change where a raster or label is kept, not how it is drawn: every --show
// subject and a frame of play come out the same with them as with a texture for each raster.
// Measured: not one pixel differs (here, at 540 × 960 and at 1080 × 1920), so none is allowed.
class AtlasPicturesTest : public MainSceneTest, public ::testing::WithParamInterface<std::string> {
protected:
    using Picture = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

    ~AtlasPicturesTest() override { engine::Clock::UseSystemClock(); }

    // The subject from a fresh store, seed and date, drawn every frame as a window would, so
    // the pages fill, prune and gather over the entrance as they do in the game.
    Picture Draw(bool atlas) {
        run.reset();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        engine::Random::InitState(11);
        engine::Clock::Set({2025, 3, 10, 12, 0, 0});
        pictureOptions.atlas = atlas;
        pictureOptions.drawEveryFrame = true;
        // A quarter of the phone window's pixels keeps the sanitizer build quick.
        pictureOptions.width = 270;
        pictureOptions.height = 480;
        Launch([](GameRun& r) { r.engine.Settings().SetInt("coin_count", 740); }, true);
        const bool play = GetParam() == "play";
        EXPECT_TRUE(Corvane::ShowForPicture(play ? "game" : GetParam()));
        StepSeconds(play ? 1 : 4);
        if (play) {
            // Knives stuck in the turning trunk, a hit's chips flying, the next knife ready.
            auto* player =
                Engine().ActiveScene()->CreateObject("TestPlayer")->AddComponent<Corvane::TestPlayer>();
            StepUntil([&] { return player->Throws() >= 4; }, 20);
            Step(6);
            EXPECT_EQ(Manager().GameState(), ::GameState::PLAY);
        }
        run->renderer->DrawFrame();
        EXPECT_EQ(run->renderer->AtlasPageCount() > 0, atlas);
        return Picture(run->renderer->ReadPixels(), &SDL_FreeSurface);
    }
};

TEST_P(AtlasPicturesTest, SameWithAndWithoutAtlasPages) {
    const Picture paged = Draw(true);
    const Picture own = Draw(false);
    ASSERT_TRUE(paged && own);
    ASSERT_EQ(paged->w, own->w);
    ASSERT_EQ(paged->h, own->h);
    int differing = 0, largest = 0;
    for (int y = 0; y < paged->h; ++y) {
        const auto* a = static_cast<const std::uint8_t*>(paged->pixels) + y * paged->pitch;
        const auto* b = static_cast<const std::uint8_t*>(own->pixels) + y * own->pitch;
        for (int x = 0; x < paged->w * 4; x += 4) {
            int most = 0;
            for (int c = 0; c < 4; ++c)
                most = std::max(most, std::abs(a[x + c] - b[x + c]));
            differing += most > 0;
            largest = std::max(largest, most);
        }
    }
    if (differing > 0) {
        const auto dir = std::filesystem::path(testing::TempDir());
        IMG_SavePNG(paged.get(), (dir / ("atlas-" + GetParam() + ".png")).c_str());
        IMG_SavePNG(own.get(), (dir / ("own-" + GetParam() + ".png")).c_str());
    }
    EXPECT_EQ(differing, 0) << "largest channel difference " << largest << "; both pictures are in "
                            << testing::TempDir();
}

INSTANTIATE_TEST_SUITE_P(EverySubject, AtlasPicturesTest, ::testing::ValuesIn([] {
                             std::vector<std::string> subjects = Corvane::PictureNames();
                             subjects.push_back("play");
                             return subjects;
                         }()),
                         [](const auto& info) { return info.param; });

}  // namespace screens_test
