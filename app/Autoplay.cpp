#include "app/Autoplay.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "economy/InventoryManager.h"
#include "engine/Application.h"
#include "engine/Assets.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Physics2D.h"
#include "engine/Random.h"
#include "engine/Renderer.h"
#include "engine/SettingsStore.h"
#include "engine/Tween.h"
#include "engine/UIButton.h"
#include "engine/UICanvas.h"
#include "engine/UIFadeGroup.h"
#include "engine/UIRect.h"
#include "engine/UISystem.h"
#include "framework/PopupManager.h"
#include "framework/ScreenManager.h"
#include "framework/SoundManager.h"
#include "gameplay/GameController.h"
#include "gameplay/GameManager.h"
#include "gameplay/KnifeBehavior.h"
#include "gameplay/TargetBehaviour.h"
#include "gameplay/TestPlayer.h"
#include "screens/LevelBonusPopup.h"
#include "services/LocalAdService.h"
#include "services/LocalServices.h"
#include "services/Services.h"
#include "services/ServicesConfig.h"

namespace {

using Corvane::GameManager;

constexpr float kFrame = 1.0f / 60.0f;
// Game seconds without a cleared stage after which the run counts as stuck.
constexpr double kStallSeconds = 90;
// How long the level-bonus popup gets to move on by itself before the run starts the next stage.
constexpr double kBonusSeconds = 12;

// CPU time of this thread in milliseconds: what one frame costs, without the time the
// machine gave to other work meanwhile. Wall time where the thread clock is missing.
double ThreadMilliseconds() {
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
#endif
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ParseCount(const char* text, long long max, long long& out) {
    if (!text || !text[0])
        return false;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (*end || v < 0 || v > max)
        return false;
    out = v;
    return true;
}

std::string DefaultContentDir() {
    std::string dir = "content";
    if (char* base = SDL_GetBasePath()) {
        dir = std::string(base) + "content";
        SDL_free(base);
    }
    return dir;
}

// Screen point of a widget's centre.
std::optional<engine::Vec2> CentreOnScreen(const engine::Component& widget) {
    const auto* rect = dynamic_cast<const engine::UIRect*>(widget.GetTransform());
    if (!rect)
        return std::nullopt;
    const auto corners = rect->WorldCorners();
    const engine::Vec2 centre = (corners[0] + corners[2]) * 0.5f;
    return engine::UIRect::WorldToScreenPoint(engine::UICanvas::CameraOf(rect), {centre.x, centre.y, 0});
}

// One autoplay run over a loaded engine.
class Run {
public:
    Run(engine::Engine& engine, engine::Renderer* renderer, const AutoplayOptions& options)
        : engine(engine), renderer(renderer), options(options) {}

    int Go();

private:
    bool PreparePlayField();
    void BetweenStages();
    void CloseAdvertisement();
    void MaybeCapture(bool force);
    int Cleared(const GameManager& manager) const {
        return manager.TrunkLevel() + manager.BossLevel() - clearedAtStart;
    }

    engine::Engine& engine;
    engine::Renderer* renderer;
    const AutoplayOptions& options;
    engine::Ref<GameManager> manager;
    int clearedAtStart = 0;
    std::vector<double> frameMs;
    long long frames = 0;
    bool captured = false;
    // Idle play after a boss: since when, and what was done about the level-bonus popup.
    double idleSince = -1;
    bool bonusSeen = false;
    bool bonusTapped = false;
    bool bonusClicked = false;
    std::optional<engine::Vec2> pendingRelease;
};

bool Run::PreparePlayField() {
    engine::Scene* scene = engine.LoadScene(1);
    if (!scene)
        scene = &engine.CreateScene("Main", 1);
    engine.SetActiveScene(scene);
    auto add = [&](const char* name) {
        auto tpl = engine.GetAssets().Load<engine::Template>(name);
        if (tpl)
            engine.Instantiate(*tpl);
        return static_cast<bool>(tpl);
    };
    // A main scene still without the play field (or the sounds) gets them from their templates.
    if (!engine.FindFirstObjectOfType<Pellmoor::SoundManager>())
        add("SoundManager");
    if (!engine.FindFirstObjectOfType<GameManager>() && !add("PlayField"))
        return false;
    manager = engine.FindFirstObjectOfType<GameManager>();
    if (!manager || !engine.FindFirstObjectOfType<Corvane::GameController>())
        return false;
    scene->CreateObject("TestPlayer")->AddComponent<Corvane::TestPlayer>();
    return true;
}

void Run::CloseAdvertisement() {
    auto* ads = dynamic_cast<services::LocalAdService*>(&services::Services::Ads());
    if (!ads)
        return;
    if (auto card = ads->Card(); card && card->canClose)
        ads->Close();
}

void Run::BetweenStages() {
    GameManager* gm = manager.Get();
    if (!gm || gm->GameState() != ::GameState::IDLE) {
        idleSince = -1;
        bonusSeen = bonusTapped = bonusClicked = false;
        return;
    }
    const double now = engine.Time().time;
    // An advertisement on the way to the next stage is waited for (it is closed above).
    if (idleSince < 0 || services::Services::BlocksInput())
        idleSince = now;
    Corvane::LevelBonusPopup* bonus = nullptr;
    if (auto* popups = engine.FindFirstObjectOfType<Pellmoor::PopupManager>())
        for (const auto& open : popups->ActivePopups())
            if (auto* p = dynamic_cast<Corvane::LevelBonusPopup*>(open.Get()))
                bonus = p;

    bonusSeen |= bonus != nullptr;
    // No popup to take the bonus from: the stage after the boss starts at once.
    if (!bonusSeen && now - idleSince > 0.1) {
        gm->NextLevel(false);
        return;
    }
    if (bonus && !bonusTapped && bonus->btnContinue && bonus->btnContinue->IsInteractable() &&
        engine::FadeGroup::Of(*bonus->btnContinue->GetTransform()).alpha > 0.99f) {
        if (auto at = CentreOnScreen(*bonus->btnContinue)) {
            engine::Input::InjectPointerDown(*at);
            pendingRelease = at;
            bonusTapped = true;
        }
    }
    // A tap that did not reach the button (covered, off-screen) is pressed for it; a popup that
    // still does not move on is left behind.
    if (bonus && bonusTapped && !bonusClicked && now - idleSince > 6) {
        bonus->OnContinueButtonClicked();
        bonusClicked = true;
    }
    if (now - idleSince > kBonusSeconds) {
        engine::Log::Warning(
            "autoplay: the level-bonus popup did not start the next stage; started directly");
        gm->NextLevel(false);
        idleSince = now;
    }
}

void Run::MaybeCapture(bool force) {
    if (captured || options.screenshot.empty() || !renderer)
        return;
    if (!force) {
        // In the middle of the last stage: half its knives in, the next one waiting at rest.
        const GameManager* gm = manager.Get();
        auto* controller = Corvane::GameController::Exists() ? Corvane::GameController::Instance() : nullptr;
        const auto* target = controller ? controller->CurrentTarget() : nullptr;
        const auto* knife = controller ? controller->CurrentKnife() : nullptr;
        if (!gm || !gm->PlayOn() || !target || !knife || knife->IsFire() || Cleared(*gm) < options.stages - 1)
            return;
        const int stuck = static_cast<int>(target->HittedKnife().size());
        if (stuck * 2 < target->TotalKnife() || engine::Tween::IsTweening(knife->GetSceneObject()))
            return;
    }
    captured = renderer->CaptureNow(options.screenshot);
}

int Run::Go() {
    if (!PreparePlayField()) {
        engine::Log::Error(
            "autoplay: the main scene has no play field and the PlayField template did not load");
        return 1;
    }
    GameManager& gm = *manager;
    // The managers start on their first frames; the play button would then show the game
    // screen and start the stored stage.
    engine.Step(kFrame);
    engine.Step(kFrame);
    clearedAtStart = gm.TrunkLevel() + gm.BossLevel();
    if (auto* screens = engine.FindFirstObjectOfType<Pellmoor::ScreenManager>())
        screens->Show("game");
    gm.StartGame();

    const long long maxFrames =
        static_cast<long long>(options.stages + 1) * static_cast<long long>(kStallSeconds * 60);
    double lastProgress = engine.Time().time;
    int lastCleared = 0;
    bool failed = false;
    bool stalled = false;
    while (manager && Cleared(*manager) < options.stages) {
        if (pendingRelease) {
            engine::Input::InjectPointerUp(*pendingRelease);
            pendingRelease.reset();
        }
        const double start = ThreadMilliseconds();
        engine.Step(kFrame);
        frameMs.push_back(ThreadMilliseconds() - start);
        ++frames;
        if (!manager)
            break;
        if (manager->GameState() == ::GameState::PAUSE) {
            failed = true;
            break;
        }
        CloseAdvertisement();
        BetweenStages();
        MaybeCapture(false);
        if (int c = Cleared(*manager); c != lastCleared) {
            lastCleared = c;
            lastProgress = engine.Time().time;
        }
        if (engine.Time().time - lastProgress > kStallSeconds || frames > maxFrames) {
            stalled = true;
            break;
        }
    }
    MaybeCapture(true);

    const int cleared = manager ? Cleared(*manager) : 0;
    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    const double max = sorted.empty() ? 0 : sorted.back();
    const int coins = Corvane::InventoryManager::Exists() ? Corvane::InventoryManager::Instance()->Coin()
                                                          : engine.Settings().GetInt("coin_count", 100);
    std::printf(
        "autoplay: cleared %d stages, stage %d, score %d, coins %d, frames %lld, frame ms median %.3f max "
        "%.3f\n",
        cleared, manager ? manager->ActiveLevel() : 0, manager ? manager->Score() : 0, coins, frames, median,
        max);
    std::fflush(stdout);
    if (failed)
        engine::Log::Warning("autoplay: a knife struck a stuck knife at stage " +
                             std::to_string(manager ? manager->ActiveLevel() : 0));
    if (stalled) {
        auto* controller = Corvane::GameController::Exists() ? Corvane::GameController::Instance() : nullptr;
        const auto* target = controller ? controller->CurrentTarget() : nullptr;
        const auto* knife = controller ? controller->CurrentKnife() : nullptr;
        engine::Log::Error(
            "autoplay: no stage cleared for " + std::to_string(static_cast<int>(kStallSeconds)) +
            " seconds of play; stopped with " +
            (target ? std::to_string(target->HittedKnife().size()) + " of " +
                          std::to_string(target->TotalKnife()) + " knives stuck"
                    : std::string("no target")) +
            ", " + (knife && !knife->IsFire() ? "a knife waiting" : "no knife waiting") + ", state " +
            std::to_string(manager ? static_cast<int>(manager->GameState()) : -1));
    }
    if (!options.screenshot.empty() && !captured)
        engine::Log::Error("autoplay: the picture " + options.screenshot + " could not be written");
    return cleared >= options.stages && (options.screenshot.empty() || captured) ? 0 : 1;
}

}  // namespace

bool IsAutoplayCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--autoplay") == 0)
            return true;
    return false;
}

bool ParseAutoplayOptions(int argc, char** argv, AutoplayOptions& options) {
    bool haveCount = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long number = 0;
        if (arg == "--headless") {
            continue;
        } else if (arg == "--autoplay") {
            if (!ParseCount(value, 100000, number) || number < 1) {
                engine::Log::Error("--autoplay needs the number of stages to clear (1 or more)");
                return false;
            }
            options.stages = static_cast<int>(number);
            haveCount = true;
        } else if (arg == "--seed") {
            if (!ParseCount(value, 0x7fffffffffffffffLL, number)) {
                engine::Log::Error("--seed needs a whole number");
                return false;
            }
            options.seed = static_cast<std::uint64_t>(number);
        } else if (arg == "--data-dir" || arg == "--content" || arg == "--screenshot") {
            if (!value || !value[0]) {
                engine::Log::Error("missing value after " + arg);
                return false;
            }
            (arg == "--data-dir"  ? options.dataDir
             : arg == "--content" ? options.contentDir
                                  : options.screenshot) = value;
        } else {
            engine::Log::Error(
                "autoplay: unknown option '" + arg +
                "' (--autoplay N [--seed S] [--data-dir DIR] [--content DIR] [--screenshot FILE])");
            return false;
        }
        ++i;
    }
    return haveCount;
}

int RunAutoplay(const AutoplayOptions& options) {
    engine::Content::SetRoot(options.contentDir.empty() ? DefaultContentDir() : options.contentDir);
    engine::ApplicationOptions appOptions;
    appOptions.headless = true;
    engine::Application application(appOptions);
    if (!application.Start())
        return 1;

    // Everything but the one result line stays off the standard output; warnings and errors
    // follow it on the error output.
    auto capture = std::make_unique<engine::LogCapture>();
    int code = 1;
    {
        engine::Engine engine;
        engine::RendererOptions renderOptions;
        renderOptions.offscreen = true;
        auto* renderer = engine.AddSystem<engine::Renderer>(renderOptions);
        auto* input = engine.AddSystem<engine::InputSystem>();
        input->SetScreenMapping([renderer](float x, float y) {
            return renderer->WindowToScreenPoint({x, y});
        });
        engine.AddSystem<engine::Physics2D>();
        engine.AddSystem<engine::TweenSystem>();
        engine.AddSystem<engine::UISystem>();
        engine.AddSystem<engine::AudioSystem>();

        engine::Random::InitState(options.seed);
        if (!options.dataDir.empty())
            engine.Settings().Open(engine::SettingsStore::FilePathIn(options.dataDir));

        services::ServicesConfig config = services::ServicesConfig::Load();
        services::InstallLocalServices(config);
        services::Services::AttachTo(engine);
        // What the launch scene does: the advertising service starts, so interstitials come.
        services::Services::Ads().Initialize({});

        Run run(engine, renderer, options);
        code = run.Go();
        services::Services::Reset();
    }
    const std::vector<engine::LogLine> lines = capture->Lines();
    capture.reset();
    for (const engine::LogLine& line : lines)
        if (line.level != engine::LogLevel::Info)
            std::fprintf(stderr, "%s%s\n",
                         line.level == engine::LogLevel::Error ? "error: " : "warning: ", line.text.c_str());
    return code;
}

int RunAutoplay(int argc, char** argv) {
    AutoplayOptions options;
    if (!ParseAutoplayOptions(argc, argv, options))
        return 2;
    return RunAutoplay(options);
}
