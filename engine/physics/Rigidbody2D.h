#pragma once

#include <cstddef>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

class b2Body;

namespace engine {

class Physics2D;
class Transform;
struct CarrierBody;  // Physics2D's own

enum class BodyType2D { Dynamic, Kinematic, Static };
enum class ForceMode2D { Force, Impulse };

// A 2D physics body under a scene object. A dynamic body is moved by the world and drives its
// object's world position and Z rotation after each step. A kinematic or static body follows
// its object's transform (read before each step), so it moves with a parent that turns and
// still collides; a still kinematic body makes a small move of its object by velocity over the
// step (its shapes sweep and push what they meet), a large one by a jump. A kinematic body given
// a velocity moves by it and drives its object instead. Changing a parent's placement carries
// a dynamic body along. The colliders on the object and on its children (down to the next body)
// are its shapes. A kinematic child that keeps still under its parent rides on one Box2D body
// shared with its still siblings; it reads and reports as before.
class Rigidbody2D : public Component {
public:
    ~Rigidbody2D() override;

    BodyType2D BodyType() const { return bodyType; }
    void SetBodyType(BodyType2D type);
    float GravityScale() const { return gravityScale; }
    void SetGravityScale(float scale);
    // Mass units; replaces what the shapes' areas would give.
    float Mass() const { return mass; }
    void SetMass(float value);
    bool FreezeRotation() const { return freezeRotation; }
    void SetFreezeRotation(bool value);
    // Continuous collision against other moving bodies too, for fast bodies such as knives.
    bool Bullet() const { return bullet; }
    void SetBullet(bool value);
    // A body that is not simulated neither moves nor touches anything.
    bool Simulated() const { return simulated; }
    void SetSimulated(bool value);

    // Units per second, world space.
    Vec2 Velocity() const;
    void SetVelocity(Vec2 velocity);
    // Degrees per second, counter-clockwise.
    float AngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    // World space, applied at the centre of mass; only dynamic bodies react. A force acts over
    // the next step; an impulse changes the velocity at once by impulse / mass.
    void AddForce(Vec2 force, ForceMode2D mode = ForceMode2D::Force);

    // The body's placement in the world (the object's when there is no body).
    Vec2 Position() const;
    float Rotation() const;  // degrees
    bool IsAwake() const;

    void VisitFields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Physics2D;
    int Box2DType() const;  // b2BodyType

    BodyType2D bodyType = BodyType2D::Dynamic;
    float gravityScale = 1;
    float mass = 1;
    bool freezeRotation = false;
    bool bullet = false;
    bool simulated = true;

    // Kept while there is no body, applied when one is made.
    Vec2 velocity{0, 0};
    float angularVelocity = 0;  // degrees per second

    Vec2 pendingForce{0, 0};  // added since the last step (Box2D keeps its own out of reach)

    Physics2D* system = nullptr;  // set while the body exists
    b2Body* body = nullptr;
    std::size_t listIndex = 0;
    Affine2D synced{};       // the object's world placement the body was last matched with
    bool following = false;  // moving by a velocity that takes it to its object this step

    // Riding on its parent's carrier: `body` is switched off and the shapes are on the carrier.
    CarrierBody* carrier = nullptr;
    Vec2 carriedOrigin{0, 0};  // the body's origin in the carrier's frame
    float carriedAngle = 0;    // radians, relative to the carrier
    // The parent and local placement last seen while kinematic and still: a match a step later
    // means it kept still under its parent and may ride on the carrier.
    const Transform* seenParent = nullptr;
    Vec3 seenPosition, seenEuler, seenScale;
    bool seenValid = false;
};

}  // namespace engine
