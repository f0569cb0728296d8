#include "framework/Motion.h"

#include "engine/core/Engine.h"
#include "engine/store/SettingsStore.h"

namespace Pellmoor {

bool Motion::IsReduced() {
    if (!engine::Engine::HasCurrent() || !engine::Settings().IsOpen())
        return false;
    // Anything but 1 reads as off, as the other switches do.
    return engine::Settings().GetInt(kReducedMotionKey, 0) == 1;
}

void Motion::SetReduced(bool on) {
    engine::Settings().SetInt(kReducedMotionKey, on ? 1 : 0);
}

float Motion::Seconds(float seconds) {
    return IsReduced() ? seconds * kReducedShare : seconds;
}

}  // namespace Pellmoor
