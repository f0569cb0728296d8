#pragma once

#include <cstdint>
#include <vector>

namespace Pellmoor {

// The phone's vibrator, reached through the host bridge of the outside services, so the same
// calls rumble a controller on a desktop and are recorded by the fake bridge in tests. The game
// itself only goes through SoundManager::Vibrate(), which honours the player's setting; these
// calls do not. No host installed means no vibrator (the services say so once).
class Vibration {
public:
    Vibration() = delete;

    // One vibration of the standard length (kDefaultMilliseconds).
    static void Vibrate();
    static void Vibrate(std::int64_t milliseconds);
    // Alternating pauses and vibrations in milliseconds, starting with a pause; `repeat` is the
    // index to start again from after the end, or -1 to play it once.
    static void Vibrate(const std::vector<std::int64_t>& pattern, int repeat);
    static bool HasVibrator();
    static void Cancel();

    // What a vibration with no length asks for.
    static constexpr std::int64_t kDefaultMilliseconds = 400;

private:
    // The bridge hides the platform, so no call branches on this; kept for callers that may
    // need to tell a phone from a desktop.
    static bool isAndroid();
};

}  // namespace Pellmoor
