#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Math.h"
#include "services/ServicesConfig.h"

namespace Corvane {

// The game's version as a replay records it; a replay made by another version says so.
const char* GameVersion();

// A recorded session: what the game needs to play it again frame for frame. The start (seed,
// clock, the stored progress, the services' settings, a designer's stage) rebuilds the same
// world; the events are every input with the frame it arrived in.
//
// On disk: one JSON line with the start, then one line per event, "FRAME KIND [VALUES]":
// "dt SECONDS" (a frame's length, when it changes), "down X Y", "move X Y", "up X Y",
// "back", "cancel", "action", "pausebutton", "pause", "resume", "clock YYYYMMDDHHMMSS", "answer TEXT" (what a service
// answered, as ServiceAnswers words it), "end". Positions are in the
// reference canvas (1080 × 1920, origin bottom-left), so a replay plays at any window size.
struct ReplayEvent {
    // Action: a key or button that acts like a tap; PauseButton: a controller's Start.
    enum class Kind { Delta, Down, Move, Up, Back, Cancel, Action, PauseButton, Pause, Resume, Clock, Answer, End };
    long long frame = 0;  // the engine frame the event belongs to, from 1
    Kind kind = Kind::End;
    engine::Vec2 point;         // Down, Move, Up
    float seconds = 0;          // Delta
    engine::LocalDateTime moment;  // Clock
    std::string answer;            // Answer
};

struct StoredRow {
    std::string key;
    int type = 1;  // SettingsStore::ValueType
    std::string value;
};

struct ReplayFile {
    std::string version = GameVersion();
    std::string contentHash;
    std::uint64_t seed = 1;
    engine::LocalDateTime clockStart;
    std::vector<StoredRow> store;
    services::ServicesOverrides services;
    int stage = 0;       // --stage, 0 for the player's own progress
    long long focusFrame = 0;  // where a windowed replay stops fast-forwarding (a bug report's last minutes)
    std::vector<ReplayEvent> events;

    long long LastFrame() const { return events.empty() ? 0 : events.back().frame; }
    // False with the reason in `error`.
    bool Write(const std::string& path, std::string& error) const;
    // Empty with "FILE:LINE: reason" in `error`.
    static std::optional<ReplayFile> Read(const std::string& path, std::string& error);
};

// A hash of every file under the content folder (names and bytes), hex; empty when the
// folder cannot be listed.
std::string ContentHash(const std::string& contentRoot);

}  // namespace Corvane
