/*
 * Moves a knife through its life: waiting, thrown, then stuck in the target, failed against
 * another knife, or lost. ThrowKnife starts the flight, and OnCollisionEnter2D or Update ends it.
 * The flags isFire, isHitted and fading only ever go from false to true here, and they keep a
 * later collision or frame from settling the same knife twice. Failed, lost and released knives
 * all end in DestroyMe, which fades them out and destroys the object.
 */
#include "gameplay/KnifeBehavior.h"

#include <cmath>
#include <string>

#include "engine/render/Camera.h"
#include "engine/physics/Collider2D.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/core/SceneObject.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/tween/Tween.h"
#include "framework/SoundManager.h"
#include "gameplay/GameController.h"
#include "gameplay/GameManager.h"
#include "gameplay/TargetBehaviour.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(KnifeBehavior);

namespace {

void PlaySound(const std::string& id) {
    if (auto* sound = Pellmoor::SoundManager::Instance())
        sound->Play(id);
}

bool InPlay() {
    const GameManager* manager = GameManager::Instance();
    return manager && manager->PlayOn();
}

// How far outside the camera's view a flying knife may get before it counts as lost.
constexpr float kLostMargin = 2.0f;

}  // namespace

void KnifeBehavior::VisitFields(engine::FieldVisitor& v) {
    v.Field("speed", speed, engine::Range(0, 100000));
}

engine::SpriteRenderer* KnifeBehavior::GetSpriteRenderer() const {
    return spriteRenderer.Get();
}

engine::Rigidbody2D* KnifeBehavior::Body() const {
    return rb.Get();
}

void KnifeBehavior::Awake() {
    rb = GetComponent<engine::Rigidbody2D>();
    spriteRenderer = GetComponent<engine::SpriteRenderer>();
}

// Kinematic until thrown, so gravity and impulses do not move the waiting knife.
void KnifeBehavior::Start() {
    if (rb)
        rb->SetBodyType(engine::BodyType2D::Kinematic);
}

void KnifeBehavior::Update() {
    if (!isFire || isHitted || fading)
        return;
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera)
        return;
    const engine::Vec3 p = GetTransform()->Position();
    const engine::Vec3 c = camera->GetTransform()->Position();
    const float halfHeight = camera->orthographicSize;
    const float halfWidth = halfHeight * camera->Aspect();
    // Measured from the camera's centre: with an orthographic size of 5 and an aspect of 0.5, the
    // knife is lost more than 7 units away vertically or 4.5 horizontally.
    if (std::abs(p.y - c.y) > halfHeight + kLostMargin || std::abs(p.x - c.x) > halfWidth + kLostMargin)
        Lost();
}

// Without a knife or an image the sprite already on the renderer stays.
void KnifeBehavior::Setup(const Knife* knife) {
    if (knife && knife->Image() && spriteRenderer)
        spriteRenderer->sprite = knife->Image();
}

void KnifeBehavior::SetCollidersEnabled(bool enabled) {
    for (engine::BoxCollider2D* box : GetSceneObject()->GetComponents<engine::BoxCollider2D>())
        box->SetEnabled(enabled);
}

void KnifeBehavior::ThrowKnife() {
    // The isFire test makes a second tap harmless: it neither adds another impulse nor kills a
    // fade begun after the throw.
    if (isFire || !InPlay())
        return;
    PlaySound("knife_throw");
    isFire = true;
    SetCollidersEnabled(true);
    // A tap during the slide-in throws the knife from where it is.
    engine::Tween::Kill(GetSceneObject());
    if (rb) {
        // The body must be dynamic before the impulse, since a kinematic one ignores forces.
        rb->SetBodyType(engine::BodyType2D::Dynamic);
        rb->AddForce({0, speed}, engine::ForceMode2D::Impulse);
    }
}

void KnifeBehavior::OnCollisionEnter2D(const engine::Collision2D& collision) {
    engine::SceneObject* other = collision.sceneObject.Get();
    if (!other)
        return;
    const bool play = InPlay();

    if (other->CompareTag("Knife")) {
        const auto* otherKnife = other->GetComponent<KnifeBehavior>();
        // A stuck knife has isHitted set, so of the two colliding knives only the flying one
        // fails.
        if (!isHitted && otherKnife && otherKnife->IsFire() && isFire) {
            if (!play) {
                Lost();
                return;
            }
            isHitted = true;
            SetCollidersEnabled(false);
            PlaySound("knife_hitted");
            if (auto* sound = Pellmoor::SoundManager::Instance())
                sound->Vibrate();
            if (rb) {
                rb->SetFreezeRotation(false);
                rb->SetVelocity({0, 0});
                // Gives a spin between 500 and 1250; rotation had to be unfrozen first for it to
                // show.
                rb->SetAngularVelocity(engine::Random::Range(20.0f, 50.0f) * 25);
                rb->AddForce({engine::Random::Range(-5.0f, 5.0f), -30}, engine::ForceMode2D::Impulse);
            }
            // Runs well before the one-second fade destroys this object, so the failure is
            // reported while the knife still exists.
            Invoke("HitFailed", 0.25f, [this] { HitFailed(); });
            DestroyMe();
            engine::Log::Info("Game Over from Knife");
            return;
        }
    }

    if (other->CompareTag("Target") && !isHitted) {
        if (!play) {
            if (isFire)
                Lost();
            return;
        }
        if (rb) {
            // Stopped and made kinematic before it is parented, so that physics no longer moves it
            // and it follows the target.
            rb->SetBodyType(engine::BodyType2D::Kinematic);
            rb->SetVelocity({0, 0});
            rb->SetAngularVelocity(0);
        }
        isHitted = true;
        GetTransform()->SetParent(other->GetTransform(), true);
        // Called last, so the target receives a knife that is already at rest, marked as hit and
        // attached.
        if (auto* target = other->GetComponent<TargetBehaviour>())
            target->OnKnifeStrike(this);
    }
}

void KnifeBehavior::Lost() {
    if (fading)
        return;
    // Keeps Update and later collisions from handling this knife again.
    isHitted = true;
    SetCollidersEnabled(false);
    if (rb) {
        rb->SetBodyType(engine::BodyType2D::Kinematic);
        rb->SetVelocity({0, 0});
        rb->SetAngularVelocity(0);
    }
    // Off the spawn point at once: it must not hold back the knife that replaces it.
    GetTransform()->SetParent(nullptr, true);
    // The controller is told before the fade starts, while the object is certain to exist.
    if (GameController::Exists())
        GameController::Instance()->KnifeLost(this);
    DestroyMe();
    engine::Log::Info("Knife lost in flight; given back to the stage");
}

void KnifeBehavior::HitFailed() {
    if (auto* manager = GameManager::Instance())
        manager->LevelFailed();
}

// Throws the knife off upwards with a random sideways push, and the raised gravity then pulls it
// down. Colliders go off first so that it strikes nothing on the way.
void KnifeBehavior::Release(int sortOrder) {
    SetCollidersEnabled(false);
    if (rb) {
        rb->SetBodyType(engine::BodyType2D::Dynamic);
        rb->SetGravityScale(2.5f);
        rb->SetFreezeRotation(false);
        // A spin between -700 and 700, so knives turn either way.
        rb->SetAngularVelocity(engine::Random::Range(-20.0f, 20.0f) * 35);
        const float x = engine::Random::Range(-10.0f, 10.0f);
        const float y = engine::Random::Range(3.0f, 10.0f);
        rb->AddForce({x, y}, engine::ForceMode2D::Impulse);
    }
    if (spriteRenderer)
        spriteRenderer->sortingOrder = sortOrder;
    DestroyMe();
}

// May be called repeatedly; only the first call starts a fade and sets its start time.
void KnifeBehavior::DestroyMe() {
    if (fading)
        return;
    fading = true;
    fadeStartedAt = engine::Time().time;
    // The tween's callbacks hold Refs because the sprite or the object may be destroyed before the
    // second is over.
    engine::Ref<engine::SpriteRenderer> sprite = spriteRenderer;
    engine::Ref<engine::SceneObject> self(GetSceneObject());
    engine::Tween::To(
        GetSceneObject(), [sprite] { return sprite ? sprite->color.a : 0.0f; },
        [sprite](float a) {
            if (sprite)
                sprite->color.a = a;
        },
        0.0f, 1.0f)
        .OnComplete([self] {
            if (self)
                engine::Destroy(self.Get());
        });
}

}  // namespace Corvane
