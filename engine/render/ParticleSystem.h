#pragma once

#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/render/RenderComponent.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Sprite.h"

namespace engine {

// A burst effect: wood chips, sparks, juice drops, a glow. Emits particles in bursts (and
// optionally at a steady rate), moves them under gravity and draws them as one batch in the
// world pass at its sorting order. Ranges are [min, max] and drawn with engine::Random, so a
// seeded run repeats exactly. An effect that has played out (a non-looping one at its end, a
// loop once stopped) removes its own object when `destroyOnFinish` is set: the default, since
// the code that plays effect copies never destroys them.
class ParticleSystem : public RenderComponent {
public:
    struct Burst {
        float time = 0;  // seconds into the effect
        int count = 10;
        void VisitFields(FieldVisitor& v);
    };
    struct ColorKey {
        float time = 0;  // 0..1 of a particle's life
        Color color = Color::White();
        void VisitFields(FieldVisitor& v);
    };
    enum class Shape { Cone, Circle };

    // Emission.
    float duration = 1;  // seconds
    bool looping = false;
    bool playOnStart = true;
    bool destroyOnFinish = true;
    std::vector<Burst> bursts{Burst{}};
    float rateOverTime = 0;  // particles per second on top of the bursts
    int maxParticles = 500;
    // Shape: a cone around `direction` (degrees from +x, counter-clockwise, turned with the
    // object) `spread` degrees wide, starting up to `radius` out along the way; or a circle,
    // outwards in every direction from its rim.
    Shape shape = Shape::Cone;
    float direction = 90;
    float spread = 30;
    float radius = 0;
    // Each particle at birth.
    Vec2 startLifetime{1, 1};    // seconds
    Vec2 startSpeed{5, 5};       // world units per second
    Vec2 startSize{0.2f, 0.2f};  // width in world units; the height follows the sprite
    Vec2 startRotation{0, 0};    // degrees
    Vec2 angularVelocity{0, 0};  // degrees per second
    Color startColor = Color::White();
    // Over its life.
    float gravityModifier = 0;                // times 9.81 units per second², downwards
    float drag = 0;                           // share of the speed lost per second
    AnimationCurve sizeOverLifetime;          // × start size, by life 0..1; empty = 1
    std::vector<ColorKey> colorOverLifetime;  // × start colour; empty = white
    // Drawing.
    AssetRef<Sprite> sprite;  // none: plain squares
    // World space leaves particles behind when the object moves; local space carries them.
    bool worldSpace = true;

    void VisitFields(FieldVisitor& v) override;

    void Play();
    // Stops emitting; live particles play out.
    void Stop();
    // Removes every live particle.
    void Clear();
    bool IsPlaying() const { return playing; }
    // Emitting, or particles still alive.
    bool IsAlive() const { return playing || !particles.empty(); }
    int ParticleCount() const { return static_cast<int>(particles.size()); }
    // Emits `count` particles now, as a burst would.
    void Emit(int count);
    // Advances the effect by dt seconds (Update does this every frame).
    void Simulate(float dt);

    struct Particle {
        Vec2 position;  // world or local, as `worldSpace` says
        Vec2 velocity;
        float rotation = 0;
        float angularVelocity = 0;
        float size = 0;
        float age = 0;
        float lifetime = 1;
        Color color;
    };
    const std::vector<Particle>& Particles() const { return particles; }

    void DrawWorld(Renderer& renderer, const Camera& camera) override;

protected:
    void Start() override;
    void Update() override;

private:
    Color ColorAt(float life) const;
    float SizeAt(float life) const;
    float LargestSize() const;

    std::vector<Particle> particles;
    std::vector<bool> burstFired;
    std::vector<QuadInstance> quads;
    float time = 0;
    float rateCarry = 0;
    bool playing = false;
    bool played = false;
    bool finished = false;
};

}  // namespace engine
