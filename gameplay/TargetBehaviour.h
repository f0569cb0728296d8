#pragma once

#include <string>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/tween/Tween.h"
#include "gameplay/LevelRecords.h"

namespace engine {
class SpriteRenderer;
class Transform;
}  // namespace engine

namespace Corvane {

class KnifeBehavior;

// The round target in the middle of the screen, a trunk or a boss. The game controller makes
// one per stage and sets it up with the stage's records; it then turns through the level's
// rotation program for as long as it lives, carries the apples and obstacle knives of its
// layout, takes the knives thrown into it, and when the last knife of the stage has stuck it
// breaks apart and reports the stage as cleared.
//
// Rim angles are in degrees: 0 right of the centre, 90 straight below it (where thrown knives
// arrive), 180 left, 270 above; they grow clockwise on screen. Obstacles sit outside the radius
// of the target's circle collider.
class TargetBehaviour : public engine::Component {
public:
    // Played where a knife sticks.
    engine::AssetRef<engine::Template> hitSplashParticle;
    // Played at the target spawn point when a knife sticks and knives remain.
    engine::AssetRef<engine::Template> hitLightParticle;

    // Knives of the stage.
    int TotalKnife() const { return totalKnife; }
    // Thrown knives stuck in this target, in the order they stuck (obstacle knives are not).
    const std::vector<engine::Ref<KnifeBehavior>>& HittedKnife() const { return hittedKnife; }
    int CurrentRotationIndex() const { return currentRotationIndex; }
    const std::string& SoundIdHitted() const { return soundIdHitted; }
    const std::string& SoundIdHittedLast() const { return soundIdHittedLast; }
    const std::vector<Rotation>& Rotations() const { return rotations; }
    const Obstacle& GetObstacle() const { return obstacle; }
    const engine::AssetRef<engine::Template>& BreakParticle() const { return breakParticle; }
    engine::SpriteRenderer* GetSpriteRenderer() const;

    // Called once by the game controller right after the copy is made.
    void Setup(const Target& target, const Obstacle& obstacle, const Level& level);
    // Starts the next step of the rotation program; each step chains the next when it ends.
    void ApplyRotation();
    // Freeze and continue every tween of the target (the step in progress, a jolt).
    void PauseRotation();
    void ResumeRotation();
    void SpawnApple();
    void SpawnKnife();
    // Puts `obj` on the rim of `circle` (its circle collider's radius) at `angle`,
    // `spaceBetweenCircleAndObject` outside it, turned by `objAngelOffset` from facing the centre.
    void SetObstaclePosition(engine::Transform* circle, engine::Transform* obj, float angle,
                             float spaceBetweenCircleAndObject, float objAngelOffset);
    // A thrown knife has just stuck in this target.
    void OnKnifeStrike(KnifeBehavior* k);
    // Plays a copy of the effect at the world position; the copy removes itself when done.
    static void PlayParticle(engine::Vec3 pos, const engine::AssetRef<engine::Template>& _particle);
    // The break-up: effect, pieces released, then the stage reported as cleared.
    engine::Routine ReleaseAllKnife();
    // Removes the target and the knives thrown into it.
    void DestroyMeAndAllKnives();

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Awake() override;

private:
    int totalKnife = 0;
    // Copies of the stage's records, read only: the target never outlives what it shows.
    std::vector<Rotation> rotations;
    Obstacle obstacle;
    std::string soundIdHitted;
    std::string soundIdHittedLast;
    std::vector<engine::Ref<KnifeBehavior>> hittedKnife;
    int currentRotationIndex = 0;
    engine::AssetRef<engine::Template> breakParticle;
    engine::Ref<engine::SpriteRenderer> spriteRenderer;
    engine::Tween jolt;
};

}  // namespace Corvane
