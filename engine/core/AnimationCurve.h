#pragma once

#include <vector>

namespace engine {

// Keyframes with in and out tangents, evaluated as cubic Hermite segments and clamped outside
// the first and last key. Used for eased rotation steps and custom tween eases.
class AnimationCurve {
public:
    struct Key {
        float time = 0, value = 0;
        float inTangent = 0, outTangent = 0;  // slope, value per unit of time
        bool operator==(const Key&) const = default;
    };

    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Key> keys);

    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // Flat tangents at both ends: slow in, slow out.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

    float Evaluate(float time) const;
    const std::vector<Key>& Keys() const { return keys; }
    void SetKeys(std::vector<Key> k);
    bool Empty() const { return keys.empty(); }
    bool operator==(const AnimationCurve&) const = default;

private:
    std::vector<Key> keys;  // sorted by time
};

}  // namespace engine
