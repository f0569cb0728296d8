#include "app/Game.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/autoplay/Autoplay.h"
#include "app/designer/ContentWatch.h"
#include "app/designer/StageStart.h"
#include "app/replay/ReplayRecorder.h"
#include "app/replay/ReplayRun.h"
#include "engine/platform/Application.h"
#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/audio/Audio.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics2D.h"
#include "engine/core/Random.h"
#include "engine/render/Renderer.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/Tween.h"
#include "gameplay/LevelRecords.h"
#include "engine/ui/UISystem.h"
#include "services/LocalServices.h"
#include "services/Services.h"
#include "services/ServicesConfig.h"
#include "screens/ShowForPicture.h"

namespace {

constexpr const char* kWindowWidthKey = "window_width";
constexpr const char* kWindowHeightKey = "window_height";
// Frames of a headless --show picture when --frames is not given: the launch takes about a
// second of game time, the longest entrance (the level bonus) 3.5 s more.
constexpr int kShowPictureFrames = 420;

}  // namespace

std::string DefaultContentDir() {
    namespace fs = std::filesystem;
    std::string base;
    if (char* path = SDL_GetBasePath()) {
        base = path;
        SDL_free(path);
    }
    // A build keeps the content next to the executable; an installed game under the data folder
    // of its prefix, found from the executable first so a moved or unpacked tree still works.
    std::vector<fs::path> candidates;
    if (!base.empty()) {
        candidates.push_back(fs::path(base) / "content");
        candidates.push_back(fs::path(base) / ".." / CORVANE_INSTALL_DATADIR_RELATIVE / "content");
    }
    candidates.push_back(fs::path(CORVANE_INSTALL_DATADIR) / "content");
    std::error_code ec;
    for (const fs::path& dir : candidates)
        if (fs::is_directory(dir / "scenes", ec))
            return fs::weakly_canonical(dir, ec).string();
    return candidates.front().string();
}

namespace {

// A game run from its build reads the build's copy of the content; the designer edits the
// authored files it was copied from.
std::string WatchedSources(const std::string& contentRoot) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path source(CORVANE_SOURCE_CONTENT_DIR);
    if (fs::is_directory(source, ec) &&
        fs::weakly_canonical(contentRoot, ec) == fs::weakly_canonical(CORVANE_BUILD_CONTENT_DIR, ec) &&
        fs::weakly_canonical(source, ec) != fs::weakly_canonical(contentRoot, ec))
        return source.string();
    return {};
}

}  // namespace

int RunGame(int argc, char** argv) {
    GameOptions options;
    switch (ParseCommandLine(argc, argv, options)) {
        case CommandLineResult::Done:
            return 0;
        case CommandLineResult::Bad:
            return 2;
        case CommandLineResult::Run:
            break;
    }
    engine::Log::SetConsoleLevel(options.logLevel);
    if (options.autoplayRun)
        return RunAutoplay(options.autoplay);
    const std::string contentRoot = options.contentDir.empty() ? DefaultContentDir() : options.contentDir;
    if (!options.replay.empty()) {
        Corvane::ReplayOptions replay;
        replay.file = options.replay;
        replay.headless = options.app.headless;
        replay.screenshot = options.screenshot;
        replay.contentDir = contentRoot;
        if (options.sizeGiven) {
            replay.width = options.renderWidth;
            replay.height = options.renderHeight;
        }
        return Corvane::RunReplay(replay);
    }
    engine::Content::SetRoot(contentRoot);

    // A headless picture needs a frame to draw; one of a screen or popup waits for the launch
    // and the entrance (ShowForPicture), or it would show the launch scene.
    if (options.app.headless && !options.screenshot.empty() && options.app.frames < 0)
        options.app.frames = options.show.empty() ? 1 : kShowPictureFrames;

    engine::Application application(options.app);
    if (!application.Start())
        return 1;
    engine::Engine engine;

    engine::RendererOptions renderOptions;
    renderOptions.offscreen = options.app.headless;
    renderOptions.window = application.Window();
    renderOptions.width = options.renderWidth;
    renderOptions.height = options.renderHeight;
    renderOptions.vsync = options.app.vsync;
    engine::Renderer* renderer = engine.AddSystem<engine::Renderer>(renderOptions);
    application.SetVSyncHandler([renderer](bool on) { return renderer->SetVSync(on); });
    if (!options.screenshot.empty()) {
        // The last frame of a counted run draws the picture; a run ended early (the window
        // closed) draws one at the end.
        int last = options.app.frames - 1;
        application.beforeFrame = [renderer, last, &options](int frame) {
            if (frame == last)
                renderer->RequestCapture(options.screenshot);
        };
        application.onLastFrame = [renderer, &options] {
            if (renderer->CapturesWritten() == 0)
                renderer->CaptureNow(options.screenshot);
        };
    }

    // Systems run in the order they are added: input before the UI that reads it.
    auto* input = engine.AddSystem<engine::InputSystem>();
    input->SetScreenMapping([renderer](float x, float y) { return renderer->WindowToScreenPoint({x, y}); });
    engine.AddSystem<engine::Physics2D>();
    engine.AddSystem<engine::TweenSystem>();
    engine.AddSystem<engine::UISystem>();
    auto* audio = engine.AddSystem<engine::AudioSystem>();
    application.onEvent = [input, audio](const void* event) {
        const auto& e = *static_cast<const SDL_Event*>(event);
        input->HandleEvent(e);
        audio->HandleEvent(e);
    };

    const auto seed = static_cast<std::uint64_t>(SDL_GetPerformanceCounter());
    engine::Random::InitState(seed);
    std::string dataDir = engine::SettingsStore::ResolveDataDir(options.dataDir);
    // Information lines always reach the file, whatever the console shows.
    if (!dataDir.empty())
        engine::Log::OpenFile(dataDir + "/" + engine::Log::kFileName);
    if (!options.level.empty()) {
        auto levels = engine.GetAssets().Load<Corvane::LevelData>("LevelData");
        std::string error;
        options.stage = levels ? Corvane::StageOfLevel(*levels, options.level, error) : 0;
        if (options.stage == 0) {
            engine::Log::Error("--level: " + (levels ? error : std::string("the level catalogue did not load")));
            return 2;
        }
    }
    // A designer's stage plays on a store of its own; the player's progress stays as it is.
    // The app-open advertisement would stand in front of the stage, unless asked for.
    if (options.stage > 0) {
        engine.Settings().OpenInMemory();
        if (!options.services.appOpen)
            options.services.appOpen = false;
    } else {
        engine.Settings().Open(engine::SettingsStore::FilePathIn(dataDir));
    }
    engine::SettingsStore& store = engine.Settings();
    // The window comes back at the size it was left at, unless told otherwise.
    if (SDL_Window* window = application.Window(); window && !options.sizeGiven && !options.app.fullscreen) {
        const int w = store.GetInt(kWindowWidthKey, 0), h = store.GetInt(kWindowHeightKey, 0);
        if (w >= 200 && h >= 200 && w <= 8192 && h <= 8192)
            SDL_SetWindowSize(window, w, h);
    }

    // A picture shows the screen asked for, not the advertisement the launch would put over it.
    if (!options.show.empty())
        options.services.appOpen = false;
    services::ServicesConfig servicesConfig = services::ServicesConfig::Load();
    options.services.ApplyTo(servicesConfig);
    services::InstallLocalServices(servicesConfig);
    services::Services::AttachTo(engine);

    // A window always keeps the session, so a bug report is one key away.
    std::unique_ptr<Corvane::ReplayRecorder> recorder;
    if (!options.record.empty() || !options.app.headless) {
        recorder = std::make_unique<Corvane::ReplayRecorder>(
            engine, *input, renderer,
            Corvane::ReplayRecorder::StartOf(engine, seed, options.services, options.stage, contentRoot));
        auto before = application.beforeFrame;
        application.beforeFrame = [before, &recorder](int frame) {
            recorder->BeforeFrame();
            if (before)
                before(frame);
        };
        auto events = application.onEvent;
        application.onEvent = [events, &recorder, &dataDir, &application](const void* e) {
            const auto& event = *static_cast<const SDL_Event*>(e);
            if (event.type != SDL_KEYDOWN || event.key.keysym.scancode != SDL_SCANCODE_F9 || event.key.repeat) {
                events(e);
                return;
            }
            // Said on the console and in the title bar: nothing in the game itself may change,
            // or the session would no longer be the one recorded.
            const std::vector<std::string> written = recorder->SaveReport(dataDir);
            if (written.empty())
                return;
            std::printf("bug report saved: %s\n", written.front().c_str());
            std::fflush(stdout);
            if (SDL_Window* window = application.Window())
                SDL_SetWindowTitle(window, ("Corvane - bug report saved: " + written.front()).c_str());
        };
    }
    std::unique_ptr<Corvane::ContentWatch> watch;
    if (options.watch) {
        watch = std::make_unique<Corvane::ContentWatch>(engine, contentRoot, WatchedSources(contentRoot));
        auto before = application.beforeFrame;
        application.beforeFrame = [before, &watch](int frame) {
            watch->Poll();
            if (before)
                before(frame);
        };
    }
    if (options.stage > 0) {
        Corvane::SeedStage(engine.Settings(), options.stage);
        engine::Log::Info("stage " + std::to_string(options.stage) + " on a store in memory");
    }

    // The launch scene starts the services and loads the main scene itself.
    if (!engine.LoadScene(0)) {
        engine::Log::Error("the launch scene could not be loaded");
    } else if (!options.show.empty() && !Corvane::ShowForPicture(options.show)) {
        services::Services::Reset();
        return 2;
    } else if (options.stage > 0 && options.show.empty()) {
        Corvane::StartPlayOnceReady();
    }
    int code = application.Run(engine);
    if (recorder && !options.record.empty()) {
        std::string error;
        if (recorder->Save(options.record, error))
            engine::Log::Info("replay written: " + options.record);
        else
            engine::Log::Error("--record: " + error);
    }
    recorder.reset();
    if (SDL_Window* window = application.Window();
        window && !(SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED))) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (w > 0 && h > 0 && (w != store.GetInt(kWindowWidthKey, 0) || h != store.GetInt(kWindowHeightKey, 0))) {
            store.SetInt(kWindowWidthKey, w);
            store.SetInt(kWindowHeightKey, h);
        }
    }
    // The services draw with the engine and SDL, so they go while both are still up.
    services::Services::Reset();
    if (!options.screenshot.empty() && renderer->CapturesWritten() == 0 && code == 0)
        code = 1;
    return code;
}
