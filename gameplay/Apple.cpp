/*
 * Pays out an apple once when a knife touches it, or throws it clear when the target breaks up.
 * Awake caches the renderer and body that the other methods use, and Start keeps the body
 * kinematic until Release makes it dynamic. A hit hides the apple but leaves its object alive, so
 * that the splash underneath can finish before the delayed destroy.
 */
#include "gameplay/Apple.h"

#include "engine/physics/Collider2D.h"
#include "engine/core/Engine.h"
#include "engine/render/ParticleSystem.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/core/SceneObject.h"
#include "engine/render/SpriteRenderer.h"
#include "framework/SoundManager.h"
#include "gameplay/GameManager.h"
#include "gameplay/Wallet.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(Apple);

void Apple::VisitFields(engine::FieldVisitor& v) {
    v.Field("splatApple", splatApple);
}

engine::SpriteRenderer* Apple::GetSpriteRenderer() const {
    return spriteRenderer.Get();
}

engine::Rigidbody2D* Apple::Body() const {
    return rb.Get();
}

void Apple::Awake() {
    spriteRenderer = GetComponent<engine::SpriteRenderer>();
    rb = GetComponent<engine::Rigidbody2D>();
}

void Apple::Start() {
    if (rb)
        rb->SetBodyType(engine::BodyType2D::Kinematic);
}

void Apple::OnTriggerEnter2D(engine::Collider2D& other) {
    // The game state plays no part here: a knife touching the apple always scores it.
    if (struck || !other.GetSceneObject()->CompareTag("Knife"))
        return;
    // Set before anything is paid, because the object lives on for three seconds and a further
    // contact in that time must not score again.
    struck = true;
    if (auto* sound = Pellmoor::SoundManager::Instance())
        sound->Play("apple_hitted");
    if (auto* wallet = engine::Engine::Current().FindFirstObjectOfType<Wallet>())
        wallet->AddCoins(1, true);
    if (auto* manager = GameManager::Instance())
        manager->IncreaseScore();

    // Off its parent, the apple no longer turns with the target or goes when the target does, so
    // the splash stays where the hit happened.
    GetTransform()->SetParent(nullptr, true);
    if (auto* circle = GetComponent<engine::CircleCollider2D>())
        circle->SetEnabled(false);
    if (spriteRenderer)
        spriteRenderer->SetEnabled(false);
    if (splatApple) {
        // The splash and the effects inside it (the halves, the drops) play together.
        for (engine::ParticleSystem* effect :
             splatApple->GetSceneObject()->GetComponentsInChildren<engine::ParticleSystem>())
            effect->Play();
    }
    // Something else may destroy the object within the three seconds, so the callback holds a Ref
    // and tests it first.
    engine::Ref<engine::SceneObject> self(GetSceneObject());
    Invoke("Destroy", 3.0f, [self] {
        if (self)
            engine::Destroy(self.Get());
    });
}

void Apple::Release(int sortOrder) {
    if (rb) {
        rb->SetBodyType(engine::BodyType2D::Dynamic);
        rb->SetGravityScale(2.5f);
        rb->SetFreezeRotation(false);
        // Gives a spin between -700 and 700: a draw of 10, for example, becomes 350.
        rb->SetAngularVelocity(engine::Random::Range(-20.0f, 20.0f) * 35);
        const float x = engine::Random::Range(-6.0f, 6.0f);
        const float y = engine::Random::Range(3.0f, 10.0f);
        rb->AddForce({x, y}, engine::ForceMode2D::Impulse);
    }
    if (auto* circle = GetComponent<engine::CircleCollider2D>())
        circle->SetEnabled(false);
    if (spriteRenderer)
        spriteRenderer->sortingOrder = sortOrder;
}

}  // namespace Corvane
