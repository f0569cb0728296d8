#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Collider2D;
class ParticleSystem;
class Rigidbody2D;
class SpriteRenderer;
}  // namespace engine

namespace Corvane {

// An apple on the target's rim. A knife that touches it pays one coin and the score
// multiplier; the apple then bursts (its splash effect) and goes. At break-up it falls away
// with the knives. Made by the target from the game manager's apple template.
class Apple : public engine::Component {
public:
    // The splash, part of the apple (a child effect that does not play on its own).
    engine::Ref<engine::ParticleSystem> splatApple;

    // Lets the apple fall away in front of the broken target (drawn at `sortOrder`).
    void Release(int sortOrder);

    engine::SpriteRenderer* GetSpriteRenderer() const;
    engine::Rigidbody2D* Body() const;

    void OnTriggerEnter2D(engine::Collider2D& other) override;
    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;

private:
    engine::Ref<engine::SpriteRenderer> spriteRenderer;
    engine::Ref<engine::Rigidbody2D> rb;
    bool struck = false;
};

}  // namespace Corvane
