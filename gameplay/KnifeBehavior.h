#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class BoxCollider2D;
class Rigidbody2D;
class SpriteRenderer;
}  // namespace engine

namespace Corvane {

class Knife;

// A knife: the one waiting at the bottom of the screen, thrown straight up on a tap, stuck in
// the target (or placed there as an obstacle), or failed after striking a stuck knife. Made by
// the game controller one at a time and by the target for its obstacle knives; released to fall
// away when the target breaks.
//
// States: waiting (IsFire false, IsHitted false), flying (true, false), stuck, failed or
// placed (true, true). The two box colliders (blade and handle) stay off until it is thrown or
// placed.
class KnifeBehavior : public engine::Component {
public:
    // Upward impulse of a throw, in mass units × units per second.
    float speed = 1.0f;

    bool IsFire() const { return isFire; }
    void SetIsFire(bool value) { isFire = value; }
    bool IsHitted() const { return isHitted; }
    void SetIsHitted(bool value) { isHitted = value; }

    // Shows the knife's picture when it has one; otherwise the template's sprite stays.
    void Setup(const Knife* knife);
    void ThrowKnife();
    // Reports the failed throw to the game manager.
    void HitFailed();
    // Lets the knife fall away in front of the broken target (drawn at `sortOrder`).
    void Release(int sortOrder);
    // Fades out over a second, then destroys the knife.
    void DestroyMe();

    void SetCollidersEnabled(bool enabled);
    // DestroyMe has started, at FadeStartedAt() seconds of game time.
    bool IsFading() const { return fading; }
    double FadeStartedAt() const { return fadeStartedAt; }

    engine::SpriteRenderer* GetSpriteRenderer() const;
    engine::Rigidbody2D* Body() const;

    void OnCollisionEnter2D(const engine::Collision2D& collision) override;
    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    // A thrown knife that can no longer stick: it met something outside play, or left the
    // screen. It is given back to the stage and fades away, so the next knife can come.
    void Lost();

    bool isFire = false;
    bool isHitted = false;
    bool fading = false;
    double fadeStartedAt = 0;
    engine::Ref<engine::SpriteRenderer> spriteRenderer;
    engine::Ref<engine::Rigidbody2D> rb;
};

}  // namespace Corvane
