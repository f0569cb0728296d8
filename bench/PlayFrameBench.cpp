// A frame of play as the game draws it: the real main scene and content, the game screen (a
// stage under way, a knife thrown every 40 frames), drawn off-screen at 1080 × 1920 every frame.
// Counters: the texture switches of the last frame and the most in any timed frame (the goal
// is at most 6), and the drawing calls. PlayFrame/own draws every raster and label from a
// texture of its own, for comparison.
//
// Set CORVANE_BENCH_PICTURE to a path ending in .png to write the frame 300 frames in (the
// same frame with and without atlases: the own-texture run adds "-own" before ".png").
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics2D.h"
#include "engine/platform/Application.h"
#include "engine/render/Renderer.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UISystem.h"
#include "screens/ShowForPicture.h"
#include "services/LocalServices.h"
#include "services/Services.h"
#include "services/ServicesConfig.h"

namespace {

constexpr int kWarmUpFrames = 300;
constexpr int kFramesBetweenThrows = 40;

void PlayFrame(benchmark::State& state, bool atlas) {
    engine::Content::SetRoot(CORVANE_CONTENT_DIR);
    engine::LogCapture quiet;
    engine::ApplicationOptions appOptions;
    appOptions.headless = true;
    engine::Application application(appOptions);
    if (!application.Start())
        return state.SkipWithError("SDL did not start");
    engine::Random::InitState(3);
    auto engine = std::make_unique<engine::Engine>();
    engine::RendererOptions options;
    options.atlas = atlas;
    options.drawEveryFrame = true;
    auto* renderer = engine->AddSystem<engine::Renderer>(options);
    engine->AddSystem<engine::InputSystem>();
    engine->AddSystem<engine::Physics2D>();
    engine->AddSystem<engine::TweenSystem>();
    engine->AddSystem<engine::UISystem>();
    engine->AddSystem<engine::AudioSystem>(false);
    services::InstallLocalServices(services::ServicesConfig::Load());
    services::Services::AttachTo(*engine);
    if (!engine->LoadScene(0) || !Corvane::ShowForPicture("game"))
        return state.SkipWithError("the game screen did not open");
    long long frame = 0;
    auto step = [&] {
        if (frame % kFramesBetweenThrows == 0)
            engine::Input::InjectPointerDown({540, 800});
        else if (frame % kFramesBetweenThrows == 1)
            engine::Input::InjectPointerUp({540, 800});
        ++frame;
        engine->Step(1 / 60.0f);
        renderer->DrawFrame();
    };
    for (int i = 0; i < kWarmUpFrames; ++i)
        step();
    if (const char* picture = std::getenv("CORVANE_BENCH_PICTURE")) {
        std::string path = picture;
        if (!atlas && path.size() > 4)
            path.insert(path.size() - 4, "-own");
        renderer->CaptureNow(path);
    }
    int most = 0;
    for (auto _ : state) {
        step();
        most = std::max(most, renderer->LastFrameStats().textureSwitches);
    }
    state.counters["textureSwitches"] = renderer->LastFrameStats().textureSwitches;
    state.counters["mostTextureSwitches"] = most;
    state.counters["drawCalls"] = renderer->LastFrameStats().drawCalls;
    services::Services::Reset();
}

}  // namespace

BENCHMARK_CAPTURE(PlayFrame, atlas, true)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(PlayFrame, own, false)->Unit(benchmark::kMillisecond)->Iterations(600);
