#include "app/autoplay/Autoplay.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/Game.h"
#include "app/autoplay/Common.h"
#include "app/autoplay/CrashPoint.h"
#include "app/autoplay/FrameTimes.h"
#include "app/autoplay/Journal.h"
#include "app/autoplay/SoakPlayer.h"
#include "economy/InventoryManager.h"
#include "economy/RewardManager.h"
#include "engine/audio/Audio.h"
#include "engine/content/Assets.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics2D.h"
#include "engine/platform/Application.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UISystem.h"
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

// The run loop: the engine with the game's systems, the main scene with its play field, and a
// test player stepped frame by frame until the stages asked for are cleared (or, with --soak,
// the soak player's long session).
namespace {

using namespace autoplay;
using Corvane::GameManager;

// Game seconds without a cleared stage after which the run counts as stuck.
constexpr double kStallSeconds = 90;
// Stages played before the soak takes its first memory figure (half the run when shorter).
constexpr int kWarmUpStages = 20;
constexpr std::int64_t kSecondsPerDay = 86400;

// Passes the lines the console shows (warnings and errors by default) to the error output as they come and forgets every line, so a
// long run keeps nothing that grows; counts the errors logged since it was made.
class LogDrain {
public:
    void Flush() {
        for (const engine::LogLine& line : capture.Lines()) {
            if (static_cast<int>(line.level) < static_cast<int>(engine::Log::ConsoleLevel()))
                continue;
            static const char* const prefixes[] = {"", "warning: ", "error: "};
            std::fprintf(stderr, "%s%s\n", prefixes[static_cast<int>(line.level)], line.text.c_str());
        }
        capture.Clear();
    }
    int Errors() const { return engine::Log::Count(engine::LogLevel::Error) - errorsBefore; }

private:
    engine::LogCapture capture;
    int errorsBefore = engine::Log::Count(engine::LogLevel::Error);
};

// One autoplay run over a loaded engine.
class Run {
public:
    Run(engine::Engine& engine, engine::Renderer* renderer, const AutoplayOptions& options, LogDrain& log)
        : engine(engine), renderer(renderer), options(options), log(log) {}

    int Go();

private:
    bool PreparePlayField();
    int Play();
    int Soak();
    void BetweenStages();
    void CloseAdvertisement();
    void MaybeCapture(bool force);
    void TimedStep();
    void Report(bool stalled);
    int Cleared(const GameManager& manager) const {
        return manager.TrunkLevel() + manager.BossLevel() - clearedAtStart;
    }

    engine::Engine& engine;
    engine::Renderer* renderer;
    const AutoplayOptions& options;
    LogDrain& log;
    engine::Ref<GameManager> manager;
    engine::Ref<Corvane::TestPlayer> player;
    int clearedAtStart = 0;
    FrameTimes frameTimes;
    FrameTimes wallTimes;
    // Wall time of the frames the machine did not take the processor from: what a frame waits
    // for by itself (a sync, a lock), apart from the load of other work.
    FrameTimes ownWallTimes;
    long long framesThatWaited = 0;
    // The settings log's housekeeping before the first timed frame.
    std::optional<engine::SettingsStore::Housekeeping> housekeepingBefore;
    long long frames = 0;
    bool captured = false;
    // Idle play after a boss: since when, and what was done about the level-bonus popup.
    double idleSince = -1;
    bool bonusSeen = false;
    bool bonusTapped = false;
    bool bonusClicked = false;
    std::optional<engine::Vec2> pendingRelease;
    // Without --soak (the soak player keeps its own).
    std::optional<Journal> journal;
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
    player = scene->CreateObject("TestPlayer")->AddComponent<Corvane::TestPlayer>();
    return true;
}

void Run::CloseAdvertisement() {
    auto* ads = LocalAds();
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

void Run::TimedStep() {
    // Read outside the timed span: reading them is a file read of its own.
    if (!housekeepingBefore)
        housekeepingBefore = engine.Settings().HousekeepingCounts();
    const ThreadSwitches before = ThreadSwitchesSoFar();
    const double start = ThreadMilliseconds();
    const double wallStart = WallMilliseconds();
    engine.Step(kFrame);
    frameTimes.Add(ThreadMilliseconds() - start);
    const double wall = WallMilliseconds() - wallStart;
    wallTimes.Add(wall);
    const ThreadSwitches after = ThreadSwitchesSoFar();
    if (after.preempted == before.preempted)
        ownWallTimes.Add(wall);
    if (after.waited != before.waited)
        ++framesThatWaited;
    ++frames;
    log.Flush();
}

void Run::Report(bool stalled) {
    const int cleared = manager ? Cleared(*manager) : 0;
    const int coins = Corvane::InventoryManager::Exists() ? Corvane::InventoryManager::Instance()->Coin()
                                                          : engine.Settings().GetInt("coin_count", 100);
    std::printf(
        "autoplay: cleared %d stages, stage %d, score %d, coins %d, frames %lld, frame ms median %.3f max "
        "%.3f, wall median %.3f max %.3f\n",
        cleared, manager ? manager->ActiveLevel() : 0, manager ? manager->Score() : 0, coins, frames,
        frameTimes.Median(), frameTimes.Max(), wallTimes.Median(), wallTimes.Max());
    std::printf("autoplay: frames not preempted: wall median %.3f max %.3f; frames that waited %lld\n",
                ownWallTimes.Median(), ownWallTimes.Max(), framesThatWaited);
    const auto housekeeping = engine.Settings().HousekeepingCounts();
    const auto before = housekeepingBefore.value_or(engine::SettingsStore::Housekeeping{});
    std::printf(
        "autoplay: settings log in the timed frames: rounds started by a frame %lld, by the store's thread "
        "%lld; checkpoints in a frame %lld; writes that waited for the lock %lld\n",
        housekeeping.roundsByGame - before.roundsByGame, housekeeping.roundsByThread - before.roundsByThread,
        housekeeping.checkpointsByGame - before.checkpointsByGame, housekeeping.lockWaits - before.lockWaits);
    std::fflush(stdout);
    if (stalled) {
        auto* controller = Corvane::GameController::Exists() ? Corvane::GameController::Instance() : nullptr;
        const auto* target = controller ? controller->CurrentTarget() : nullptr;
        const auto* knife = controller ? controller->CurrentKnife() : nullptr;
        auto* screens = Pellmoor::ScreenManager::Instance();
        engine::Log::Error(
            "autoplay: no stage cleared for " + std::to_string(static_cast<int>(kStallSeconds)) +
            " seconds of play; stopped with " +
            (target ? std::to_string(target->HittedKnife().size()) + " of " +
                          std::to_string(target->TotalKnife()) + " knives stuck"
                    : std::string("no target")) +
            ", " + (knife && !knife->IsFire() ? "a knife waiting" : "no knife waiting") + ", state " +
            std::to_string(manager ? static_cast<int>(manager->GameState()) : -1) + ", screen " +
            (screens ? screens->CurrentScreenId() : std::string("none")));
    }
}

int Run::Go() {
    if (!PreparePlayField()) {
        engine::Log::Error(
            "autoplay: the main scene has no play field and the PlayField template did not load");
        return 1;
    }
    return options.soak ? Soak() : Play();
}

int Run::Play() {
    GameManager& gm = *manager;
    // The managers start on their first frames; the play button would then show the game
    // screen and start the stored stage.
    engine.Step(kFrame);
    engine.Step(kFrame);
    log.Flush();
    clearedAtStart = gm.TrunkLevel() + gm.BossLevel();
    if (options.journal) {
        journal.emplace();
        journal->Start(engine, gm);
    }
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
        TimedStep();
        if (!manager)
            break;
        if (journal)
            journal->Record(engine, *manager);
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
    Report(stalled);
    if (failed)
        engine::Log::Warning("autoplay: a knife struck a stuck knife at stage " +
                             std::to_string(manager ? manager->ActiveLevel() : 0));
    if (!options.screenshot.empty() && !captured)
        engine::Log::Error("autoplay: the picture " + options.screenshot + " could not be written");
    const int cleared = manager ? Cleared(*manager) : 0;
    return cleared >= options.stages && (options.screenshot.empty() || captured) ? 0 : 1;
}

int Run::Soak() {
    GameManager& gm = *manager;
    clearedAtStart = gm.TrunkLevel() + gm.BossLevel();

    // The reward clock starts at noon of the day after the last stored claim (today at the
    // earliest), so a run on an old folder finds the reward due rather than dated ahead.
    engine::LocalDateTime start = engine::Clock::Now();
    start.hour = 12;
    start.minute = start.second = 0;
    if (auto last = engine::LocalDateTime::ParseDate(
            engine.Settings().GetString(Corvane::RewardManager::kLastRewardKey, ""))) {
        last->hour = 12;
        const engine::LocalDateTime next = last->AddSeconds(kSecondsPerDay);
        if (next.CalendarSeconds() > start.CalendarSeconds())
            start = next;
    }
    engine::Clock::Set(start);

    SoakPlayer soak(engine, gm, *player, options);
    soak.StartJournal();
    const int warmUp = std::max(1, std::min(kWarmUpStages, options.stages / 2));
    double warmUpMb = -1;
    // Revives, restarts, visits home and videos take time of their own.
    const long long maxFrames =
        static_cast<long long>(options.stages + 1) * static_cast<long long>(kStallSeconds * 60) * 3;
    int lastCleared = 0;
    bool stalled = false;
    while (manager && Cleared(*manager) < options.stages) {
        soak.BeforeStep();
        TimedStep();
        if (!manager)
            break;
        soak.AfterStep();
        const int c = Cleared(*manager);
        if (c != lastCleared) {
            lastCleared = c;
            soak.NoteProgress();
        }
        if (warmUpMb < 0 && c >= warmUp)
            warmUpMb = ResidentMegabytes();
        if (engine.Time().time - soak.LastProgress() > kStallSeconds || frames > maxFrames) {
            stalled = true;
            break;
        }
    }
    Report(stalled);
    const SoakPlayer::Tally& t = soak.Done();
    std::printf(
        "autoplay: soak: %d fails (revived %d by video and %d by coins, %d restarts, %d home), %d pauses "
        "(%d quit), %d bonuses (%d doubled), %d home visits, %d knives bought, %d chosen, %d daily rewards, "
        "%d free gifts, %d videos closed early\n",
        t.failures, t.videoRevives, t.coinRevives, t.restarts, t.homes, t.pauses, t.quits, t.bonuses,
        t.doubles, t.visits, t.purchases, t.selections, t.claims, t.gifts, t.videosClosed);
    const double endMb = ResidentMegabytes();
    std::printf("autoplay: memory MB after warm-up %.1f, at end %.1f\n", warmUpMb < 0 ? endMb : warmUpMb,
                endMb);
    std::fflush(stdout);
    log.Flush();
    const int cleared = manager ? Cleared(*manager) : 0;
    return cleared >= options.stages && !stalled && log.Errors() == 0 ? 0 : 1;
}

}  // namespace

int RunAutoplay(const AutoplayOptions& options) {
    engine::Content::SetRoot(options.contentDir.empty() ? DefaultContentDir() : options.contentDir);
    engine::ApplicationOptions appOptions;
    appOptions.headless = true;
    engine::Application application(appOptions);
    if (!application.Start())
        return 1;

    // Everything but the result lines (and the journal) stays off the standard output;
    // warnings and errors go to the error output as they come.
    auto log = std::make_unique<LogDrain>();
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
        // The headless run's dummy sound device plays on a thread of its own; where there are no
        // threads (a browser page) the run is silent from the start instead of failing to open it.
        engine.AddSystem<engine::AudioSystem>(engine::platform::HasThreads());

        engine::Random::InitState(options.seed);
        crashpoint::Install(options.dieAtWrite);
        if (!options.dataDir.empty())
            engine.Settings().Open(
                engine::SettingsStore::FilePathIn(engine::SettingsStore::ResolveDataDir(options.dataDir)));

        services::ServicesConfig config = services::ServicesConfig::Load();
        options.services.ApplyTo(config);
        services::InstallLocalServices(config);
        services::Services::AttachTo(engine);
        // What the launch scene does: the advertising service starts, so interstitials come.
        services::Services::Ads().Initialize({});

        Run run(engine, renderer, options, *log);
        code = run.Go();
        services::Services::Reset();
    }
    log->Flush();
    // Lines of the teardown count too.
    if (options.soak && log->Errors() > 0)
        code = 1;
    log.reset();
    return code;
}
