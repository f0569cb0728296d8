/*
 * Plays a recording through a fresh engine and prints one line of results. RunReplay restores the
 * recorded start on a store in memory, then steps frame by frame, applying each frame's events
 * just before its step. The services answer afresh rather than from the recording, and AnswerCheck
 * compares what they say with what was recorded. The order matters: open the store, prepare the
 * start, wrap the services, launch the scene, run the frames.
 */
#include "app/replay/ReplayRun.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/Game.h"
#include "app/autoplay/FrameTimes.h"
#include "app/replay/ReplayFile.h"
#include "app/replay/ReplaySession.h"
#include "app/replay/ServiceAnswers.h"
#include "economy/InventoryManager.h"
#include "engine/content/Assets.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/store/SettingsStore.h"
#include "gameplay/GameManager.h"
#include "services/Services.h"

namespace Corvane {

namespace {

using autoplay::ThreadMilliseconds;

// RunReplay handles frame lengths, the clock, pauses, End and Answer itself, so the default here
// is left with the remaining input. A new kind of input without a case would arrive as Cancel.
engine::InputSystem::Kind InputKind(ReplayEvent::Kind kind) {
    switch (kind) {
        case ReplayEvent::Kind::Down: return engine::InputSystem::Kind::Down;
        case ReplayEvent::Kind::Move: return engine::InputSystem::Kind::Move;
        case ReplayEvent::Kind::Up: return engine::InputSystem::Kind::Up;
        case ReplayEvent::Kind::Back: return engine::InputSystem::Kind::Back;
        case ReplayEvent::Kind::Action: return engine::InputSystem::Kind::Action;
        case ReplayEvent::Kind::PauseButton: return engine::InputSystem::Kind::Pause;
        default: return engine::InputSystem::Kind::Cancel;
    }
}

// Compares the services' answers in a replay with the recorded ones, in order; says where they
// first differ.
class AnswerCheck {
public:
    // Keeps pointers into the caller's events, so that vector must outlive the check and must not
    // grow or be reordered meanwhile.
    explicit AnswerCheck(const std::vector<ReplayEvent>& events) {
        for (const ReplayEvent& e : events)
            if (e.kind == ReplayEvent::Kind::Answer)
                expected.push_back(&e);
    }
    // Takes the next recorded answer in turn and wants the same text at the same frame. With
    // answers recorded at frames 10 and 20, a first one heard at 12 logs a warning and sets
    // parted; later ones are counted but pass in silence, so a session warns of its parting once.
    void Heard(long long frame, const std::string& answer) {
        const ReplayEvent* want = next < expected.size() ? expected[next] : nullptr;
        ++next;
        if (parted || (want && want->frame == frame && want->answer == answer))
            return;
        parted = true;
        std::string recorded = "no more answers";
        if (want) {
            recorded = "\"";
            recorded += engine::Log::Printable(want->answer);
            recorded += "\" at frame ";
            recorded += std::to_string(want->frame);
        }
        engine::Log::Warning("replay: at frame " + std::to_string(frame) + " the services answered \"" +
                             engine::Log::Printable(answer) + "\" where the recording has " + recorded +
                             "; the session may part from the recording from here");
    }
    // Reports recorded answers still awaited at the end, unless a parting has already been logged.
    void Finish() {
        if (!parted && next < expected.size())
            engine::Log::Warning("replay: " + std::to_string(expected.size() - next) +
                                 " recorded answers of the services did not come; the first at frame " +
                                 std::to_string(expected[next]->frame));
    }

private:
    std::vector<const ReplayEvent*> expected;
    std::size_t next = 0;
    bool parted = false;
};

}  // namespace

int RunReplay(const ReplayOptions& options) {
    std::string error;
    std::optional<ReplayFile> loaded = ReplayFile::Read(options.file, error);
    if (!loaded) {
        engine::Log::Error("replay: " + error);
        return 2;
    }
    const ReplayFile& replay = *loaded;
    const std::string contentRoot = options.contentDir.empty() ? DefaultContentDir() : options.contentDir;
    engine::Content::SetRoot(contentRoot);
    if (replay.version != GameVersion())
        engine::Log::Warning("replay: recorded by version " + engine::Log::Printable(replay.version) +
                             ", played by " + GameVersion() + "; playing on");
    const std::string hash = ContentHash(contentRoot);
    if (hash != replay.contentHash)
        engine::Log::Warning("replay: the content differs from the recording's (recorded " +
                             engine::Log::Printable(replay.contentHash) + ", now " + hash +
                             "); playing on, the session may part from the recording");

    engine::ApplicationOptions appOptions;
    appOptions.headless = options.headless;
    if (options.width > 0 && !options.headless) {
        appOptions.windowWidth = options.width;
        appOptions.windowHeight = options.height;
    }
    appOptions.title = "Corvane replay";
    engine::Application application(appOptions);
    if (!application.Start())
        return 1;

    int code = 0;
    {
        // The engine lives in an inner block so that it is destroyed before the clock returns to
        // system time and before the application that gave it the window.
        engine::Engine engine;
        engine::RendererOptions renderOptions;
        renderOptions.offscreen = options.headless;
        renderOptions.window = application.Window();
        if (options.width > 0) {
            renderOptions.width = options.width;
            renderOptions.height = options.height;
        }
        const SessionSystems systems = AddGameSystems(engine, renderOptions);
        engine::Renderer* renderer = systems.renderer;
        engine::InputSystem* input = systems.input;
        input->ignorePlatformEvents = true;
        engine.Settings().OpenInMemory();
        PrepareSession(engine, replay);
        // The services answer again as they play; the first answer unlike the recording's is
        // where the session may part from it.
        auto answers = std::make_shared<AnswerCheck>(replay.events);
        // Goes between preparing and launching: the services must be installed before they can be
        // wrapped, and wrapped before the launch scene makes its first requests, or those answers
        // would go unheard.
        NoteServiceAnswers([answers, &engine](const std::string& answer) {
            answers->Heard(engine.Time().frameCount, answer);
        });
        if (!LaunchSession(engine, replay))
            code = 1;
        // Read after the launch, so that recorded progress and a seeded stage do not count as
        // cleared. Levels of 12 and 3 here and 14 and 3 at the end give 17 - 15 = 2 stages.
        const int clearedBefore = engine.Settings().GetInt(GameManager::kTrunkLevelKey, 0) +
                                  engine.Settings().GetInt(GameManager::kBossLevelKey, 0);

        // Recorded in the reference canvas; put back into this run's game area.
        auto toScreen = [renderer](engine::Vec2 p) {
            const engine::GameViewport& area = renderer->Area();
            // An area without a size falls back to the reference size, which leaves the point as
            // recorded. Otherwise a point halfway across the canvas lands at x = 270 in an area
            // 540 wide.
            const float w = area.width > 0 ? static_cast<float>(area.width) : engine::Renderer::kReferenceWidth;
            const float h = area.height > 0 ? static_cast<float>(area.height) : engine::Renderer::kReferenceHeight;
            return engine::Vec2(p.x / static_cast<float>(engine::Renderer::kReferenceWidth) * w,
                                p.y / static_cast<float>(engine::Renderer::kReferenceHeight) * h);
        };

        std::vector<double> frameMs;
        frameMs.reserve(static_cast<std::size_t>(std::max(0LL, replay.LastFrame())));
        // Stays in force until a Delta event changes it, so a frame without one repeats the length
        // before it.
        float delta = 1.0f / 60.0f;
        std::size_t next = 0;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / 60.0));
        auto due = std::chrono::steady_clock::now();
        bool quit = false;
        for (long long frame = 1; code == 0 && frame <= replay.LastFrame() && !quit; ++frame) {
            // Runs before the step so that the frame sees its own clock, length and input. The
            // events must be sorted by frame, starting at 1 or later: next moves only on an equal
            // frame, so one left behind would hold up the rest.
            while (next < replay.events.size() && replay.events[next].frame == frame) {
                const ReplayEvent& e = replay.events[next++];
                switch (e.kind) {
                    case ReplayEvent::Kind::Delta: delta = e.seconds; break;
                    case ReplayEvent::Kind::Clock: engine::Clock::Set(e.moment); break;
                    case ReplayEvent::Kind::Pause: engine.SendApplicationPause(true); break;
                    case ReplayEvent::Kind::Resume: engine.SendApplicationPause(false); break;
                    case ReplayEvent::Kind::End:
                    case ReplayEvent::Kind::Answer: break;
                    default: input->InjectTaken(InputKind(e.kind), toScreen(e.point)); break;
                }
            }
            if (!options.headless) {
                // Only closing the window is taken from the player; the input is the recording's.
                SDL_Event event;
                while (SDL_PollEvent(&event)) {
                    if (event.type == SDL_QUIT)
                        quit = true;
                    input->HandleEvent(event);
                }
            }
            const double start = ThreadMilliseconds();
            engine.Step(delta);
            frameMs.push_back(ThreadMilliseconds() - start);
            if (!options.headless && frame >= replay.focusFrame) {
                // Each deadline builds on the last one, so small delays even out. From 100 ms, a
                // 16 ms frame is due at 116; if it is already 120 the deadline stands and the
                // following one is 132. If it is 140, the frame is over a 60th of a second late
                // and the deadline moves to 140, so a stall is not followed by a rush of frames.
                due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(delta));
                const auto now = std::chrono::steady_clock::now();
                if (due < now - period)
                    due = now;
                engine::platform::SleepUntil(due);
            } else {
                // Keeps the deadline at the present while frames run unpaced, so the first paced
                // frame has no past time to make up.
                due = std::chrono::steady_clock::now();
            }
        }

        if (!options.screenshot.empty() && !renderer->CaptureNow(options.screenshot)) {
            engine::Log::Error("replay: the picture " + options.screenshot + " could not be written");
            code = 1;
        }
        answers->Finish();
        GameManager* manager = GameManager::Exists() ? GameManager::Instance() : nullptr;
        const int cleared = engine.Settings().GetInt(GameManager::kTrunkLevelKey, 0) +
                            engine.Settings().GetInt(GameManager::kBossLevelKey, 0) - clearedBefore;
        const int coins = InventoryManager::Exists() ? InventoryManager::Instance()->Coin()
                                                     : engine.Settings().GetInt("coin_count", 100);
        // The median is the upper middle value for an even count: of 4 frames, the third shortest.
        // With no frames, as after a failed launch, both figures print as 0.
        std::vector<double> sorted = frameMs;
        std::sort(sorted.begin(), sorted.end());
        std::printf("replay: cleared %d stages, stage %d, score %d, coins %d, frames %zu, frame ms median %.3f max %.3f\n",
                    cleared, manager ? manager->ActiveLevel() : engine.Settings().GetInt(GameManager::kActiveLevelKey, 1),
                    manager ? manager->Score() : 0, coins, frameMs.size(),
                    sorted.empty() ? 0.0 : sorted[sorted.size() / 2], sorted.empty() ? 0.0 : sorted.back());
        std::fflush(stdout);
        services::Services::Reset();
    }
    // The clock was held at recorded moments. The earlier returns leave before it is set, so
    // restoring it here is enough.
    engine::Clock::UseSystemClock();
    return code;
}

}  // namespace Corvane
