/*
 * Runs one target from setup to break-up. Setup copies the stage's records, starts the rotation
 * chain and places the obstacles. Each call of OnKnifeStrike then adds a thrown knife to
 * hittedKnife, and the size of that list against totalKnife decides between a light hit and the
 * break-up routine. The routine stops the tweens, releases the child knives and apples, and
 * reports to the game manager after a delay. Setup has to come before any strike, since totalKnife
 * starts at 0 and the first strike would count as the last.
 */
#include "gameplay/TargetBehaviour.h"

#include <cmath>

#include "engine/physics/Collider2D.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/ParticleSystem.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/core/Transform.h"
#include "framework/SoundManager.h"
#include "gameplay/Apple.h"
#include "gameplay/GameController.h"
#include "gameplay/GameManager.h"
#include "gameplay/KnifeBehavior.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(TargetBehaviour);

namespace {

void PlaySound(const std::string& id) {
    if (auto* sound = Pellmoor::SoundManager::Instance())
        sound->Play(id);
}

// An obstacle copy placed as one made with no parent and then put under the target keeping its
// world placement. It is made in the target's own scene: a scene owns what it holds, and the
// target may live in another than the one being played (the play field survives scene loads).
engine::SceneObject* MakeObstacle(const engine::AssetRef<engine::Template>& tpl, engine::Transform* target,
                                  const char* what) {
    // Callers stop at the first null, so a missing template is logged once per layout and not once
    // per angle.
    if (!tpl || !tpl->Root()) {
        engine::Log::Error(std::string("TargetBehaviour: the game manager has no ") + what +
                           " template; the layout's " + what + "s are left out");
        return nullptr;
    }
    const engine::Transform* proto = tpl->Root()->GetTransform();
    return engine::Engine::Current().Instantiate(*tpl, proto->LocalPosition(), proto->LocalEulerAngles(),
                                                 target);
}

}  // namespace

void TargetBehaviour::VisitFields(engine::FieldVisitor& v) {
    v.Field("hitSplashParticle", hitSplashParticle);
    v.Field("hitLightParticle", hitLightParticle);
}

engine::SpriteRenderer* TargetBehaviour::GetSpriteRenderer() const {
    return spriteRenderer.Get();
}

void TargetBehaviour::Awake() {
    // Cached for Setup and the break-up, which both check it, so a target with no renderer still
    // works.
    spriteRenderer = GetComponent<engine::SpriteRenderer>();
    hittedKnife.clear();
}

void TargetBehaviour::Setup(const Target& target, const Obstacle& layout, const Level& level) {
    // Empty ids are replaced here, so OnKnifeStrike can play either sound without checking.
    soundIdHitted = target.HittedSoundId();
    soundIdHittedLast = target.BreakSoundId();
    if (soundIdHitted.empty())
        soundIdHitted = "trunk_hitted";
    if (soundIdHittedLast.empty())
        soundIdHittedLast = "trunk_hitted_last";

    totalKnife = level.TotalKnife();
    // A target record without a picture keeps the template's own rather than vanishing.
    if (spriteRenderer && target.Image())
        spriteRenderer->sprite = target.Image();

    breakParticle = target.BreakPS();
    rotations = level.Rotations();
    obstacle = layout;

    if (!rotations.empty())
        ApplyRotation();
    // One draw decides for the whole layout: with a possibility of 0.3, a draw of 0.12 places
    // every apple and 0.5 places none.
    if (engine::Random::Value() < obstacle.ApplePossibility())
        SpawnApple();
    SpawnKnife();
    // The count starts from zero after the obstacles are placed, so only thrown knives bring the
    // target closer to breaking.
    hittedKnife.clear();
}

void TargetBehaviour::ApplyRotation() {
    if (rotations.empty())
        return;
    // The index advances before it is used and wraps at the end: from its initial 0, a three-step
    // program runs 1, 2, 0, 1, while a single step repeats itself.
    currentRotationIndex = (currentRotationIndex + 1) % static_cast<int>(rotations.size());
    // Brings the start angle into 0 to 360, so it does not grow as the loop repeats: 370 becomes
    // 10 and -90 becomes 270. The end angle is not wrapped; 270 with a step of 180 aims at 450.
    float current = std::fmod(GetTransform()->LocalEulerAngles().z, 360.0f);
    if (current < 0)
        current += 360.0f;
    const Rotation& step = rotations[static_cast<std::size_t>(currentRotationIndex)];
    // Bound to this component as well as its object: the chain calls back into it.
    engine::Tween::RotateZ(this, current + step.Z(), step.Time()).SetEase(step.Curve()).OnComplete([this] {
        ApplyRotation();
    });
}

// Addressing tweens by scene object reaches both the rotation step, created with this component,
// and the jolt, created with the object.
void TargetBehaviour::PauseRotation() {
    engine::Tween::Pause(GetSceneObject());
}

void TargetBehaviour::ResumeRotation() {
    engine::Tween::Resume(GetSceneObject());
}

void TargetBehaviour::SpawnApple() {
    const GameManager* manager = GameManager::Instance();
    if (!manager)
        return;
    for (float angle : obstacle.AppleAngles()) {
        engine::SceneObject* apple = MakeObstacle(manager->AppleTemplate(), GetTransform(), "apple");
        if (!apple)
            return;
        SetObstaclePosition(GetTransform(), apple->GetTransform(), angle, 0.28f, -90);
        // Set after parenting, replacing whatever local scale came from keeping the world
        // placement.
        apple->GetTransform()->SetLocalScale({1, 1, 1});
    }
}

void TargetBehaviour::SpawnKnife() {
    const GameManager* manager = GameManager::Instance();
    if (!manager)
        return;
    for (float angle : obstacle.KnifeAngles()) {
        engine::SceneObject* copy = MakeObstacle(manager->KnifeTemplate(), GetTransform(), "knife");
        if (!copy)
            return;
        if (auto* knife = copy->GetComponent<KnifeBehavior>()) {
            // Both flags are set before the colliders come on, so the knife already counts as
            // placed, not waiting or flying, once it can be touched.
            knife->SetIsHitted(true);
            knife->SetIsFire(true);
            knife->SetCollidersEnabled(true);
        }
        SetObstaclePosition(GetTransform(), copy->GetTransform(), angle, 0.12f, 90);
        copy->GetTransform()->SetLocalScale({0.65f, 0.65f, 0.65f});
    }
}

void TargetBehaviour::SetObstaclePosition(engine::Transform* circle, engine::Transform* obj, float angle,
                                          float spaceBetweenCircleAndObject, float objAngelOffset) {
    if (!circle || !obj)
        return;
    const auto* collider = circle->GetSceneObject()->GetComponent<engine::CircleCollider2D>();
    // Without a circle collider the radius is 0 and the obstacle sits just the given gap from the
    // centre.
    const float radius = collider ? collider->Radius() : 0.0f;
    const float theta = angle + 90;
    const engine::Vec3 centre = circle->LocalPosition();
    const float distance = radius + spaceBetweenCircleAndObject;
    // Taking sine for x and cosine for y of the angle plus 90 makes angles grow clockwise. With
    // radius 1 and gap 0.12, angle 90 gives theta 180 and an offset of (0, -1.12), straight below
    // the centre.
    obj->SetLocalPosition({std::sin(theta * engine::kDegToRad) * distance + centre.x,
                           std::cos(theta * engine::kDegToRad) * distance + centre.y, 0});
    // This reduces to the offset minus the angle. An obstacle knife at 90 with offset 90 gets
    // rotation 0, the upright pose of a knife arriving from below.
    obj->SetLocalEulerAngles({0, 0, 90 - theta + objAngelOffset});
}

void TargetBehaviour::OnKnifeStrike(KnifeBehavior* k) {
    if (!k)
        return;
    // Added before the count is compared, so with seven knives the seventh strike sees 7 < 7 fail
    // and takes the break-up branch.
    hittedKnife.emplace_back(k);
    PlayParticle(k->GetTransform()->Position(), hitSplashParticle);

    // A jolt still running (a very quick throw) is finished first, so the target always
    // comes back to where it rests.
    if (jolt.IsActive())
        jolt.Complete();
    // Two yoyo legs of 0.05 seconds go out and back, so the jolt lasts 0.1 seconds.
    jolt = engine::Tween::MoveLocalY(GetSceneObject(), 0.1f, 0.05f).SetLoops(2, engine::LoopType::Yoyo);

    const GameManager* manager = GameManager::Instance();
    if (static_cast<int>(hittedKnife.size()) < totalKnife) {
        engine::Vec3 at = GetTransform()->Position();
        if (GameController::Exists())
            if (engine::Transform* spawn = GameController::Instance()->TargetSpawnPoint())
                at = spawn->Position();
        PlayParticle(at, hitLightParticle);
        PlaySound(soundIdHitted);
    } else if (manager && manager->PlayOn()) {
        StartRoutine(ReleaseAllKnife());
        PlaySound(soundIdHittedLast);
    }
    if (auto* gm = GameManager::Instance())
        gm->IncreaseScore();
}

void TargetBehaviour::PlayParticle(engine::Vec3 pos, const engine::AssetRef<engine::Template>& _particle) {
    if (!_particle)
        return;
    engine::SceneObject* copy = engine::Engine::Current().Instantiate(*_particle);
    if (!copy)
        return;
    copy->GetTransform()->SetPosition(pos);
    for (engine::ParticleSystem* effect : copy->GetComponentsInChildren<engine::ParticleSystem>())
        effect->Play();
}

engine::Routine TargetBehaviour::ReleaseAllKnife() {
    // Stops the rotation step as well, whose completion would otherwise start the next one on a
    // breaking target.
    engine::Tween::Kill(GetSceneObject());
    PlayParticle(GetTransform()->Position(), breakParticle);
    if (spriteRenderer)
        spriteRenderer->SetEnabled(false);
    co_await engine::Seconds{0.02};

    const int s = spriteRenderer ? spriteRenderer->sortingOrder : 0;
    // Held in a local list, so the loop does not depend on the hierarchy staying unchanged while
    // pieces are released. Going by children and tags also covers obstacle knives, which
    // hittedKnife leaves out.
    const std::vector<engine::Transform*> children = GetTransform()->Children();
    for (engine::Transform* child : children) {
        engine::SceneObject* object = child->GetSceneObject();
        if (object->CompareTag("Knife")) {
            if (auto* knife = object->GetComponent<KnifeBehavior>())
                knife->Release(s + 1);
        } else if (object->CompareTag("Apple")) {
            if (auto* apple = object->GetComponent<Apple>())
                apple->Release(s + 1);
        }
    }
    if (auto* circle = GetComponent<engine::CircleCollider2D>())
        circle->SetEnabled(false);
    co_await engine::Seconds{1.5};

    // Looked up after the waits, because the manager may have gone in the meantime.
    if (auto* manager = GameManager::Instance())
        manager->LevelCleared();
}

void TargetBehaviour::DestroyMeAndAllKnives() {
    // The references are tested because a knife may already have been destroyed, for example after
    // fading out.
    for (const auto& knife : hittedKnife)
        if (knife)
            engine::Destroy(knife->GetSceneObject());
    engine::Destroy(GetSceneObject());
}

}  // namespace Corvane
