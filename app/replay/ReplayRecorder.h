#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/replay/ReplayFile.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {
class InputSystem;
class Renderer;
}  // namespace engine

namespace Corvane {

class FrameTap;

// Writes down a running session as it is played, so that it can be played again: every input
// the input system takes (whatever device it came from), the application's pauses and resumes,
// the length of each frame, and the local clock, which it reads once before each frame and
// holds for the whole frame so that every reader in the frame sees the same moment. The game
// keeps one running in the window (a bug report is a key press away); `--record` saves it.
//
// Pauses arrive between frames (the application's event pump); they count for the next frame.
class ReplayRecorder {
public:
    // `start` is the replay's start: taken before the first frame (StartOf). Made after the
    // services are installed and before the first scene is loaded, so it hears every answer.
    ReplayRecorder(engine::Engine& engine, engine::InputSystem& input, engine::Renderer* renderer,
                   ReplayFile start);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // What a session starts from: the stored progress, the content, the clock.
    static ReplayFile StartOf(engine::Engine& engine, std::uint64_t seed, const services::ServicesOverrides& services,
                              int stage, const std::string& contentRoot);

    // The application calls it before each frame.
    void BeforeFrame();
    // Each frame's input phase (through a system of the engine's): notes the frame's length.
    void FrameStarted();
    void OnApplicationPause(bool paused);
    // What a service answered, as it reaches the game.
    void NoteAnswer(const std::string& answer);

    // The session so far, with the frame where a windowed replay starts playing at speed.
    ReplayFile Session(long long focusFrame = 0) const;
    bool Save(const std::string& path, std::string& error) const;
    // A player's bug report in the data folder: the session (its last two minutes in focus), a
    // picture of the screen and the recent log, side by side; the log says where. The paths
    // written, the replay first; empty on failure (logged).
    std::vector<std::string> SaveReport(const std::string& dataFolder);

    static constexpr double kReportSeconds = 120;

private:
    static void ListenLog(engine::LogLevel level, std::string_view message);

    engine::Engine& engine;
    engine::InputSystem& input;
    engine::Renderer* renderer;
    ReplayFile start;
    std::vector<ReplayEvent> events;  // everything but the frames' lengths
    std::vector<float> deltas;        // the length of frame i + 1, seconds
    engine::LocalDateTime lastClock;
    bool clockRecorded = false;
    bool holdingClock = false;  // the recorder holds the device's clock for each frame
    std::deque<std::string> recentLog;  // for the bug report
    engine::Ref<engine::SceneObject> pauseListener;
    FrameTap* tap = nullptr;  // owned by the engine, which may outlive this
};

}  // namespace Corvane
