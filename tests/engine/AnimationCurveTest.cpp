/*
 * Checks curve evaluation against values worked out by hand. A table of keys, time and expected
 * value covers the inside of segments, the keys themselves and the times outside them; a second
 * test covers key order and the ready-made curves. Outside its keys a curve holds the nearest end
 * value, and without keys it gives 0.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/core/AnimationCurve.h"

using namespace engine;

namespace {

using Key = AnimationCurve::Key;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Expected values are worked by hand from the cubic Hermite basis
//   h00 = 2u³ - 3u² + 1, h10 = u³ - 2u² + u, h01 = -2u³ + 3u², h11 = u³ - u²
// with tangents scaled by the length of the segment.
struct Case {
    const char* name;
    std::vector<Key> keys;
    float time, expected;
};

TEST(AnimationCurveTest, Evaluate_MatchesHandComputedHermiteValues) {
    // A key lists time, value, arriving slope and leaving slope.
    const std::vector<Key> flat = {{0, 0, 0, 0}, {1, 1, 0, 0}};
    // Segment of length 2: slope 2 leaving 0, slope 0.5 arriving at 1.
    const std::vector<Key> sloped = {{0, 0, 0, 2}, {2, 1, 0.5f, 0}};
    const std::vector<Key> three = {{0, 0, 0, 0}, {1, 2, 1, 1}, {3, 0, 0, 0}};
    // No finite blend fits an infinite slope, so the segment holds its first value: 1 at time
    // 0.99, then 3 at time 1.
    const std::vector<Key> step = {{0, 1, 0, kInf}, {1, 3, 0, 0}};
    const Case cases[] = {
        {"flat ends, middle", flat, 0.5f, 0.5f},
        {"flat ends, quarter", flat, 0.25f, 0.15625f},
        {"tangents, middle", sloped, 1, 0.875f},             // 0.125·2·2 + 0.5 - 0.125·2·0.5
        {"tangents, quarter", sloped, 0.5f, 0.671875f},      // 0.140625·4 + 0.15625 - 0.046875
        {"three keys, first segment", three, 0.5f, 0.875f},  // 0.5·2 - 0.125·1
        {"three keys, on the middle key", three, 1, 2},
        {"three keys, second segment", three, 2, 1.25f},  // 0.5·2 + 0.125·2·1
        {"before the first key", three, -1, 0},
        {"after the last key", sloped, 5, 1},
        {"infinite tangent holds until the next key", step, 0.99f, 1},
        {"infinite tangent, at the next key", step, 1, 3},
        {"single key is constant", {{0.5f, 7, 1, 1}}, 3, 7},
        {"no keys", {}, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(AnimationCurve(c.keys).Evaluate(c.time), c.expected, 1e-5);
    }
}

TEST(AnimationCurveTest, KeysAreSortedByTime_PresetsEvaluateAsNamed) {
    // The same keys as `three` above, given out of order: 1.25 at time 2 depends on their being
    // sorted first.
    AnimationCurve shuffled({{3, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 1, 1}});
    EXPECT_NEAR(shuffled.Evaluate(2), 1.25f, 1e-5);
    EXPECT_NEAR(AnimationCurve::Linear(0, 0, 2, 4).Evaluate(0.5f), 1, 1e-5);
    EXPECT_NEAR(AnimationCurve::Linear(0, 0, 2, 4).Evaluate(1.5f), 3, 1e-5);
    AnimationCurve easeInOut = AnimationCurve::EaseInOut(0, 0, 1, 1);
    EXPECT_NEAR(easeInOut.Evaluate(0.25f), 0.15625f, 1e-5);
    // The curve is symmetric about its middle: 1 - 0.15625 = 0.84375.
    EXPECT_NEAR(easeInOut.Evaluate(0.75f), 0.84375f, 1e-5);
}

}  // namespace
