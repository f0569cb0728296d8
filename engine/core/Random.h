#pragma once

#include <cstdint>

namespace engine {

// The game's random numbers: one seeded generator, the same draws on every platform for the
// same seed (tests seed it; the game seeds it from the clock).
class Random {
public:
    static void InitState(std::uint64_t seed);
    // Uniform in the closed range [min, max].
    static float Range(float min, float max);
    // Uniform from min (included) to max (excluded); min when max <= min.
    static int Range(int min, int max);
    // Uniform in [0, 1].
    static float Value() { return Range(0.0f, 1.0f); }

private:
    static std::uint32_t Next();
};

}  // namespace engine
