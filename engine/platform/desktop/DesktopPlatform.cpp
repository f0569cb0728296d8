/*
 * The desktop side of the platform calls: the caller's own thread loops over the frames and sleeps
 * between them, and the calls that only a browser or phone needs do nothing or return zero.
 */
#include <SDL.h>

#include <thread>

#include "engine/platform/Platform.h"

namespace engine::platform {

const char* Name() { return "desktop"; }

void RunFrames(std::function<bool()> frame) {
    while (frame()) {
    }
}

void SleepUntil(TimePoint due) { std::this_thread::sleep_until(due); }

bool FramesFollowDisplay() { return false; }

void PrepareWindow() {}

bool HasThreads() { return true; }

bool SupportsWriteAheadLog() { return true; }

std::string UserDataFolder(std::string& error) {
    char* preferences = SDL_GetPrefPath("Pellmoor", "corvane");
    if (!preferences) {
        error = SDL_GetError();
        return {};
    }
    std::string dir = preferences;
    SDL_free(preferences);
    // Strips either kind of separator; the size check keeps a bare "/" from becoming empty.
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    return dir;
}

// A committed write is already in the file system's hands.
void StorageWritten(const std::string&) {}

bool HasVibrator() { return false; }

void Vibrate(std::uint32_t) {}

Insets SafeAreaInsets() { return {}; }

}  // namespace engine::platform
