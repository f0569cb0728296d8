/*
 * Holds a body's authored settings and passes them on to its Box2D body while one exists. Setters
 * store their value even without a body, and forward it when `body` is set. Enabling the component
 * asks Physics2D for the body; disabling or destroying it gives the body back through `system`. A
 * body riding on a carrier has its own b2Body switched off, so setters that end the ride call
 * Uncarry before touching it, and the placement getters ask Physics2D instead.
 */
#include "engine/physics/Rigidbody2D.h"

#include <box2d/box2d.h>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Rigidbody2D);

Rigidbody2D::~Rigidbody2D() {
    // Normally gone in OnDisable; this only covers an object torn down without its hooks.
    if (system)
        system->RemoveBody(*this, false);
}

void Rigidbody2D::VisitFields(FieldVisitor& v) {
    v.Field("bodyType", bodyType, {"Dynamic", "Kinematic", "Static"});
    v.Field("gravityScale", gravityScale);
    v.Field("mass", mass, Range(0.0001, 1e6));
    v.Field("freezeRotation", freezeRotation);
    v.Field("bullet", bullet);
    v.Field("simulated", simulated);
}

void Rigidbody2D::OnEnable() {
    if (Physics2D* physics = Physics2D::Find(*this))
        physics->AddBody(*this);
}

void Rigidbody2D::OnDisable() {
    if (system)
        system->RemoveBody(*this);
}

// A value outside the enum falls out of the switch and counts as dynamic too.
int Rigidbody2D::Box2DType() const {
    switch (bodyType) {
        case BodyType2D::Kinematic:
            return b2_kinematicBody;
        case BodyType2D::Static:
            return b2_staticBody;
        case BodyType2D::Dynamic:
            break;
    }
    return b2_dynamicBody;
}

void Rigidbody2D::SetBodyType(BodyType2D type) {
    if (type == bodyType)
        return;
    bodyType = type;
    // Stillness seen under the old type no longer counts; the body must be seen still again before
    // it may ride.
    seenValid = false;
    if (!body)
        return;
    if (carrier)
        system->Uncarry(*this);
    // Box2D keeps the velocity of a body turned kinematic: it goes on moving by it.
    body->SetType(static_cast<b2BodyType>(Box2DType()));
    system->ApplyMass(*this);
}

void Rigidbody2D::SetGravityScale(float scale) {
    gravityScale = scale;
    if (!body)
        return;
    body->SetGravityScale(scale);
    // Box2D does not wake a body for a new gravity scale, so a sleeping one would stay where it
    // is.
    body->SetAwake(true);
}

void Rigidbody2D::SetMass(float value) {
    // Written as !(value > 0) so that NaN, which fails every comparison, is refused along with
    // zero and negatives.
    if (!(value > 0) || !std::isfinite(value)) {
        Log::Error("Rigidbody2D on '" + GetSceneObject()->Name() + "': mass " + std::to_string(value) +
                   " is not a positive number; keeping " + std::to_string(mass));
        return;
    }
    mass = value;
    if (body)
        system->ApplyMass(*this);
}

void Rigidbody2D::SetFreezeRotation(bool value) {
    freezeRotation = value;
    if (!body)
        return;
    body->SetFixedRotation(value);
    system->ApplyMass(*this);
}

void Rigidbody2D::SetBullet(bool value) {
    bullet = value;
    if (body)
        body->SetBullet(value);
}

void Rigidbody2D::SetSimulated(bool value) {
    simulated = value;
    seenValid = false;
    if (!body)
        return;
    if (carrier && !value)
        system->Uncarry(*this);
    // A riding body that is set to simulated stays switched off, because its shapes are on the
    // carrier.
    if (!carrier)
        body->SetEnabled(value);
}

Vec2 Rigidbody2D::Velocity() const {
    if (!body)
        return velocity;
    b2Vec2 v = body->GetLinearVelocity();
    return {v.x, v.y};
}

void Rigidbody2D::SetVelocity(Vec2 value) {
    velocity = value;
    if (!body)
        return;
    if (carrier && value != Vec2(0, 0))
        system->Uncarry(*this);  // it moves by its own velocity from now on
    body->SetLinearVelocity({value.x, value.y});
}

float Rigidbody2D::AngularVelocity() const {
    // Box2D works in radians, the component in degrees: 90 degrees per second is stored there as
    // about 1.57.
    return body ? body->GetAngularVelocity() * kRadToDeg : angularVelocity;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
    angularVelocity = degreesPerSecond;
    if (!body)
        return;
    if (carrier && degreesPerSecond != 0)
        system->Uncarry(*this);
    body->SetAngularVelocity(degreesPerSecond * kDegToRad);
}

void Rigidbody2D::AddForce(Vec2 force, ForceMode2D mode) {
    if (!body)
        return;
    if (mode == ForceMode2D::Impulse) {
        // No type test is needed here, since Box2D ignores impulses on bodies that are not
        // dynamic.
        body->ApplyLinearImpulseToCenter({force.x, force.y}, true);
    } else if (body->GetType() == b2_dynamicBody) {
        body->ApplyForceToCenter({force.x, force.y}, true);
        // Counted only inside the dynamic branch, so the sum matches what Box2D accepted.
        pendingForce += force;
    }
}

Vec2 Rigidbody2D::Position() const {
    if (!body)
        return GetTransform()->Position().XY();
    if (carrier)
        return system->CarriedPosition(*this);
    b2Vec2 p = body->GetPosition();
    return {p.x, p.y};
}

float Rigidbody2D::Rotation() const {
    if (!body)
        return GetTransform()->Rotation();
    return (carrier ? system->CarriedAngle(*this) : body->GetAngle()) * kRadToDeg;
}

bool Rigidbody2D::IsAwake() const {
    return body && (carrier ? system->CarrierIsAwake(*this) : body->IsAwake());
}

}  // namespace engine
