// Costs of the engine core: the update pass, Instantiate and routine resumption.
#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"
#include "engine/core/Registry.h"

using namespace engine;

namespace {

class Spinner : public Component {
public:
    float angle = 0;
    float speed = 90;
    Ref<SceneObject> target;
    void VisitFields(FieldVisitor& v) override {
        v.Field("speed", speed);
        v.Field("target", target);
    }

protected:
    void Update() override { angle += speed * (1 / 60.0f); }
};
ENGINE_REGISTER_COMPONENT(Spinner);

class Ticker : public Component {
public:
    long long ticks = 0;
    // Runs without end, one pass a frame: the routine suspends at NextFrame and a later step
    // resumes it, so a step costs one resumption per routine.
    Routine Loop() {
        for (;;) {
            ++ticks;
            co_await NextFrame();
        }
    }
};

void BM_Engine_UpdatePass1000(benchmark::State& state) {
    Engine engine;
    Scene& scene = engine.CreateScene("Bench");
    for (int i = 0; i < 1000; ++i) scene.CreateObject("O")->AddComponent<Spinner>();
    // One untimed step first, so that work done only in the objects' first frame stays out of the
    // figures.
    engine.Step(1 / 60.0f);
    for (auto _ : state) engine.Step(1 / 60.0f);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Engine_UpdatePass1000);

void BM_Engine_Instantiate30Objects60Components(benchmark::State& state) {
    Engine engine;
    Scene& scene = engine.CreateScene("Bench");
    SceneObject* root = scene.CreateObject("Root");
    root->SetActive(false);  // the original stays out of the update pass
    std::vector<SceneObject*> objects{root};
    for (int i = 1; i < 30; ++i) {
        SceneObject* o = scene.CreateObject("Child" + std::to_string(i));
        // Builds a tree with up to three children each: 1 and 2 hang on object 0, 3 to 5 on 1, and
        // 29 on 9. As i / 3 is less than i, the parent already exists.
        o->GetTransform()->SetParent(objects[static_cast<std::size_t>(i / 3)]->GetTransform(), false);
        objects.push_back(o);
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The targets form a ring, object 29 pointing back to 0, so each reference stays inside
        // the copied tree. With the second Spinner, the 30 objects carry 60 components.
        objects[i]->AddComponent<Spinner>()->target = objects[(i + 1) % objects.size()];
        objects[i]->AddComponent<Spinner>();
    }
    std::vector<SceneObject*> copies;
    for (auto _ : state) {
        copies.push_back(engine.Instantiate(*root));
        // Copies are cleared by the hundred with the timer stopped, so the scene stays bounded and
        // neither Destroy nor the step after it is measured.
        if (copies.size() == 100) {
            state.PauseTiming();
            for (SceneObject* c : copies) engine.Destroy(c);
            engine.Step(1 / 60.0f);
            copies.clear();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_Engine_Instantiate30Objects60Components);

void BM_Engine_Resume10000Routines(benchmark::State& state) {
    Engine engine;
    Scene& scene = engine.CreateScene("Bench");
    for (int i = 0; i < 100; ++i) {
        auto* t = scene.CreateObject("T")->AddComponent<Ticker>();
        // 100 routines on each of 100 objects make the 10000 items counted per iteration.
        for (int k = 0; k < 100; ++k) t->StartRoutine(t->Loop());
    }
    engine.Step(1 / 60.0f);
    for (auto _ : state) engine.Step(1 / 60.0f);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Engine_Resume10000Routines);

}  // namespace
