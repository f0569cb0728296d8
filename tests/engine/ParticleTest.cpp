/*
 * Runs particle effects inside a real engine, in fixed steps of a sixtieth of a second, and checks
 * their counts, motion, lifetimes and drawn pixels. Each test gets a new engine and scene from the
 * fixture, adds an effect, sets its fields before the first step and then advances time. The
 * fixture also keeps a reference to the newest effect's object, which turns false once that object
 * is destroyed. The drawing test adds a renderer and a camera and reads the picture back.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/core/Engine.h"
#include "engine/render/ParticleSystem.h"
#include "engine/core/Random.h"
#include "engine/render/Renderer.h"

using namespace engine;

namespace {

constexpr float kFrame = 1 / 60.0f;

class ParticleTest : public ::testing::Test {
protected:
    // A fixed seed makes the random draws the same on every run.
    void SetUp() override { Random::InitState(42); }

    // Each call points object at the new effect, so a test with two effects must copy the
    // reference to the first before adding the second.
    ParticleSystem* AddEffect(Vec3 position = {0, 0, 0}) {
        SceneObject* o = scene.CreateObject("Effect");
        o->GetTransform()->SetPosition(position);
        object = o;
        return o->AddComponent<ParticleSystem>();
    }
    void Run(float seconds) {
        // Rounding keeps a quotient just under a whole number from losing a step: 0.45 s is 27
        // steps and 0.1 s is 6.
        for (int i = 0, n = int(std::lround(seconds / kFrame)); i < n; ++i)
            engine.Step(kFrame);
    }

    Engine engine;
    // Must follow engine, since members are initialised in order of declaration and this one calls
    // it.
    Scene& scene = engine.CreateScene("Particles");
    Ref<SceneObject> object;
};

TEST_F(ParticleTest, BurstsComeOutOnTimeAndOnlyOnce) {
    ParticleSystem* ps = AddEffect();
    ps->duration = 1;
    // Longer than the whole test, so no particle dies and the count is the sum of the bursts: 5
    // after 28 steps (0.47 s), 8 after 34 (0.57 s), 10 after 64 (1.07 s).
    ps->startLifetime = {5, 5};
    ps->bursts = {{0, 5}, {0.5f, 3}, {1, 2}};
    ps->destroyOnFinish = false;
    engine.Step(kFrame);
    EXPECT_EQ(ps->ParticleCount(), 5);
    Run(0.45f);
    EXPECT_EQ(ps->ParticleCount(), 5);
    Run(0.1f);
    EXPECT_EQ(ps->ParticleCount(), 8);
    Run(0.5f);  // the burst at the very end still comes out
    EXPECT_EQ(ps->ParticleCount(), 10);
    EXPECT_FALSE(ps->IsPlaying());
    Run(1);
    EXPECT_EQ(ps->ParticleCount(), 10);
    // Playing again starts the effect over.
    ps->Play();
    engine.Step(kFrame);
    EXPECT_EQ(ps->ParticleCount(), 15);
}

TEST_F(ParticleTest, MaxParticlesCapsEveryBurst) {
    ParticleSystem* ps = AddEffect();
    ps->bursts = {{0, 50}};
    ps->maxParticles = 20;
    engine.Step(kFrame);
    EXPECT_EQ(ps->ParticleCount(), 20);
}

TEST_F(ParticleTest, ParticlesDieAtTheirLifetimeAndTheFinishedEffectRemovesItsObject) {
    struct Case {
        bool destroyOnFinish;
        bool looping;
        bool objectRemains;
    };
    for (Case c : {Case{true, false, false}, Case{false, false, true}, Case{true, true, true}}) {
        SCOPED_TRACE(std::string("destroyOnFinish ") + (c.destroyOnFinish ? "on" : "off") + ", looping " +
                     (c.looping ? "on" : "off"));
        ParticleSystem* ps = AddEffect();
        // The effect may be destroyed during the run, which the plain pointer cannot show.
        Ref<ParticleSystem> ref(ps);
        ps->duration = 0.2f;
        ps->looping = c.looping;
        ps->destroyOnFinish = c.destroyOnFinish;
        ps->startLifetime = {0.5f, 0.5f};
        ps->bursts = {{0, 4}};
        engine.Step(kFrame);
        ASSERT_EQ(ps->ParticleCount(), 4);
        Run(0.45f);
        ASSERT_TRUE(ref);
        EXPECT_EQ(ps->ParticleCount(), c.looping ? 12 : 4);  // looping: a burst every 0.2 s
        // This brings the time to 34 steps, about 0.57 s, past the 0.5 s lifetime of the first
        // burst.
        Run(0.1f);
        EXPECT_EQ(bool(ref), c.objectRemains);
        EXPECT_EQ(bool(object), c.objectRemains);
        if (ref && !c.looping) {
            EXPECT_EQ(ref->ParticleCount(), 0);
            EXPECT_FALSE(ref->IsAlive());
        }
        if (ref && c.looping) {
            EXPECT_TRUE(ref->IsAlive());
        }
        if (object)
            engine.Destroy(object.Get());
        // Destroy is deferred, so a step carries it out before the next case adds its effect.
        engine.Step(kFrame);
    }
}

TEST_F(ParticleTest, AnEffectThatNeverPlayedStaysAndStopLetsParticlesPlayOut) {
    ParticleSystem* idle = AddEffect();
    idle->playOnStart = false;
    Ref<SceneObject> idleObject = object;
    ParticleSystem* ps = AddEffect();
    ps->looping = true;
    ps->rateOverTime = 60;
    // Leaves the rate as the only source of particles for the count below.
    ps->bursts.clear();
    ps->startLifetime = {0.5f, 0.5f};
    Run(1);
    EXPECT_TRUE(idleObject);
    EXPECT_FALSE(idle->IsAlive());
    EXPECT_NEAR(ps->ParticleCount(), 30, 2);  // a steady 60 a second living half a second
    ps->Stop();
    Run(0.1f);
    EXPECT_GT(ps->ParticleCount(), 0);
    // 0.6 s after Stop even the youngest particle has outlived its 0.5 s.
    Run(0.5f);
    EXPECT_FALSE(object);  // a stopped loop is finished too once its particles are gone
}

TEST_F(ParticleTest, ParticlesLeaveInTheConeAndFallWithGravity) {
    ParticleSystem* ps = AddEffect({1, 2, 0});
    ps->GetTransform()->SetLocalEulerAngles({0, 0, 90});  // turns the cone: 0° + 90° = up
    ps->direction = 0;
    // The full width of the cone, so the angles run from 90 - 20 = 70 to 90 + 20 = 110 degrees.
    ps->spread = 40;
    ps->startSpeed = {2, 4};
    // Long enough that none die, so index i is still the same particle when the velocities are
    // compared.
    ps->startLifetime = {10, 10};
    ps->gravityModifier = 1;
    ps->bursts = {{0, 200}};
    engine.Step(kFrame);
    ASSERT_EQ(ps->ParticleCount(), 200);
    float minAngle = 1000, maxAngle = -1000;
    for (const auto& p : ps->Particles()) {
        // Exact equality: a particle has not yet moved at the end of the step that emits it.
        EXPECT_EQ(p.position, (Vec2{1, 2}));
        float speed = p.velocity.Length();
        EXPECT_GE(speed, 2 - 1e-4f);
        EXPECT_LE(speed, 4 + 1e-4f);
        float angle = std::atan2(p.velocity.y, p.velocity.x) * kRadToDeg;
        minAngle = std::min(minAngle, angle);
        maxAngle = std::max(maxAngle, angle);
    }
    EXPECT_GE(minAngle, 70 - 1e-3f);
    EXPECT_LE(maxAngle, 110 + 1e-3f);
    EXPECT_LT(minAngle, 75);  // the draws fill the cone
    EXPECT_GT(maxAngle, 105);
    std::vector<Vec2> before;
    for (const auto& p : ps->Particles())
        before.push_back(p.velocity);
    Run(0.5f);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(ps->Particles()[i].velocity.x, before[i].x, 1e-4f);
        EXPECT_NEAR(ps->Particles()[i].velocity.y, before[i].y - 9.81f * 0.5f, 1e-3f);
    }
}

TEST_F(ParticleTest, TheSameSeedGivesTheSameEffect) {
    auto positions = [&](std::uint64_t seed) {
        Random::InitState(seed);
        ParticleSystem* ps = AddEffect();
        ps->shape = ParticleSystem::Shape::Circle;
        ps->radius = 0.5f;
        ps->startSpeed = {1, 3};
        ps->startLifetime = {1, 2};
        ps->bursts = {{0, 20}};
        Run(0.5f);
        std::vector<Vec2> out;
        for (const auto& p : ps->Particles())
            out.push_back(p.position);
        // The old effect goes before the next run, so each run has only its own effect in the
        // scene.
        engine.Destroy(object.Get());
        engine.Step(kFrame);
        return out;
    };
    auto a = positions(3), b = positions(3), c = positions(4);
    EXPECT_EQ(a.size(), 20u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(ParticleTest, ColourAndSizeFollowTheirCurvesWhenDrawn) {
    RendererOptions options;
    options.width = 270;
    options.height = 480;
    Renderer* renderer = engine.AddSystem<Renderer>(options);
    SceneObject* cameraObject = scene.CreateObject("Camera");
    cameraObject->AddComponent<Camera>()->backgroundColor = {0, 0, 0, 1};
    ParticleSystem* ps = AddEffect();
    ps->startSpeed = {0, 0};
    ps->startLifetime = {1, 1};
    ps->startSize = {2, 2};
    ps->bursts = {{0, 1}};
    ps->colorOverLifetime = {{0, {1, 1, 1, 1}}, {1, {1, 0, 0, 1}}};
    ps->sizeOverLifetime = AnimationCurve::Linear(0, 1, 1, 0.5f);
    engine.Step(kFrame);
    Run(0.5f);
    renderer->DrawFrame();
    SDL_Surface* picture = renderer->ReadPixels();
    auto at = [&](Vec2 world) {
        Vec3 s = Camera::Main()->WorldToScreenPoint(world);
        // World-to-screen y counts up from the bottom while surface rows count down from the top,
        // hence 479 - y for a height of 480. The pitch is in bytes, so a quarter of it is the row
        // length in 32-bit pixels.
        Uint32 v =
            static_cast<const Uint32*>(picture->pixels)[(479 - int(s.y)) * (picture->pitch / 4) + int(s.x)];
        Uint8 r, g, b;
        SDL_GetRGB(v, picture->format, &r, &g, &b);
        return std::array<int, 3>{r, g, b};
    };
    // Half way: half red, three quarters of the start size (1.5 units wide).
    auto centre = at({0, 0});
    EXPECT_EQ(centre[0], 255);
    EXPECT_NEAR(centre[1], 128, 4);
    EXPECT_NEAR(centre[2], 128, 4);
    // The half width is 0.75, so 0.65 lies inside the square and 0.85 on the black background.
    EXPECT_EQ(at({0.65f, 0})[0], 255);
    EXPECT_EQ(at({0.85f, 0})[0], 0);
    // The caller owns the surface, and the at lambda reads from it, so it is freed after the last
    // sample.
    SDL_FreeSurface(picture);
}

}  // namespace
