// Costs of the UI: laying out and drawing a canvas of 200 widgets, and a label whose number
// changes every frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIFont.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UILayout.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UIText.h"

using namespace engine;

namespace {

struct Bench {
    explicit Bench(int width, int height) {
        Content::SetRoot(CORVANE_CONTENT_DIR);
        RendererOptions options;
        options.width = width;
        options.height = height;
        renderer = engine.AddSystem<Renderer>(options);
        ui = engine.AddSystem<UISystem>();
        canvas = Rect("Canvas", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {1080, 1920});
        canvas->GetSceneObject()->AddComponent<UICanvas>();
    }
    UIRect* Rect(const std::string& name, UIRect* parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 position,
                 Vec2 size) {
        SceneObject* o = scene.CreateObject(name, std::make_unique<UIRect>());
        auto* r = static_cast<UIRect*>(o->GetTransform());
        if (parent)
            r->SetParent(parent, false);
        r->SetAnchors(anchorMin, anchorMax);
        r->SetSizeDelta(size);
        r->SetAnchoredPosition(position);
        return r;
    }
    Image* Picture(UIRect* r, const std::string& sprite, bool preserveAspect = false) {
        auto* image = r->GetSceneObject()->AddComponent<Image>();
        image->sprite = engine.GetAssets().Load<Sprite>(sprite);
        image->preserveAspect = preserveAspect;
        ++widgets;
        return image;
    }
    Text* Label(UIRect* r, const std::string& text, const char* font, float size) {
        auto* label = r->GetSceneObject()->AddComponent<Text>();
        label->font = engine.GetAssets().Load<Font>(font);
        label->fontSize = size;
        label->SetText(text);
        ++widgets;
        return label;
    }

    // A knife-collection-like screen: a top bar, a grid of 30 cells of three widgets, a list
    // of 25 rows of two, and loose icons: 200 widgets.
    void BuildScreen() {
        Picture(Rect("Background", canvas, {0, 0}, {1, 1}, {}, {}), "background");
        UIRect* bar = Rect("Bar", canvas, {0, 1}, {1, 1}, {0, -110}, {-96, 120});
        Picture(bar, "panel");
        Picture(Rect("Coin", bar, {0, 0.5f}, {0, 0.5f}, {70, 0}, {84, 84}), "coin", true);
        counter = Label(Rect("Coins", bar, {0, 0}, {1, 1}, {100, 0}, {-200, 0}), "1250", "title", 76);
        Picture(Rect("Settings", bar, {1, 0.5f}, {1, 0.5f}, {-60, 0}, {100, 100}), "icon_settings", true);
        Label(Rect("Title", canvas, {0.5f, 1}, {0.5f, 1}, {0, -260}, {900, 160}), "KNIVES", "title", 140);

        UIRect* grid = Rect("Grid", canvas, {0, 1}, {1, 1}, {0, -360}, {-96, 0});
        auto* layout = grid->GetSceneObject()->AddComponent<GridLayout>();
        layout->cellSize = {150, 150};
        layout->spacing = {12, 12};
        layout->constraint = GridLayout::Constraint::FixedColumnCount;
        layout->constraintCount = 6;
        layout->fitContent = true;
        for (int i = 0; i < 30; ++i) {
            UIRect* cell = Rect("Cell", grid, {}, {}, {}, {150, 150});
            Picture(cell, "panel_light");
            Picture(Rect("Knife", cell, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {60, 120}),
                    "knife_" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1), true);
            Label(Rect("Price", cell, {0, 0}, {1, 0}, {0, 20}, {0, 40}), std::to_string(100 * (i + 1)),
                  "plain", 28);
        }

        UIRect* list = Rect("List", canvas, {0, 0}, {1, 0}, {0, 900}, {-96, 0});
        auto* rows = list->GetSceneObject()->AddComponent<VerticalLayout>();
        rows->spacing = 4;
        rows->fitContent = true;
        for (int i = 0; i < 25; ++i) {
            UIRect* row = Rect("Row", list, {}, {}, {}, {900, 26});
            Picture(row, "button_secondary");
            row->GetSceneObject()->AddComponent<Button>();
            Label(Rect("Caption", row, {0, 0}, {1, 1}, {}, {}), "Row " + std::to_string(i), "plain", 20);
        }
        const char* icons[] = {"icon_home", "icon_star", "icon_gift", "icon_music", "icon_lock"};
        for (int i = 0; widgets < 200; ++i)
            Picture(Rect("Icon", canvas, {0, 0}, {0, 0}, {60.0f + (i % 10) * 100, 60.0f + (i / 10) * 100},
                         {64, 64}),
                    icons[i % 5], true);
        moving = bar;
    }

    Engine engine;
    Scene& scene = engine.CreateScene("Bench");
    Renderer* renderer = nullptr;
    UISystem* ui = nullptr;
    UIRect* canvas = nullptr;
    UIRect* moving = nullptr;
    Text* counter = nullptr;
    int widgets = 0;
    int frame = 0;

    // One frame of UI work: something moves (a tween), then layout, and drawing as a whole
    // frame of the renderer (which clears the game area and draws the UI's overlay).
    void Frame(bool draw) {
        ++frame;
        moving->SetAnchoredPosition({static_cast<float>(frame % 8), -110});
        if (draw)
            renderer->DrawFrame();
        else
            ui->UpdateLayout();
    }
};

// Layout alone: canvas fit, the grid and list layouts, rectangles of the moved subtree.
void BM_UI_Layout200Widgets(benchmark::State& state) {
    Bench bench(1080, 1920);
    bench.BuildScreen();
    bench.Frame(true);
    for (auto _ : state)
        bench.Frame(false);
    state.counters["widgets"] = bench.widgets;
}
BENCHMARK(BM_UI_Layout200Widgets)->Unit(benchmark::kMicrosecond);

// Layout and drawing of every widget into a software renderer at this width (the software
// rasteriser fills the pixels, which a GPU does on a phone; the smallest size leaves mostly
// the cost of the UI's own walk and draw calls).
void BM_UI_LayoutAndDraw200Widgets(benchmark::State& state) {
    int width = static_cast<int>(state.range(0));
    Bench bench(width, width * 16 / 9);
    bench.BuildScreen();
    bench.Frame(true);  // rasterises sprites and labels once
    for (auto _ : state)
        bench.Frame(true);
    state.counters["widgets"] = bench.widgets;
    state.counters["drawCalls"] = bench.renderer->LastFrameStats().drawCalls;
}
BENCHMARK(BM_UI_LayoutAndDraw200Widgets)->Arg(54)->Arg(270)->Arg(1080)->Unit(benchmark::kMicrosecond);

// A label whose number changes every frame: rasterised again at its pixel size and drawn.
// The same label left unchanged gives the cost of drawing it alone (on a phone the GPU's).
void Label(benchmark::State& state, bool changing) {
    Bench bench(1080, 1920);
    UIRect* r = bench.Rect("Score", bench.canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {600, 160});
    Text* label = bench.Label(r, "1000", "title", 120);
    label->shadow = state.range(0) != 0;
    bench.ui->UpdateLayout();
    UIDrawContext context{*bench.renderer, Affine2D{}, nullptr, 1};
    label->Draw(context);
    int n = 1000;
    for (auto _ : state) {
        if (changing)
            label->SetText(std::to_string(++n));
        label->Draw(context);
    }
    int expected = changing ? static_cast<int>(state.iterations()) + 1 : 1;
    if (label->RasterCount() != expected)
        state.SkipWithError("the label rasterised a wrong number of times");
}
void BM_UI_LabelChangingEveryFrame(benchmark::State& state) {
    Label(state, true);
}
void BM_UI_LabelUnchanged(benchmark::State& state) {
    Label(state, false);
}
BENCHMARK(BM_UI_LabelChangingEveryFrame)->Arg(0)->Arg(1)->ArgName("shadow")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UI_LabelUnchanged)->Arg(0)->Arg(1)->ArgName("shadow")->Unit(benchmark::kMicrosecond);

}  // namespace
