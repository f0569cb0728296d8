#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/Service.h"

namespace services {

// What the game asks of the device it runs on: the vibrator, opening an address outside the
// application, and quitting.
class HostBridge : public Service {
public:
    // One vibration; `milliseconds` must be positive.
    virtual void Vibrate(std::int64_t milliseconds) = 0;
    // Alternating pauses and vibrations in milliseconds, starting with a pause. `repeat` is the
    // index where the pattern starts again after its end, or -1 to play it once.
    virtual void Vibrate(const std::vector<std::int64_t>& pattern, int repeat) = 0;
    virtual void CancelVibration() = 0;
    virtual bool HasVibrator() const = 0;

    // Opens an http or https address with the device's own handler, outside the game. Anything
    // else is refused with a logged error; returns false then or when the handler failed.
    virtual bool OpenUrl(const std::string& url) = 0;
    // Ends the application after the current frame.
    virtual void Quit() = 0;
};

}  // namespace services
