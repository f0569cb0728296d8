/*
 * Simulates and draws a particle effect on the CPU. Each update ages and moves the live particles,
 * drops the expired ones, then emits new ones by rate and by burst while the effect is playing.
 * Stopping ends only the emission, so an effect counts as alive until its last particle is gone,
 * and only then may it destroy its object. Drawing changes no particle: it derives size and colour
 * from age and hands all of them to the renderer in one call.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/core/Transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(ParticleSystem);

namespace {
constexpr float kGravity = 9.81f;

// A range with equal ends takes no random number, so making a fixed value a range shifts the
// sequence for everything drawn after it. Ends given in reverse order are swapped.
float RandomIn(Vec2 range) {
    return range.x == range.y ? range.x
                              : Random::Range(std::min(range.x, range.y), std::max(range.x, range.y));
}
}  // namespace

void ParticleSystem::Burst::VisitFields(FieldVisitor& v) {
    v.Field("time", time, Range(0, 100000));
    v.Field("count", count, Range(0, 100000));
}

void ParticleSystem::ColorKey::VisitFields(FieldVisitor& v) {
    v.Field("time", time, Range(0, 1));
    v.Field("color", color);
}

void ParticleSystem::VisitFields(FieldVisitor& v) {
    v.Field("duration", duration, Range(0.001, 100000));
    v.Field("looping", looping);
    v.Field("playOnStart", playOnStart);
    v.Field("destroyOnFinish", destroyOnFinish);
    v.Field("bursts", bursts);
    v.Field("rateOverTime", rateOverTime, Range(0, 100000));
    v.Field("maxParticles", maxParticles, Range(0, 1000000));
    v.Field("shape", shape, {"Cone", "Circle"});
    v.Field("direction", direction);
    v.Field("spread", spread, Range(0, 360));
    v.Field("radius", radius, Range(0, 100000));
    v.Field("startLifetime", startLifetime);
    v.Field("startSpeed", startSpeed);
    v.Field("startSize", startSize);
    v.Field("startRotation", startRotation);
    v.Field("angularVelocity", angularVelocity);
    v.Field("startColor", startColor);
    v.Field("gravityModifier", gravityModifier);
    v.Field("drag", drag, Range(0, 1000));
    v.Field("sizeOverLifetime", sizeOverLifetime);
    v.Field("colorOverLifetime", colorOverLifetime);
    v.Field("sprite", sprite);
    v.Field("sortingOrder", sortingOrder);
    v.Field("worldSpace", worldSpace);
}

void ParticleSystem::Start() {
    if (playOnStart && !played)
        Play();
}

// Does nothing while already playing. After a stop or a natural end it starts again from time 0,
// and particles still alive from the previous run stay. Setting played here also keeps Start from
// playing an effect that was started by hand.
void ParticleSystem::Play() {
    if (playing)
        return;
    playing = true;
    played = true;
    finished = false;
    time = 0;
    rateCarry = 0;
    burstFired.assign(bursts.size(), false);
}

void ParticleSystem::Stop() {
    playing = false;
}

void ParticleSystem::Clear() {
    particles.clear();
}

void ParticleSystem::Update() {
    Simulate(Time().deltaTime);
    // A loop never finishes on its own, only once stopped and empty.
    if (played && !IsAlive() && destroyOnFinish && !finished) {
        finished = true;
        if (SceneObject* object = GetSceneObject())
            Engine::Current().Destroy(object);
    }
}

void ParticleSystem::Simulate(float dt) {
    if (dt < 0)
        dt = 0;
    // Live particles move first; the ones born this step start at the emitter.
    float keep = drag > 0 ? std::max(0.0f, 1 - drag * dt) : 1;
    Vec2 fall{0, -kGravity * gravityModifier * dt};
    for (Particle& p : particles) {
        p.age += dt;
        p.velocity = (p.velocity + fall) * keep;
        p.position += p.velocity * dt;
        p.rotation += p.angularVelocity * dt;
    }
    // Kept in birth order, so overlapping particles do not swap places as others die.
    std::erase_if(particles, [](const Particle& p) { return p.age >= p.lifetime; });

    if (!playing)
        return;
    time += dt;
    // The burst list is public and may change size during play; the flags are then rebuilt, so
    // bursts already due in this cycle fire again.
    if (burstFired.size() != bursts.size())
        burstFired.assign(bursts.size(), false);
    // Fires each burst once per cycle, as soon as the clock reaches its time. A burst at time 0
    // goes off in the first step, and one set later than duration never does.
    auto fireDue = [&](float until) {
        for (std::size_t i = 0; i < bursts.size(); ++i) {
            if (!burstFired[i] && bursts[i].time <= until) {
                burstFired[i] = true;
                Emit(bursts[i].count);
            }
        }
    };
    if (rateOverTime > 0) {
        // The fraction left over is carried to the next step. At 30 per second and 1/60 s steps,
        // each step adds 0.5, so a particle appears every second step.
        rateCarry += rateOverTime * dt;
        int n = static_cast<int>(rateCarry);
        rateCarry -= n;
        Emit(n);
    }
    if (time < duration) {
        fireDue(time);
        return;
    }
    // Bursts between the last step and the end of the cycle must go off before the flags are reset
    // or playing ends.
    fireDue(duration);
    if (!looping) {
        playing = false;
        return;
    }
    // Next cycle: bursts fire again, counted from its start.
    time = std::fmod(time - duration, duration);
    burstFired.assign(bursts.size(), false);
    fireDue(time);
}

void ParticleSystem::Emit(int count) {
    Transform* t = GetTransform();
    // In local space particles are born around the origin, unturned and unscaled; DrawWorld
    // applies the object's transform to them instead.
    Vec2 origin = worldSpace && t ? t->Position().XY() : Vec2{0, 0};
    float turn = worldSpace && t ? t->Rotation() : 0;
    float scale = worldSpace && t ? std::abs(t->LossyScale().x) : 1;
    // Once maxParticles are alive the rest of the request is dropped, not queued.
    for (int i = 0; i < count && static_cast<int>(particles.size()) < maxParticles; ++i) {
        Particle p;
        float angle = 0, out = 0;
        if (shape == Shape::Circle) {
            angle = Random::Range(0.0f, 360.0f);
            out = radius;
        } else {
            angle = direction + Random::Range(-spread * 0.5f, spread * 0.5f);
            out = radius > 0 ? Random::Range(0.0f, radius) : 0;
        }
        angle = (angle + turn) * kDegToRad;
        Vec2 way{std::cos(angle), std::sin(angle)};
        p.position = origin + way * (out * scale);
        p.velocity = way * RandomIn(startSpeed);
        // Kept above zero because DrawWorld divides age by lifetime.
        p.lifetime = std::max(RandomIn(startLifetime), 1e-4f);
        p.size = RandomIn(startSize) * scale;
        p.rotation = RandomIn(startRotation);
        p.angularVelocity = RandomIn(angularVelocity);
        p.color = startColor;
        particles.push_back(p);
    }
}

// Holds the first and last colours outside the keys and blends between neighbours, which relies on
// keys in ascending time. With keys at 0.2 and 0.6, a life of 0.3 blends a quarter of the way.
Color ParticleSystem::ColorAt(float life) const {
    const auto& keys = colorOverLifetime;
    if (keys.empty())
        return Color::White();
    if (life <= keys.front().time)
        return keys.front().color;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (life <= keys[i].time) {
            float span = keys[i].time - keys[i - 1].time;
            float t = span > 0 ? (life - keys[i - 1].time) / span : 1;
            return Lerp(keys[i - 1].color, keys[i].color, t);
        }
    }
    return keys.back().color;
}

float ParticleSystem::SizeAt(float life) const {
    return sizeOverLifetime.Empty() ? 1.0f : std::max(0.0f, sizeOverLifetime.Evaluate(life));
}

float ParticleSystem::LargestSize() const {
    float curve = 1;
    if (!sizeOverLifetime.Empty()) {
        // The curve can rise above its keys between them, so its peak is estimated from 17 even
        // samples as well as from the key values.
        curve = 0;
        for (int i = 0; i <= 16; ++i)
            curve = std::max(curve, SizeAt(i / 16.0f));
        for (const auto& k : sizeOverLifetime.Keys())
            curve = std::max(curve, k.value);
    }
    // From the authored range, not the live particles, so the raster stays put as they die.
    float scale = worldSpace ? std::abs(GetTransform()->LossyScale().x) : 1;
    return std::max(startSize.x, startSize.y) * scale * curve;
}

void ParticleSystem::DrawWorld(Renderer& renderer, const Camera& camera) {
    if (particles.empty())
        return;
    const Sprite* s = sprite.Get();
    if (!sprite.Name().empty() && !s)
        return;  // a named sprite that failed draws nothing
    float aspect = s ? s->PixelSize().y / s->PixelSize().x : 1;
    float ppu = camera.PixelsPerUnit();
    Affine2D toScreen = renderer.WorldToScreen();
    float turn = 0;
    if (!worldSpace) {
        const Affine2D& local = GetTransform()->LocalToWorld();
        toScreen = toScreen * local;
        turn = local.RotationDegrees();
        // Local sizes were stored without the object's scale, so it enters here once; for world
        // space, Emit has already applied it.
        ppu *= std::abs(local.Scale().x);
    }
    quads.clear();
    for (const Particle& p : particles) {
        float life = p.age / p.lifetime;
        float width = p.size * SizeAt(life) * ppu;
        if (width <= 0)
            continue;
        Color c = p.color * ColorAt(life);
        if (c.a <= 0)
            continue;
        // The renderer takes half extents around the centre, hence the 0.5.
        quads.push_back(
            {toScreen.Apply(p.position), {width * 0.5f, width * aspect * 0.5f}, p.rotation + turn, c});
    }
    // One raster for the whole effect, at the largest a particle gets.
    float largest = LargestSize() * ppu;
    renderer.DrawQuads(s, {largest, largest * aspect}, quads);
}

}  // namespace engine
