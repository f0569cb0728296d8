#include "app/Game.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/Autoplay.h"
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
#include "engine/ui/UISystem.h"
#include "services/LocalServices.h"
#include "services/Services.h"
#include "services/ServicesConfig.h"
#include "gameplay/LevelRecords.h"
#include "screens/ShowForPicture.h"

namespace {

struct GameOptions {
    engine::ApplicationOptions app;
    std::string dataDir;
    std::string contentDir;
    std::string screenshot;
    // Off-screen picture size; --size also sets the window's first size.
    int renderWidth = engine::Renderer::kReferenceWidth;
    int renderHeight = engine::Renderer::kReferenceHeight;
    services::ServicesOverrides services;
    std::string show;  // a screen or popup to open once the main scene runs (pictures)
    std::string record;  // --record: the session's replay, written at the end
    std::string replay;  // --replay: play this recording instead
    int stage = 0;       // --stage: play this stage on a store in memory
    std::string level;   // --level: the stage of this level of the catalogue
};

void PrintUsage() {
    std::printf(
        "usage: corvane [--headless] [--frames N] [--screenshot FILE.png] [--size WxH] [--vsync]\n"
        "               [--data-dir DIR] [--content DIR]\n"
        "  --headless       run without a window, with fixed 1/60 s frames\n"
        "  --frames N       stop after N frames\n"
        "  --screenshot F   write the last frame as PNG (headless: drawn off-screen; one frame\n"
        "                   when --frames is not given)\n"
        "  --size WxH       picture size off-screen (default 1080x1920), window size otherwise\n"
        "                   (default 540x960)\n"
        "  --vsync          wait for vertical sync instead of sleeping to 60 frames a second\n"
        "  --data-dir DIR   keep the player's settings in DIR (also CORVANE_DATA_DIR)\n"
        "  --content DIR    read the game's content from DIR\n"
        "  --show NAME      open a screen or popup for a picture: home, game, knife_screen,\n"
        "                   level_failed, level_bonus, message, settings, quit_game,\n"
        "                   daily_reward, free_gift, item_granted (entrances take up to 3 s)\n"
        "  --record FILE    write the session as a replay when the game ends (F9 in the window\n"
        "                   saves a bug report: replay, picture and log in the data folder)\n"
        "  --replay FILE    play a recorded session again (with --headless, --screenshot F,\n"
        "                   --size WxH, --content DIR)\n"
        "  --stage N        play stage N on a store in memory (the player's is not touched)\n"
        "  --level NAME     play the stage of that level of the catalogue, likewise\n"
        "  --autoplay N     play N stages unattended and print one result line\n"
        "                   (with --seed S, --data-dir DIR, --content DIR, --screenshot FILE;\n"
        "                   --soak plays like a person: fails, revives, home, knives, rewards;\n"
        "                   --fail-every K fails about one stage start in K; --journal)\n");
    std::printf("%s", services::ServicesUsage());
}

bool ParseInt(const char* text, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!text[0] || *end || v < 0 || v > 1000000000)
        return false;
    out = static_cast<int>(v);
    return true;
}

// "WxH" with both sides from 1 to 8192.
bool ParseSize(const std::string& text, int& width, int& height) {
    std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    int w = 0, h = 0;
    if (!ParseInt(text.substr(0, x).c_str(), w) || !ParseInt(text.substr(x + 1).c_str(), h))
        return false;
    if (w < 1 || h < 1 || w > 8192 || h > 8192)
        return false;
    width = w;
    height = h;
    return true;
}

// False with a message on a bad command line.
bool ParseOptions(int argc, char** argv, GameOptions& options, bool& wantsHelp) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                engine::Log::Error(std::string("missing value after ") + name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            wantsHelp = true;
        } else if (arg == "--headless") {
            options.app.headless = true;
        } else if (arg == "--frames") {
            const char* v = value("--frames");
            if (!v || !ParseInt(v, options.app.frames)) {
                engine::Log::Error("--frames needs a whole number of frames");
                return false;
            }
        } else if (arg == "--screenshot") {
            const char* v = value("--screenshot");
            if (!v || !v[0])
                return false;
            options.screenshot = v;
        } else if (arg == "--size") {
            const char* v = value("--size");
            int w = 0, h = 0;
            if (!v || !ParseSize(v, w, h)) {
                engine::Log::Error(
                    "--size needs WIDTHxHEIGHT in pixels, each from 1 to 8192 (for example 1080x1920)");
                return false;
            }
            options.renderWidth = options.app.windowWidth = w;
            options.renderHeight = options.app.windowHeight = h;
        } else if (arg == "--vsync") {
            options.app.vsync = true;
        } else if (arg == "--show") {
            const char* v = value("--show");
            if (!v || !v[0])
                return false;
            options.show = v;
        } else if (arg == "--record" || arg == "--replay" || arg == "--level") {
            const char* v = value(arg.c_str());
            if (!v || !v[0]) {
                engine::Log::Error(arg + " needs a value");
                return false;
            }
            (arg == "--record" ? options.record : arg == "--replay" ? options.replay : options.level) = v;
        } else if (arg == "--stage") {
            const char* v = value("--stage");
            if (!v || !ParseInt(v, options.stage) || options.stage < 1) {
                engine::Log::Error("--stage needs a stage number, 1 or more");
                return false;
            }
        } else if (arg == "--data-dir") {
            const char* v = value("--data-dir");
            if (!v)
                return false;
            options.dataDir = v;
        } else if (arg == "--content") {
            const char* v = value("--content");
            if (!v)
                return false;
            options.contentDir = v;
        } else if (auto r = services::ParseServicesOption(argc, argv, i, options.services);
                   r != services::OptionResult::NotMine) {
            if (r == services::OptionResult::Bad)
                return false;
        } else {
            engine::Log::Error("unknown option '" + arg + "' (see --help)");
            return false;
        }
    }
    return true;
}

// Content sits next to the executable unless told otherwise.
std::string DefaultContentDir() {
    std::string dir = "content";
    if (char* base = SDL_GetBasePath()) {
        dir = std::string(base) + "content";
        SDL_free(base);
    }
    return dir;
}

}  // namespace

int RunGame(int argc, char** argv) {
    if (IsAutoplayCommand(argc, argv))
        return RunAutoplay(argc, argv);
    GameOptions options;
    bool wantsHelp = false;
    if (!ParseOptions(argc, argv, options, wantsHelp))
        return 2;
    if (wantsHelp) {
        PrintUsage();
        return 0;
    }
    const std::string contentRoot = options.contentDir.empty() ? DefaultContentDir() : options.contentDir;
    if (!options.replay.empty()) {
        Corvane::ReplayOptions replay;
        replay.file = options.replay;
        replay.headless = options.app.headless;
        replay.screenshot = options.screenshot;
        replay.contentDir = contentRoot;
        if (options.renderWidth != engine::Renderer::kReferenceWidth ||
            options.renderHeight != engine::Renderer::kReferenceHeight) {
            replay.width = options.renderWidth;
            replay.height = options.renderHeight;
        }
        return Corvane::RunReplay(replay);
    }
    engine::Content::SetRoot(contentRoot);

    // A headless picture needs a frame to draw.
    if (options.app.headless && !options.screenshot.empty() && options.app.frames < 0)
        options.app.frames = 1;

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
    application.onEvent = [input](const void* event) { input->HandleEvent(*static_cast<const SDL_Event*>(event)); };
    engine.AddSystem<engine::Physics2D>();
    engine.AddSystem<engine::TweenSystem>();
    engine.AddSystem<engine::UISystem>();
    engine.AddSystem<engine::AudioSystem>();

    const auto seed = static_cast<std::uint64_t>(SDL_GetPerformanceCounter());
    engine::Random::InitState(seed);
    std::string dataDir = engine::SettingsStore::ResolveDataDir(options.dataDir);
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
        application.onEvent = [input, &recorder, &dataDir](const void* e) {
            const auto& event = *static_cast<const SDL_Event*>(e);
            if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_F9 && !event.key.repeat)
                recorder->SaveReport(dataDir);
            else
                input->HandleEvent(event);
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
    // The services draw with the engine and SDL, so they go while both are still up.
    services::Services::Reset();
    if (!options.screenshot.empty() && renderer->CapturesWritten() == 0 && code == 0)
        code = 1;
    return code;
}
