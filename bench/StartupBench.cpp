// Start-up figures, in process:
// - LaunchFirstFrame: from starting SDL to the launch scene's first frame drawn off-screen at
//   1080 × 1920, as the game does it (engine, systems, local services, the scene file, the
//   sprites and fonts it shows). The process's own start (loading the executable and its
//   libraries) comes on top: scripts/startup-figures.sh measures the whole process.
// - MainSceneRealLoad: the engine's asynchronous load of the main scene, frame by frame until
//   it is active, without the loading screen's fixed waits (the bar's fill, its 25 steps, the
//   activation delay). Counters: the building time alone and the frames it was spread over.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine/platform/Application.h"
#include "engine/content/Assets.h"
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Renderer.h"
#include "engine/content/SceneLoading.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UISystem.h"
#include "services/FakeServices.h"
#include "services/LocalServices.h"
#include "services/Services.h"
#include "services/ServicesConfig.h"

namespace {

using Clock = std::chrono::steady_clock;

void AddGameSystems(engine::Engine& engine) {
    engine.AddSystem<engine::InputSystem>();
    engine.AddSystem<engine::Physics2D>();
    engine.AddSystem<engine::TweenSystem>();
    engine.AddSystem<engine::UISystem>();
    engine.AddSystem<engine::AudioSystem>();
}

void LaunchFirstFrame(benchmark::State& state) {
    engine::Content::SetRoot(CORVANE_CONTENT_DIR);
    // SDL starts once per process; starting it again in every iteration would time the
    // audio driver's shutdown instead.
    engine::ApplicationOptions options;
    options.headless = true;
    engine::Application application(options);
    if (!application.Start()) {
        state.SkipWithError("SDL did not start");
        return;
    }
    for (auto _ : state) {
        auto engine = std::make_unique<engine::Engine>();
        auto* renderer = engine->AddSystem<engine::Renderer>(engine::RendererOptions{});
        AddGameSystems(*engine);
        services::InstallLocalServices(services::ServicesConfig::Load());
        services::Services::AttachTo(*engine);
        if (!engine->LoadScene(0)) {
            state.SkipWithError("the launch scene did not load");
            return;
        }
        engine->Step(1 / 60.0f);
        renderer->DrawFrame();

        state.PauseTiming();
        services::Services::Reset();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(LaunchFirstFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void MainSceneRealLoad(benchmark::State& state) {
    engine::Content::SetRoot(CORVANE_CONTENT_DIR);
    engine::LogCapture quiet;  // the scene's own information lines, thousands of times
    double buildSeconds = 0;
    double frames = 0;
    double objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<engine::Engine>();
        // Audio stays out: opening and closing the device thousands of times is not loading.
        engine->AddSystem<engine::InputSystem>();
        engine->AddSystem<engine::Physics2D>();
        engine->AddSystem<engine::TweenSystem>();
        engine->AddSystem<engine::UISystem>();
        auto fakes = std::make_unique<services::FakeServices>(engine.get());
        engine->CreateScene("Launch", 0);
        state.ResumeTiming();

        auto load = engine->LoadSceneAsync(1);
        while (!load->IsDone())
            engine->Step(1 / 60.0f);

        state.PauseTiming();
        if (load->Failed()) {
            state.SkipWithError("the main scene did not load");
            return;
        }
        buildSeconds += load->BuildSeconds();
        frames += load->BuildFrames();
        objects = static_cast<double>(engine->ActiveScene()->Objects().size());
        fakes.reset();
        engine.reset();
        quiet.Clear();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["build_ms"] = 1000 * buildSeconds / n;
    state.counters["frames"] = frames / n;
    state.counters["objects"] = objects;
}
BENCHMARK(MainSceneRealLoad)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
