// Cost of opening the knife collection: the grid of twelve cells rebuilt from the catalogue
// through the cell pool, with their pictures, locks and outlines, and the large display; once
// without drawing and once with the frame drawn off-screen at the window's default size.
#include <benchmark/benchmark.h>

#include <memory>

#include "economy/InventoryManager.h"
#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UISystem.h"
#include "gameplay/GameManager.h"
#include "screens/KnifeScreen.h"
#include "services/FakeServices.h"

using namespace engine;

namespace {

struct KnifeScreenBench {
    explicit KnifeScreenBench(bool draw) {
        Content::SetRoot(CORVANE_CONTENT_DIR);
        fakes.ads->appOpenReady = false;
        if (draw) {
            RendererOptions options;
            options.width = 540;
            options.height = 960;
            renderer = engine.AddSystem<Renderer>(options);
        }
        engine.AddSystem<TweenSystem>();
        ui = engine.AddSystem<UISystem>();

        SceneObject* managers = scene.CreateObject("GameManager");
        managers->SetActive(false);
        managers->AddComponent<Corvane::GameManager>()->knifeData =
            engine.GetAssets().Load<Corvane::KnifeData>("KnifeData");
        managers->AddComponent<Corvane::InventoryManager>();
        managers->SetActive(true);
        // A player with a few knives, so the grid mixes locked and unlocked cells.
        for (int id : {1, 3, 4, 8})
            engine.Settings().SetInt(Corvane::InventoryManager::KnifeKey(id), 1);

        SceneObject* canvasObject = scene.CreateObject("Canvas", std::make_unique<UIRect>());
        canvasObject->AddComponent<UICanvas>();
        SceneObject* screenObject = engine.Instantiate(*engine.GetAssets().Load<Template>("KnifeScreen"),
                                                       canvasObject->GetTransform());
        screen = screenObject->GetComponent<Corvane::KnifeScreen>();
        screen->Initialize();
        engine.Step(1 / 60.0f);
        // The first opening makes the cells and rasterises the pictures.
        Open();
        Close();
    }
    void Open() {
        screen->Show(false, false);
        if (renderer)
            renderer->DrawFrame();
        else
            ui->UpdateLayout();
    }
    // Leaving the screen and a frame on another one (which clears the ended tweens away).
    void Close() {
        screen->Hide(false, true);
        engine.Step(1 / 60.0f);
    }

    LogCapture quiet;
    Engine engine;
    services::FakeServices fakes{&engine};
    Scene& scene = engine.CreateScene("Main");
    Renderer* renderer = nullptr;
    UISystem* ui = nullptr;
    Corvane::KnifeScreen* screen = nullptr;
};

void BM_KnifeScreenOpen(benchmark::State& state) {
    KnifeScreenBench bench(false);
    for (auto _ : state) {
        bench.Open();
        state.PauseTiming();
        bench.Close();
        state.ResumeTiming();
    }
    state.counters["cells"] = static_cast<double>(bench.screen->KnifeItems().size());
}
BENCHMARK(BM_KnifeScreenOpen)->Unit(benchmark::kMicrosecond);

void BM_KnifeScreenOpenAndDraw(benchmark::State& state) {
    KnifeScreenBench bench(true);
    for (auto _ : state) {
        bench.Open();
        state.PauseTiming();
        bench.Close();
        state.ResumeTiming();
    }
    state.counters["cells"] = static_cast<double>(bench.screen->KnifeItems().size());
}
BENCHMARK(BM_KnifeScreenOpenAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
