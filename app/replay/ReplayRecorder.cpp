/*
 * Records a running session in memory and turns it into a replay or a bug report on request. Hooks
 * set in the constructor append inputs, pauses and service answers to `events`, BeforeFrame adds
 * clock changes, and frame lengths go separately into `deltas`; Session merges both behind the
 * start it was given. BeforeFrame has to run before each engine step, because it fixes the clock
 * for the coming frame. Log lines and service answers arrive through callbacks that hold no object
 * and find the recorder through `current`.
 */
#include "app/replay/ReplayRecorder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/replay/ServiceAnswers.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/store/SettingsStore.h"

namespace Corvane {

namespace {

// The recorder built last. The destructor clears it only if it still points to the one being
// destroyed, so the end of an older recorder does not cut off a newer one.
ReplayRecorder* current = nullptr;
constexpr std::size_t kLogLines = 2000;

// Tells the recorder about the application's pauses, which reach components only.
class PauseListener : public engine::Component {
public:
    // Not owned. The recorder's destructor sets it back to null, since this component can live on
    // in the persistent scene.
    ReplayRecorder* recorder = nullptr;

protected:
    void OnApplicationPause(bool paused) override {
        if (recorder)
            recorder->OnApplicationPause(paused);
    }
};

// Screen points to the reference canvas and back: a replay plays at any window size.
engine::Vec2 AreaSize(const engine::Renderer* renderer) {
    // Without a renderer, or while its area is empty, the reference size is used: points then pass
    // unscaled and nothing is divided by zero.
    if (renderer && renderer->Area().width > 0 && renderer->Area().height > 0)
        return {static_cast<float>(renderer->Area().width), static_cast<float>(renderer->Area().height)};
    return {static_cast<float>(engine::Renderer::kReferenceWidth),
            static_cast<float>(engine::Renderer::kReferenceHeight)};
}

std::string Exact(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    return buffer;
}

}  // namespace

// Gives the recorder each frame's input phase; the engine owns it and may outlive the recorder.
class FrameTap : public engine::EngineSystem {
public:
    ReplayRecorder* recorder = nullptr;
    void Input() override {
        if (recorder)
            recorder->FrameStarted();
    }
};

// The engine and the input system are kept by reference and must outlive the recorder; the
// renderer may be null.
ReplayRecorder::ReplayRecorder(engine::Engine& e, engine::InputSystem& in, engine::Renderer* r, ReplayFile s)
    : engine(e), input(in), renderer(r), start(std::move(s)) {
    current = this;
    engine::Log::SetListener(&ReplayRecorder::ListenLog);
    input.onTaken = [this](engine::InputSystem::Kind kind, engine::Vec2 point) {
        ReplayEvent event;
        // Stamped with the current frame number, unlike clock changes and pauses, which are
        // stamped one ahead because they count for the coming frame.
        event.frame = engine.Time().frameCount;
        switch (kind) {
            case engine::InputSystem::Kind::Down: event.kind = ReplayEvent::Kind::Down; break;
            case engine::InputSystem::Kind::Move: event.kind = ReplayEvent::Kind::Move; break;
            case engine::InputSystem::Kind::Up: event.kind = ReplayEvent::Kind::Up; break;
            case engine::InputSystem::Kind::Back: event.kind = ReplayEvent::Kind::Back; break;
            case engine::InputSystem::Kind::Cancel: event.kind = ReplayEvent::Kind::Cancel; break;
            case engine::InputSystem::Kind::Action: event.kind = ReplayEvent::Kind::Action; break;
            case engine::InputSystem::Kind::Pause: event.kind = ReplayEvent::Kind::PauseButton; break;
        }
        const engine::Vec2 area = AreaSize(renderer);
        // In a 540 × 960 area the point (270, 480) becomes (540, 960). Other kinds get a point
        // too, but Write puts it out only for down, move and up.
        event.point = {point.x / area.x * static_cast<float>(engine::Renderer::kReferenceWidth),
                       point.y / area.y * static_cast<float>(engine::Renderer::kReferenceHeight)};
        events.push_back(event);
    };
    // Placed in the persistent scene so that it goes on hearing pauses when the active scene
    // changes.
    engine::SceneObject* listener = engine.PersistentScene().CreateObject("ReplayRecorder");
    listener->AddComponent<PauseListener>()->recorder = this;
    pauseListener = listener;
    tap = engine.AddSystem<FrameTap>();
    tap->recorder = this;
    // Answers may still arrive after this recorder is gone; they then go unheard.
    NoteServiceAnswers([](const std::string& answer) {
        if (current)
            current->NoteAnswer(answer);
    });
    lastClock = start.clockStart;
    // The start already carries this moment, so no clock event is needed until the time moves on.
    clockRecorded = true;
    // Holding means that the recorder itself sets the clock. A clock injected by someone else is
    // left alone and merely read.
    holdingClock = !engine::Clock::IsInjected();
    if (holdingClock)
        engine::Clock::Set(lastClock);
}

ReplayRecorder::~ReplayRecorder() {
    // The handler captures this recorder, so it must not stay behind in the input system.
    input.onTaken = nullptr;
    tap->recorder = nullptr;
    if (auto* listener = pauseListener.Get())
        if (auto* component = listener->GetComponent<PauseListener>())
            component->recorder = nullptr;
    if (holdingClock)
        engine::Clock::UseSystemClock();
    if (current == this) {
        current = nullptr;
        engine::Log::SetListener(nullptr);
    }
}

ReplayFile ReplayRecorder::StartOf(engine::Engine& engine, std::uint64_t seed,
                                   const services::ServicesOverrides& services, int stage,
                                   const std::string& contentRoot) {
    ReplayFile file;
    file.contentHash = ContentHash(contentRoot);
    file.seed = seed;
    file.services = services;
    file.stage = stage;
    file.clockStart = engine::Clock::Now();
    const engine::SettingsStore& store = engine.Settings();
    // Values are stored as text beside their type number, so one row format serves all three
    // types; floats go through Exact to come back unchanged.
    for (const auto& [key, type] : store.Keys()) {
        StoredRow row{key, static_cast<int>(type), ""};
        switch (type) {
            case engine::SettingsStore::ValueType::Int: row.value = std::to_string(store.GetInt(key)); break;
            case engine::SettingsStore::ValueType::Float: row.value = Exact(store.GetFloat(key)); break;
            case engine::SettingsStore::ValueType::String: row.value = store.GetString(key); break;
        }
        file.store.push_back(std::move(row));
    }
    return file;
}

void ReplayRecorder::BeforeFrame() {
    // The device's clock, read once for the coming frame and held through it. A clock that
    // someone else has set (a test, the soak) is recorded as it reads.
    if (holdingClock && !(engine::Clock::Now() == lastClock))
        holdingClock = false;
    // The held moment hides the real time. It is lifted for this one reading and then set again,
    // so that everything in the coming frame sees the same moment.
    if (holdingClock)
        engine::Clock::UseSystemClock();
    const engine::LocalDateTime now = engine::Clock::Now();
    if (holdingClock)
        engine::Clock::Set(now);
    if (!clockRecorded || !(now == lastClock)) {
        ReplayEvent event;
        // The step has not begun yet: a change noticed after frame 41 belongs to frame 42.
        event.frame = engine.Time().frameCount + 1;
        event.kind = ReplayEvent::Kind::Clock;
        event.moment = now;
        events.push_back(event);
        lastClock = now;
        clockRecorded = true;
    }
}

void ReplayRecorder::FrameStarted() {
    const long long frame = engine.Time().frameCount;
    if (frame < 1)
        return;
    // Frame 1 sits at index 0. Frames that were never reported are filled with 0, and a second
    // report for a frame overwrites the first.
    if (static_cast<std::size_t>(frame) > deltas.size())
        deltas.resize(static_cast<std::size_t>(frame), 0);
    deltas[static_cast<std::size_t>(frame) - 1] = engine.Time().deltaTime;
}

void ReplayRecorder::OnApplicationPause(bool paused) {
    ReplayEvent event;
    event.frame = engine.Time().frameCount + 1;
    event.kind = paused ? ReplayEvent::Kind::Pause : ReplayEvent::Kind::Resume;
    events.push_back(event);
}

void ReplayRecorder::NoteAnswer(const std::string& answer) {
    ReplayEvent event;
    event.frame = engine.Time().frameCount;
    event.kind = ReplayEvent::Kind::Answer;
    // An event takes one line of the file, so line breaks in the answer become spaces.
    for (char c : answer)
        event.answer += c == '\n' || c == '\r' ? ' ' : c;
    events.push_back(event);
}

// Builds a fresh copy and leaves the recording untouched, so it can be called in mid-session and
// more than once.
ReplayFile ReplayRecorder::Session(long long focusFrame) const {
    ReplayFile file = start;
    file.focusFrame = focusFrame;
    file.events.clear();
    file.events.reserve(events.size() + 16);
    // Frame lengths go in where they change; the other events keep their order within a frame.
    std::size_t next = 0;
    // No real frame lasts -1 seconds, so the first frame always writes its length. Lengths of
    // 0.016, 0.016 and 0.033 give "dt" events at frames 1 and 3 only.
    float length = -1;
    for (std::size_t i = 0; i < deltas.size(); ++i) {
        const long long frame = static_cast<long long>(i) + 1;
        while (next < events.size() && events[next].frame < frame)
            file.events.push_back(events[next++]);
        if (deltas[i] != length) {
            ReplayEvent event;
            event.frame = frame;
            event.kind = ReplayEvent::Kind::Delta;
            event.seconds = deltas[i];
            file.events.push_back(event);
            length = deltas[i];
        }
        // These follow the frame's length, so a reader knows how long the frame is before it meets
        // the frame's inputs.
        while (next < events.size() && events[next].frame == frame)
            file.events.push_back(events[next++]);
    }
    // Events of a frame not yet run (a pause after the last frame) have nothing to act on.
    ReplayEvent end;
    end.frame = static_cast<long long>(deltas.size());
    end.kind = ReplayEvent::Kind::End;
    // Before the first frame there is nothing to close, and Read accepts no frame below 1.
    if (end.frame >= 1)
        file.events.push_back(end);
    return file;
}

bool ReplayRecorder::Save(const std::string& path, std::string& error) const {
    return Session().Write(path, error);
}

// Returns the paths of the files that were written. The replay is essential: if it fails, the
// result is empty and the rest is not tried, whereas a missing picture or log is just left off the
// list.
std::vector<std::string> ReplayRecorder::SaveReport(const std::string& dataFolder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::path(dataFolder) / "reports";
    // An error here is not tested; a folder that cannot be used makes the replay's Write fail
    // below.
    fs::create_directories(folder, ec);
    const std::string stamp = engine::Clock::Now().Format("yyyyMMdd-HHmmss");
    const std::string base = (folder / ("report-" + stamp)).string();

    // The last two minutes of frames are what a windowed replay plays at speed; what comes
    // before is played fast, since a replay can only start where the session started.
    long long focus = 0;
    double seconds = 0;
    // Adds up lengths from the newest frame backwards until they reach kReportSeconds. Index i is
    // frame i + 1, and a shorter session leaves focus at 0.
    for (std::size_t i = deltas.size(); i-- > 0;) {
        seconds += deltas[i];
        if (seconds >= kReportSeconds) {
            focus = static_cast<long long>(i) + 1;
            break;
        }
    }
    std::string error;
    std::vector<std::string> written;
    if (!Session(focus).Write(base + ".replay", error)) {
        engine::Log::Error("bug report: " + error);
        return {};
    }
    written.push_back(base + ".replay");
    if (renderer && renderer->CaptureNow(base + ".png"))
        written.push_back(base + ".png");
    {
        std::ofstream log(base + ".log", std::ios::binary | std::ios::trunc);
        for (const std::string& line : recentLog)
            log << line << '\n';
        if (log.flush())
            written.push_back(base + ".log");
    }
    engine::Log::Info("bug report saved: " + base + ".replay (" + std::to_string(written.size()) +
                      " files: replay, picture, log; play it with --replay)");
    return written;
}

void ReplayRecorder::ListenLog(engine::LogLevel level, std::string_view message) {
    if (!current)
        return;
    // Indexed by the level's number, so the order must follow LogLevel, and a new level needs its
    // entry here.
    static const char* const prefixes[] = {"", "warning: ", "error: "};
    current->recentLog.push_back(std::string(prefixes[static_cast<int>(level)]) + std::string(message));
    // Each call adds one line, so dropping one from the front is enough to keep the limit.
    if (current->recentLog.size() > kLogLines)
        current->recentLog.pop_front();
}

}  // namespace Corvane
