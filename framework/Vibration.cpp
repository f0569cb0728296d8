#include "framework/Vibration.h"

#include "services/HostBridge.h"
#include "services/Services.h"

namespace Pellmoor {

// Requests go to the bridge as they are: it refuses what the device could not do (a length
// that is not positive, a repeat index outside the pattern) and says so in the log.

void Vibration::Vibrate() {
    Vibrate(kDefaultMilliseconds);
}

void Vibration::Vibrate(std::int64_t milliseconds) {
    services::Services::Host().Vibrate(milliseconds);
}

void Vibration::Vibrate(const std::vector<std::int64_t>& pattern, int repeat) {
    services::Services::Host().Vibrate(pattern, repeat);
}

bool Vibration::HasVibrator() {
    return services::Services::Host().HasVibrator();
}

void Vibration::Cancel() {
    services::Services::Host().CancelVibration();
}

bool Vibration::isAndroid() {
#if defined(__ANDROID__)
    return true;
#else
    return false;
#endif
}

}  // namespace Pellmoor
