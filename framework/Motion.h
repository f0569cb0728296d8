#pragma once

namespace Pellmoor {

// The player's reduced-motion choice (the settings popup's switch), stored under
// "reduced_motion" as 1 or 0, off by default. The interface asks it for the length of its
// motion: UIAnimation shortens every run and start delay on its own (screens, popups, shakes,
// pulses, the toggle slider, the coin panel), and the tweened interface effects (coin fly-ins,
// popup entrances, the home screen's knife) pass their seconds through Seconds(). Gameplay
// (throws, the target's turns, the fail and clear delays) never asks, so its timings stay.
class Motion {
public:
    static constexpr const char* kReducedMotionKey = "reduced_motion";
    // What is left of an interface animation's time with reduced motion on.
    static constexpr float kReducedShare = 0.25f;

    // Read from the settings store each time, so a change shows in the next animation; off when
    // no store is open.
    static bool IsReduced();
    static void SetReduced(bool on);
    // `seconds`, or its reduced share with reduced motion on.
    static float Seconds(float seconds);
};

}  // namespace Pellmoor
