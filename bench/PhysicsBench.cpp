#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/physics/Collider2D.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"

using namespace engine;

namespace {

constexpr float kDt = 1 / 60.0f;
constexpr float kTargetRadius = 1.2f;

// A thrown knife as the game has it: on its first contact it turns kinematic and sticks.
class Sticking : public Component {
public:
    Transform* target = nullptr;
    bool stuck = false;
    void OnCollisionEnter2D(const Collision2D&) override {
        if (stuck)
            return;
        stuck = true;
        auto* rb = GetComponent<Rigidbody2D>();
        rb->SetBodyType(BodyType2D::Kinematic);
        rb->SetVelocity({0, 0});
        GetTransform()->SetParent(target);
    }
};

// A busy moment of play: the target turning with `stuck` knives in it (40: 60 bodies in all) and
// 4 apples on the rest of its rim, 5 more knives thrown at it (they stick, and are thrown again
// every half second) and 10 pieces falling away, half of them still with a shape.
class Stage {
    Engine engine;  // first: everything below lives in it

public:
    explicit Stage(int stuck) : physics(engine.AddSystem<Physics2D>()), scene(engine.CreateScene("Bench")) {
        target = scene.CreateObject("Target");
        target->GetTransform()->SetLocalPosition({0, 2, 0});
        target->AddComponent<CircleCollider2D>()->SetRadius(kTargetRadius);

        for (int i = 0; i < stuck; ++i)
            Knife(Rim(i * 7.5f, 0.12f, 90), BodyType2D::Kinematic);
        for (int i = 0; i < 4; ++i) {
            SceneObject* apple = Rim(310.0f + i * 15.0f, 0.28f, -90);
            apple->AddComponent<Rigidbody2D>()->SetBodyType(BodyType2D::Kinematic);
            auto* shape = apple->AddComponent<CircleCollider2D>();
            shape->SetRadius(0.3f);
            shape->SetTrigger(true);
        }
        for (int i = 0; i < 5; ++i) {
            SceneObject* knife = scene.CreateObject("Flying");
            flying.push_back(Knife(knife, BodyType2D::Dynamic));
            knife->AddComponent<Sticking>()->target = target->GetTransform();
        }
        for (int i = 0; i < 10; ++i) {
            SceneObject* piece = scene.CreateObject("Piece");
            auto* rb = piece->AddComponent<Rigidbody2D>();
            rb->SetGravityScale(2.5f);
            piece->AddComponent<CircleCollider2D>()->SetRadius(0.2f);
            // Released knives and apples fall with their shapes switched off.
            if (i % 2)
                piece->GetComponent<CircleCollider2D>()->SetEnabled(false);
            falling.push_back(rb);
        }
        Reset();
    }

    // One fixed step, with the target turned as its rotation tween would (and scaled to `scale`).
    void Step(float scale = 1) {
        angle += 3;
        target->GetTransform()->SetLocalEulerAngles({0, 0, angle});
        target->GetTransform()->SetLocalScale({scale, scale, 1});
        physics->FixedStep(kDt);
        if (++steps % 30 == 0)
            Reset();
    }

    Physics2D* physics;

private:
    SceneObject* Rim(float degrees, float space, float offset) {
        SceneObject* o = scene.CreateObject("OnRim");
        o->GetTransform()->SetParent(target->GetTransform(), false);
        float r = kTargetRadius + space, a = degrees * kDegToRad;
        o->GetTransform()->SetLocalPosition({r * std::cos(a), -r * std::sin(a), 0});
        o->GetTransform()->SetLocalEulerAngles({0, 0, offset - degrees});
        o->GetTransform()->SetLocalScale({0.65f, 0.65f, 1});
        return o;
    }

    Rigidbody2D* Knife(SceneObject* o, BodyType2D type) {
        auto* rb = o->AddComponent<Rigidbody2D>();
        rb->SetBodyType(type);
        rb->SetGravityScale(0);
        rb->SetBullet(true);
        rb->SetFreezeRotation(true);
        auto* blade = o->AddComponent<BoxCollider2D>();
        blade->SetSize({0.2f, 1.1f});
        blade->SetOffset({0, 0.25f});
        auto* handle = o->AddComponent<BoxCollider2D>();
        handle->SetSize({0.25f, 0.5f});
        handle->SetOffset({0, -0.55f});
        return rb;
    }

    // Knives back below the target and thrown; pieces back at the top.
    void Reset() {
        for (std::size_t i = 0; i < flying.size(); ++i) {
            auto* knife = flying[i]->GetComponent<Sticking>();
            if (knife->stuck) {
                knife->stuck = false;
                knife->GetTransform()->SetParent(nullptr);
                knife->GetTransform()->SetLocalEulerAngles({0, 0, 0});
                flying[i]->SetBodyType(BodyType2D::Dynamic);
            }
            flying[i]->GetTransform()->SetPosition({-1.0f + 0.5f * i, -4.0f - 0.3f * i, 0});
            flying[i]->SetVelocity({0, 40});
        }
        for (std::size_t i = 0; i < falling.size(); ++i) {
            float side = i % 2 ? 1.0f : -1.0f;
            falling[i]->GetTransform()->SetPosition({side * (3.0f + 0.2f * i), 2, 0});
            falling[i]->SetVelocity({side * (1.0f + 0.3f * i), 6});
            falling[i]->SetAngularVelocity(500);
        }
    }

    Scene& scene;
    SceneObject* target = nullptr;
    std::vector<Rigidbody2D*> flying;
    std::vector<Rigidbody2D*> falling;
    float angle = 0;
    long steps = 0;
};

void BM_Physics2D_StepOfBusyStage(benchmark::State& state) {
    Stage stage(static_cast<int>(state.range(0)));
    state.counters["bodies"] = stage.physics->BodyCount();
    for (auto _ : state)
        stage.Step();
}
// 40 stuck knives is the goal's case (under 50 us); 10 is a usual stage.
BENCHMARK(BM_Physics2D_StepOfBusyStage)->Arg(40)->Arg(10)->Unit(benchmark::kMicrosecond);

// The same stage while the target shrinks away and pops up again (a second each way), so that
// every shape on it is rebuilt each step.
void BM_Physics2D_StepOfShrinkingStage(benchmark::State& state) {
    Stage stage(static_cast<int>(state.range(0)));
    long step = 0;
    for (auto _ : state) {
        float t = static_cast<float>(step++ % 120) / 60.0f;
        stage.Step(t < 1 ? 1 - 0.8f * t : 0.2f + 0.8f * (t - 1));
    }
}
BENCHMARK(BM_Physics2D_StepOfShrinkingStage)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace
