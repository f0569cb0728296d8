/*
 * Keeps keys sorted by time and evaluates between neighbours with a cubic Hermite curve, clamping
 * to the end values outside the key range.
 */
#include "engine/core/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Key> k) { SetKeys(std::move(k)); }

void AnimationCurve::SetKeys(std::vector<Key> k) {
    keys = std::move(k);
    // Evaluate's binary search needs this order; stability keeps keys of equal time in the order
    // given.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Equal times would divide by zero, so the slope becomes 0.
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0.0f;
    if (keys.size() == 1 || time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // The range checks above must come first: they keep `next` off begin() and end(), so `next -
    // 1` is valid.
    auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                 [](float t, const Key& k) { return t < k.time; });
    const Key& k1 = *next;
    const Key& k0 = *(next - 1);
    float dt = k1.time - k0.time;
    if (dt <= 0) return k1.value;
    // An infinite tangent holds the value until the next key (a step).
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;
    float u = (time - k0.time) / dt;
    float u2 = u * u, u3 = u2 * u;
    float h00 = 2 * u3 - 3 * u2 + 1;
    float h10 = u3 - 2 * u2 + u;
    float h01 = -2 * u3 + 3 * u2;
    float h11 = u3 - u2;
    // Tangents are value per unit of time, hence the scaling by dt. EaseInOut(0, 0, 2, 10) at 0.5:
    // u = 0.25, h01 = 0.15625, result 1.5625.
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

}  // namespace engine
