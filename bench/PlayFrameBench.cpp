// A frame of play as the game draws it: the real main scene and content, the game screen with
// stages under way (the test player throws as a person would, so the frames stay frames of
// play), drawn off-screen at 1080 × 1920 every frame. Counters: the texture switches of the last
// frame and the most in any timed frame of play (the goal is at most 6), and the drawing calls.
// PlayFrame/own draws every raster and label from a texture of its own, for comparison.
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
#include "gameplay/GameManager.h"
#include "gameplay/TestPlayer.h"
#include "engine/ui/UISystem.h"
#include "screens/ShowForPicture.h"
#include "services/LocalServices.h"
#include "services/Services.h"
#include "services/ServicesConfig.h"

namespace {

constexpr int kWarmUpFrames = 300;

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
    // The launch's advertisement would stand over the stage, and taps would go to it.
    services::ServicesConfig servicesConfig = services::ServicesConfig::Load();
    // Advertisements would stand over the stage (the launch's, and those between stages), and
    // taps would go to them; the banner stays, as in play.
    servicesConfig.ads.appOpen = false;
    servicesConfig.ads.interstitial = false;
    services::InstallLocalServices(servicesConfig);
    services::Services::AttachTo(*engine);
    if (!engine->LoadScene(0) || !Corvane::ShowForPicture("game"))
        return state.SkipWithError("the game screen did not open");
    // The screen opens once the main scene runs; the player joins then.
    engine::Ref<Corvane::GameManager> manager;
    int idleFrames = 0;
    auto step = [&] {
        if (!manager && (manager = Corvane::GameManager::Instance()))
            engine->ActiveScene()->CreateObject("TestPlayer")->AddComponent<Corvane::TestPlayer>();
        if (!manager) {
            engine->Step(1 / 60.0f);
            renderer->DrawFrame();
            return false;
        }
        // After a boss the bonus popup waits for a tap: the next stage starts without it.
        idleFrames = manager->GameState() == ::GameState::IDLE ? idleFrames + 1 : 0;
        if (idleFrames > 60) {
            manager->NextLevel(false);
            idleFrames = 0;
        }
        engine->Step(1 / 60.0f);
        renderer->DrawFrame();
        return manager->GameState() == ::GameState::PLAY;
    };
    for (int i = 0; i < kWarmUpFrames; ++i)
        step();
    if (const char* picture = std::getenv("CORVANE_BENCH_PICTURE")) {
        std::string path = picture;
        if (!atlas && path.size() > 4)
            path.insert(path.size() - 4, "-own");
        renderer->CaptureNow(path);
    }
    int most = 0, playFrames = 0;
    for (auto _ : state) {
        if (step()) {
            most = std::max(most, renderer->LastFrameStats().textureSwitches);
            ++playFrames;
        }
    }
    state.counters["textureSwitches"] = renderer->LastFrameStats().textureSwitches;
    state.counters["mostTextureSwitches"] = most;
    state.counters["drawCalls"] = renderer->LastFrameStats().drawCalls;
    state.counters["playFrames"] = playFrames;
    services::Services::Reset();
}

}  // namespace

BENCHMARK_CAPTURE(PlayFrame, atlas, true)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(PlayFrame, own, false)->Unit(benchmark::kMillisecond)->Iterations(600);
