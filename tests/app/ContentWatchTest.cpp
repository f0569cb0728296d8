// --watch: content edited under a running game. A bad edit is reported with its file and line
// and the last good content keeps playing; a good one is in the very next frame (a picture).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>

#include "app/designer/ContentWatch.h"
#include "app/designer/StageStart.h"
#include "engine/audio/Audio.h"
#include "engine/content/Assets.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Renderer.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UISystem.h"
#include "gameplay/GameController.h"
#include "gameplay/GameManager.h"
#include "gameplay/TargetBehaviour.h"
#include "services/LocalServices.h"
#include "services/Services.h"
#include "services/ServicesConfig.h"

namespace watchtest {

namespace fs = std::filesystem;
using Corvane::ContentWatch;
using Corvane::GameManager;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Rewrites a file with `from` replaced by `to` (the first time it occurs); the line it is on.
int Replace(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = Read(file);
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        return 0;
    text.replace(at, from.size(), to);
    // A new size and a new time, whatever the file system's clock resolution.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// The game on a copy of the content, playing stage 1, drawn off-screen at a small size.
class ContentWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousRoot = engine::Content::Root();
        root = fs::temp_directory_path() / ("corvane-watch-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::copy(CORVANE_CONTENT_DIR, root, fs::copy_options::recursive);
        engine::Content::SetRoot(root.string());
        engine::RendererOptions options;
        options.width = 270;
        options.height = 480;
        renderer = engine.AddSystem<engine::Renderer>(options);
        engine.AddSystem<engine::InputSystem>();
        engine.AddSystem<engine::Physics2D>();
        engine.AddSystem<engine::TweenSystem>();
        engine.AddSystem<engine::UISystem>();
        engine.AddSystem<engine::AudioSystem>();
        engine.Settings().OpenInMemory();
        services::ServicesConfig config = services::ServicesConfig::Load();
        config.ads.appOpen = false;
        services::InstallLocalServices(config);
        services::Services::AttachTo(engine);
        Corvane::SeedStage(engine.Settings(), 1);
        ASSERT_NE(engine.LoadScene(0), nullptr);
        Corvane::StartPlayOnceReady();
        ASSERT_TRUE(StepUntilPlaying());
        watch = std::make_unique<ContentWatch>(engine, root.string());
    }
    void TearDown() override {
        watch.reset();
        services::Services::Reset();
        engine::Clock::UseSystemClock();
        engine::Content::SetRoot(previousRoot);
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::remove(root.string() + "-frame.png", ec);
    }
    // Steps until a stage plays on a target other than `old`.
    bool StepUntilPlaying(const Corvane::TargetBehaviour* old = nullptr) {
        for (int frame = 0; frame < 60 * 20; ++frame) {
            engine.Step(1 / 60.0f);
            const GameManager* gm = GameManager::Exists() ? GameManager::Instance() : nullptr;
            auto* controller = Corvane::GameController::Exists() ? Corvane::GameController::Instance() : nullptr;
            auto* target = controller ? controller->CurrentTarget() : nullptr;
            if (gm && gm->GameState() == ::GameState::PLAY && target && target != old)
                return true;
        }
        return false;
    }
    // The next frame, drawn: its pixel at (x, y) from the top-left as 0xRRGGBB.
    std::uint32_t NextFramePixel(int x, int y) {
        const fs::path png = root.string() + "-frame.png";
        renderer->RequestCapture(png.string());
        engine.Step(1 / 60.0f);
        SDL_Surface* loaded = IMG_Load(png.string().c_str());
        if (!loaded)
            return 0xffffffffu;
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        const auto* row = static_cast<const std::uint8_t*>(argb->pixels) + y * argb->pitch;
        const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffff;
        SDL_FreeSurface(argb);
        return pixel;
    }

    engine::LogCapture log;
    std::string previousRoot;
    fs::path root;
    engine::Engine engine;
    engine::Renderer* renderer = nullptr;
    std::unique_ptr<ContentWatch> watch;
};

TEST_F(ContentWatchTest, BadEdit_LogsFileAndLine_AndTheLastGoodContentPlaysOn) {
    const fs::path levels = root / "data" / "LevelData.json";
    const int line = Replace(levels, "\"_totalKnife\": 5", "\"_totalKnife\": \"five\"");
    ASSERT_GT(line, 0);
    EXPECT_EQ(watch->Poll(true), ContentWatch::Result::Refused);
    bool named = false;
    for (const engine::LogLine& l : log.Lines())
        named |= l.level == engine::LogLevel::Error &&
                 l.text.find("LevelData.json:" + std::to_string(line) + ":") != std::string::npos;
    EXPECT_TRUE(named) << "no error names LevelData.json:" << line;
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "the last good content keeps running"));

    // The stage in play is the same one, and goes on.
    auto* target = Corvane::GameController::Instance()->CurrentTarget();
    for (int frame = 0; frame < 30; ++frame)
        engine.Step(1 / 60.0f);
    EXPECT_EQ(GameManager::Instance()->GameState(), ::GameState::PLAY);
    EXPECT_EQ(Corvane::GameController::Instance()->CurrentTarget(), target);
    EXPECT_EQ(target->TotalKnife(), 5);
    // Not looked at again until the file changes; mended, it reloads.
    EXPECT_EQ(watch->Poll(true), ContentWatch::Result::Unchanged);
    Replace(levels, "\"_totalKnife\": \"five\"", "\"_totalKnife\": 4");
    EXPECT_EQ(watch->Poll(true), ContentWatch::Result::Reloaded);
    ASSERT_TRUE(StepUntilPlaying(target));
    EXPECT_EQ(Corvane::GameController::Instance()->CurrentTarget()->TotalKnife(), 4);
}

TEST_F(ContentWatchTest, GoodEdit_ShowsInTheNextFrame) {
    // A point of the sky, away from the trunk, the buttons and the counters.
    constexpr int kX = 20, kY = 230;
    const std::uint32_t before = NextFramePixel(kX, kY);
    const fs::path sky = root / "sprites" / "background.svg";
    ASSERT_GT(Replace(sky, "<stop offset=\"0\" stop-color=\"#1b1e3c\"/><stop offset=\"1\" stop-color=\"#3a2d5c\"/>",
                      "<stop offset=\"0\" stop-color=\"#00c000\"/><stop offset=\"1\" stop-color=\"#00c000\"/>"),
              0);
    ASSERT_EQ(watch->Poll(true), ContentWatch::Result::Reloaded);
    const std::uint32_t after = NextFramePixel(kX, kY);
    const int greenBefore = (before >> 8) & 0xff, greenAfter = (after >> 8) & 0xff;
    const int redAfter = (after >> 16) & 0xff, blueAfter = after & 0xff;
    EXPECT_GT(greenAfter, greenBefore + 40) << std::hex << before << " -> " << after;
    EXPECT_GT(greenAfter, redAfter + 40) << std::hex << after;
    EXPECT_GT(greenAfter, blueAfter + 40) << std::hex << after;
}

// Run from a build, the game reads the build's copy; the designer edits the authored files.
TEST_F(ContentWatchTest, EditOfTheAuthoredCopy_IsCopiedInAndReloaded) {
    const fs::path source = root.string() + "-source";
    fs::remove_all(source);
    fs::create_directories(source / "data");
    fs::copy_file(root / "data" / "LevelData.json", source / "data" / "LevelData.json");
    watch = std::make_unique<ContentWatch>(engine, root.string(), source.string());
    EXPECT_EQ(watch->Poll(true), ContentWatch::Result::Unchanged);
    auto* target = Corvane::GameController::Instance()->CurrentTarget();
    ASSERT_GT(Replace(source / "data" / "LevelData.json", "\"_totalKnife\": 5", "\"_totalKnife\": 4"), 0);
    EXPECT_EQ(watch->Poll(true), ContentWatch::Result::Reloaded);
    EXPECT_EQ(Read(root / "data" / "LevelData.json"), Read(source / "data" / "LevelData.json"));
    ASSERT_TRUE(StepUntilPlaying(target));
    EXPECT_EQ(Corvane::GameController::Instance()->CurrentTarget()->TotalKnife(), 4);
    fs::remove_all(source);
}

}  // namespace watchtest
