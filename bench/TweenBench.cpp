/*
 * Times one fixed step of the tween system with 1,000 running tweens, 200 of each of five kinds.
 * The setup runs once, and the tweens loop without end, so each timed Advance finds the same
 * number alive.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/Engine.h"
#include "engine/tween/Tween.h"

using namespace engine;

// One frame of 1,000 endless tweens of mixed kinds on 1,000 objects: the cost the tween pass
// adds to a frame. Target: under 50 µs in Release.
static void BM_Tween_Advance1000(benchmark::State& state) {
    Engine engine;
    Scene& scene = engine.CreateScene("Bench");
    TweenSystem* tweens = engine.AddSystem<TweenSystem>();
    const AnimationCurve curve({{0, 0, 0, 0}, {0.6f, 1.1f, 0, 0}, {1, 1, 0, 0}});
    float sink = 0;
    for (int i = 0; i < 1000; ++i) {
        SceneObject* o = scene.CreateObject("Object" + std::to_string(i));
        // Lengths run from 0.5 to 1.499 seconds, so the loop ends are spread over many frames
        // instead of falling together.
        float seconds = 0.5f + 0.001f * static_cast<float>(i);
        switch (i % 5) {
            case 0:
                Tween::RotateZ(o, 90, seconds)
                    .SetRelative()
                    .SetEase(curve)
                    .SetLoops(-1, LoopType::Incremental);
                break;
            case 1:
                Tween::MoveLocalY(o, 1, seconds).SetLoops(-1, LoopType::Yoyo);
                break;
            case 2:
                Tween::Scale(o, {1.2f, 1.2f, 1}, seconds)
                    .SetEase(Ease::OutBounce)
                    .SetLoops(-1, LoopType::Yoyo);
                break;
            case 3:
                Tween::Move(o, {3, 2, 0}, seconds).SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Yoyo);
                break;
            default:
                // The callback adds to sink, which goes to DoNotOptimize after the loop so that
                // the sum counts as used.
                Tween::Value(o, 0, 1, seconds, [&sink](float v) { sink += v; })
                    .SetEase(Ease::InBack)
                    .SetLoops(-1);
                break;
        }
    }
    for (auto _ : state) {
        tweens->Advance(1 / 60.0f);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sink);
    // One tween's step is one item, so the reported rate is tweens advanced per second.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Tween_Advance1000);
