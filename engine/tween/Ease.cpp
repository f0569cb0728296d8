/*
 * Maps normalised time through the curve picked by the enum, in closed form and without state; the
 * bounce needs a helper built from four parabolas.
 */
#include "engine/tween/Ease.h"

#include <cmath>

#include "engine/core/Math.h"

namespace engine {

namespace {

float OutBounce(float t) {
    // Since n equals d squared, neighbouring arcs meet at 1: at t = 1/d the second has offset
    // -0.5/d and gives 0.25 + 0.75 = 1.
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d)
        return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

}  // namespace

float EaseValue(Ease ease, float t, float overshoot) {
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::OutCubic: {
            float u = 1 - t;
            return 1 - u * u * u;
        }
        case Ease::InOutSine:
            return 0.5f * (1 - std::cos(kPi * t));
        case Ease::InBack:
            return t * t * ((overshoot + 1) * t - overshoot);
        case Ease::OutBack: {
            float u = t - 1;
            return 1 + u * u * ((overshoot + 1) * u + overshoot);
        }
        case Ease::OutBounce:
            return OutBounce(t);
    }
    // Reached only by a value outside the enum, which then acts as Linear.
    return t;
}

}  // namespace engine
