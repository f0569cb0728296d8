#pragma once

namespace engine {

// Timing curves for tweens: each maps normalised time in [0, 1] to the fraction of the change
// done (0 at the start, 1 at the end; the back eases overshoot outside [0, 1]). OutQuad is the
// tween library's default. A custom curve is given to the tween as an AnimationCurve instead.
enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    OutCubic,
    InOutSine,
    InBack,
    OutBack,
    OutBounce,
};

// How far the back eases swing past their ends (about 10 % of the change).
constexpr float kBackOvershoot = 1.70158f;

float EaseValue(Ease ease, float t, float overshoot = kBackOvershoot);

}  // namespace engine
