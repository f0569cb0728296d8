#pragma once

// What a desktop, a browser and a phone do differently, behind one small set of calls.
// Each target has its own implementation (engine/platform/desktop, engine/platform/web),
// chosen by the build; everything else in the engine and the game is the same code.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace engine::platform {

using TimePoint = std::chrono::steady_clock::time_point;

// "desktop" or "web", for the log.
const char* Name();

// Calls `frame` once a display frame until it returns false. A desktop loops here and returns
// when the frames end; a browser calls `frame` from its animation frames and this never returns
// (the caller's stack stays as it is while the page runs, so what `frame` uses there lives on).
void RunFrames(std::function<bool()> frame);
// Waits until `due` where the caller paces its own frames; returns at once where the platform
// calls each frame when it is due.
void SleepUntil(TimePoint due);
// True where the platform calls each frame at the display's rate whatever the renderer asks (a
// browser's animation frames): frames are always in step with the display there, and a swap
// interval of 0 would only have the frames called from timers, drawn faster than the display
// shows them.
bool FramesFollowDisplay();

// Called once SDL is started, before the window is made: what the platform's drawing surface
// needs set up front.
void PrepareWindow();

// False where a program has one thread only (a browser page without cross-origin isolation):
// work meant for a helper thread runs on the main one there, a share of each frame.
bool HasThreads();
// True where the file system gives the settings store's write-ahead log its shared memory.
bool SupportsWriteAheadLog();

// The per-user folder for the player's data, without a trailing slash; empty with the reason in
// `error` when there is none.
std::string UserDataFolder(std::string& error);
// Called after each committed write of the settings store, with its file: a browser copies the
// file to persistent storage (the copy in memory would be lost with the page).
void StorageWritten(const std::string& file);

// A vibrator of the device itself (a phone's, reached through the browser); a desktop has none.
bool HasVibrator();
void Vibrate(std::uint32_t milliseconds);

// Edges of the window, in window points, that the device covers (a notch, rounded corners, a
// gesture bar): the game keeps its controls inside. All zero on a desktop.
struct Insets {
    float top = 0, right = 0, bottom = 0, left = 0;
};
Insets SafeAreaInsets();

// Whole files through SDL's file streams, which also read inside an Android package.
bool ReadFile(const std::string& path, std::string& bytes);
bool FileExists(const std::string& path);

}  // namespace engine::platform
