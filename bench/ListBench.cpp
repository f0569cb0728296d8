// Costs of the recycling lists against the length of their data: a scroll step of the handler
// and a whole frame while the list scrolls (or a row expands), over 100 and 10,000 data
// objects. Only the rows in view are real widgets, so the goal is that the long list costs at
// most 1.5 times the short one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/core/Scene.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UILayout.h"
#include "engine/ui/UIMask.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UIText.h"
#include "framework/ExpandableListHandler.h"
#include "framework/ExpandableListItem.h"
#include "framework/RecyclableListHandler.h"

using namespace engine;

namespace {

// A row as a screen would have one: a background, a button and a label showing its number.
class BenchRow : public Pellmoor::RecyclableListItem<int> {
public:
    Ref<Text> label;
    void Initialize(int) override {}
    void Setup(int value) override {
        if (label)
            label->SetText(std::to_string(value));
    }
    void Removed() override {}
};
ENGINE_REGISTER_COMPONENT(BenchRow);

class BenchExpandableRow : public Pellmoor::ExpandableListItem<int> {
public:
    Ref<Text> label;
    void Setup(int value, bool) override {
        if (label)
            label->SetText(std::to_string(value));
    }
};
ENGINE_REGISTER_COMPONENT(BenchExpandableRow);

constexpr float kRow = 100;

// A portrait screen with a scroll view of 1000 × 1500 (15 rows of 100) in the middle, drawn
// every frame into a small off-screen picture so the UI's walk and draw calls count but the
// pixel fill does not.
struct ListScreen {
    ListScreen() {
        Content::SetRoot(CORVANE_CONTENT_DIR);
        RendererOptions options;
        options.width = 270;
        options.height = 480;
        options.drawEveryFrame = true;
        engine.AddSystem<Renderer>(options);
        ui = engine.AddSystem<UISystem>();
        UIRect* canvas = Rect("Canvas", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {1080, 1920});
        canvas->GetSceneObject()->AddComponent<UICanvas>();
        viewport = Rect("ScrollView", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {1000, 1500});
        viewport->GetSceneObject()->AddComponent<Image>();
        viewport->GetSceneObject()->AddComponent<Mask>();
        scroll = viewport->GetSceneObject()->AddComponent<ScrollView>();
        scroll->movement = ScrollView::Movement::Clamped;
        content = Rect("Content", viewport, {0, 1}, {1, 1}, {}, {0, 0});
        content->SetPivot({0.5f, 1});
        content->GetSceneObject()->AddComponent<VerticalLayout>()->fitContent = true;
        scroll->content = content;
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
    // An inactive template row under the canvas, with its label.
    template <class Row>
    Row* Template() {
        UIRect* row = Rect("RowTemplate", static_cast<UIRect*>(viewport->Parent()), {0.5f, 0.5f},
                           {0.5f, 0.5f}, {}, {1000, kRow});
        row->GetSceneObject()->AddComponent<Image>();
        row->GetSceneObject()->AddComponent<Button>();
        UIRect* caption = Rect("Label", row, {0, 0}, {1, 1}, {}, {-40, 0});
        auto* label = caption->GetSceneObject()->AddComponent<Text>();
        label->fontSize = 44;
        auto* component = row->GetSceneObject()->AddComponent<Row>();
        component->label = label;
        row->GetSceneObject()->SetActive(false);
        return component;
    }
    void Frame() { engine.Step(1 / 60.0f); }

    Engine engine;
    Scene& scene = engine.CreateScene("Bench");
    UISystem* ui = nullptr;
    UIRect* viewport = nullptr;
    UIRect* content = nullptr;
    ScrollView* scroll = nullptr;
};

std::vector<int> Numbers(int count) {
    std::vector<int> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] = i;
    return out;
}

struct RecyclableScreen : ListScreen {
    explicit RecyclableScreen(int count) {
        handler = std::make_unique<Pellmoor::RecyclableListHandler<int>>(Numbers(count), Template<BenchRow>(),
                                                                         content, scroll);
        handler->Setup();
        Frame();
    }
    std::unique_ptr<Pellmoor::RecyclableListHandler<int>> handler;
};

// Rows 20 to 80 of the list, and back: the same part of the list whatever its length.
float ScrollPosition(long step) {
    long phase = step % 120;
    return kRow * (20 + static_cast<float>(phase < 60 ? phase : 120 - phase));
}

// One row down (or up): the handler gives back the row that left and shows the one that came.
void BM_List_ScrollStep(benchmark::State& state) {
    RecyclableScreen screen(static_cast<int>(state.range(0)));
    long step = 0;
    for (auto _ : state) {
        // Moving the content is the scroll view's part (and the engine's); timed apart below.
        screen.content->SetAnchoredPosition({0, ScrollPosition(++step)});
        auto start = std::chrono::steady_clock::now();
        screen.handler->OnListScrolled({0, 0});
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["rows"] = static_cast<double>(screen.handler->Pool()->PoolObjects().size());
}
BENCHMARK(BM_List_ScrollStep)->Arg(100)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same step with the move of the content itself.
void BM_List_ScrollStepWithMove(benchmark::State& state) {
    RecyclableScreen screen(static_cast<int>(state.range(0)));
    long step = 0;
    for (auto _ : state) {
        screen.content->SetAnchoredPosition({0, ScrollPosition(++step)});
        screen.handler->OnListScrolled({0, 0});
    }
}
BENCHMARK(BM_List_ScrollStepWithMove)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A whole frame (updates, scroll view, handler, layout, drawing) while the list glides one
// row per frame.
void BM_List_FrameWhileScrolling(benchmark::State& state) {
    RecyclableScreen screen(static_cast<int>(state.range(0)));
    long step = 0;
    for (auto _ : state) {
        screen.content->SetAnchoredPosition({0, ScrollPosition(++step)});
        screen.Frame();
    }
}
BENCHMARK(BM_List_FrameWhileScrolling)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A whole frame of a list at rest.
void BM_List_FrameAtRest(benchmark::State& state) {
    RecyclableScreen screen(static_cast<int>(state.range(0)));
    screen.content->SetAnchoredPosition({0, 20 * kRow});
    screen.Frame();
    for (auto _ : state)
        screen.Frame();
}
BENCHMARK(BM_List_FrameAtRest)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A whole frame while a row expands or collapses (the window is fitted every frame); a new
// request is made as soon as the last one has ended.
void BM_ExpandableList_FrameWhileAnimating(benchmark::State& state) {
    ListScreen screen;
    auto handler = std::make_unique<Pellmoor::ExpandableListHandler<int>>(
        Numbers(static_cast<int>(state.range(0))), screen.Template<BenchExpandableRow>(), screen.content,
        screen.scroll, 0.25f);
    handler->Setup();
    screen.content->SetAnchoredPosition({0, 20 * kRow});
    screen.Frame();
    int next = 0;
    for (auto _ : state) {
        if (!handler->IsExpandingOrCollapsing()) {
            // Rows 25 to 31 in turn, each expanding collapses the one before.
            handler->ExpandListItem(25 + next, 300);
            next = (next + 1) % 7;
        }
        screen.Frame();
    }
}
BENCHMARK(BM_ExpandableList_FrameWhileAnimating)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
