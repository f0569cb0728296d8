/*
 * Runs one process-wide xoshiro128** generator and maps its 32-bit draws onto float and integer
 * ranges. Both Range overloads advance the same four state words, so the order of calls decides
 * which values each caller gets.
 */
#include "engine/core/Random.h"

namespace engine {

namespace {
// xoshiro128** state, filled from the seed by splitmix64.
std::uint32_t state[4] = {0x9e3779b9u, 0x243f6a88u, 0xb7e15162u, 0x85a308d3u};

std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
// k must be 1 to 31: at 0 the right shift would be by 32, which is undefined for a 32-bit value.
std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
}  // namespace

void Random::InitState(std::uint64_t seed) {
    std::uint64_t a = SplitMix(seed), b = SplitMix(seed);
    state[0] = static_cast<std::uint32_t>(a);
    state[1] = static_cast<std::uint32_t>(a >> 32);
    state[2] = static_cast<std::uint32_t>(b);
    state[3] = static_cast<std::uint32_t>(b >> 32);
    // From an all-zero state Next() would return 0 forever, so one bit is forced on.
    if ((state[0] | state[1] | state[2] | state[3]) == 0) state[0] = 1;
}

std::uint32_t Random::Next() {
    std::uint32_t result = Rotl(state[1] * 5, 7) * 9;
    std::uint32_t t = state[1] << 9;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = Rotl(state[3], 11);
    return result;
}

float Random::Range(float min, float max) {
    // 24 bits give every float step of [0, 1], both ends included.
    double u = static_cast<double>(Next() >> 8) / static_cast<double>((1u << 24) - 1);
    return static_cast<float>(min + (static_cast<double>(max) - min) * u);
}

int Random::Range(int min, int max) {
    // Returns before drawing, so an empty range does not advance the sequence.
    if (max <= min) return min;
    // Widened before subtracting, because max - min can overflow an int.
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    // The high half of the product scales the draw: with min 0 and max 6, a draw of 0x80000000
    // gives 3 and the largest draw gives 5.
    return static_cast<int>(min + static_cast<std::int64_t>((static_cast<std::uint64_t>(Next()) * span) >> 32));
}

}  // namespace engine
