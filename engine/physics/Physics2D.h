#pragma once

// 2D physics on Box2D under the scene objects.

#include <cstdint>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/Math.h"

class b2Body;
class b2CircleShape;
class b2PolygonShape;
class b2Shape;

namespace engine {

class Collider2D;
class Component;
class Rigidbody2D;
class Transform;
struct CarrierBody;

// The 2D physics world of one engine: Box2D under the scene objects. Add it to the engine
// before creating bodies (`engine.AddSystem<Physics2D>()`); Rigidbody2D and Collider2D find it
// there. Each fixed step it matches bodies that follow their objects, steps the world at 8/3
// iterations, moves the objects of moving bodies, then sends OnCollisionEnter2D and
// OnTriggerEnter2D. The messages go out after the step, when the world may be changed, so
// handlers may destroy objects, switch body types, reparent or push bodies. Each goes to the
// live components of the collider's object and of its body's object, if that is another one;
// a component or collider destroyed by an earlier handler is not called. Units are world units
// (the camera shows about 10 of height); Box2D moves at most 2 units and a quarter turn a step.
//
// Triggers report overlaps with any body except static-static, kinematic ones included (a
// knife that stops in a kinematic trigger still touches it); a pair is entered once while it
// keeps overlapping, even if a body type changes in between.
//
// Kinematic bodies that keep still under a parent (knives stuck in a turning target, apples on
// its rim) ride on one kinematic carrier body per parent, which follows the parent as such a
// body would: Box2D then moves and solves one body instead of dozens each step. Their shapes keep
// reporting for their own colliders and bodies; a body leaves its carrier when it changes type,
// velocity or simulation, is reparented, moves under its parent, or goes. Likewise a dynamic body
// without shapes (a released knife falling) is moved by Box2D's integration outside its step.
class Physics2D : public EngineSystem {
public:
    static constexpr int kVelocityIterations = 8;
    static constexpr int kPositionIterations = 3;

    explicit Physics2D(Vec2 gravity = {0, -9.81f});
    ~Physics2D() override;
    Physics2D(const Physics2D&) = delete;
    Physics2D& operator=(const Physics2D&) = delete;

    void FixedStep(float dt) override;

    Vec2 Gravity() const;
    void SetGravity(Vec2 gravity);
    // Bodies in the world: one per Rigidbody2D and per static collider (carriers not counted).
    int BodyCount() const;
    // Carrier bodies in use (see above).
    int CarrierCount() const;

    // The physics of the current engine, or null (logged once per run) when it has none.
    static Physics2D* Find(const Component& asking);

private:
    friend class Rigidbody2D;
    friend class Collider2D;
    struct Impl;

    void AddBody(Rigidbody2D& rb);
    // `reattach`: move the body's colliders that stay in the world to another body or make them
    // static (off only while the object itself is being torn down).
    void RemoveBody(Rigidbody2D& rb, bool reattach = true);
    // After a type, rotation lock or mass change: Box2D's own mass is replaced by the authored one.
    void ApplyMass(Rigidbody2D& rb);

    void AddCollider(Collider2D& c);
    void RemoveCollider(Collider2D& c);
    void ReleaseHandle(Collider2D& c);
    void RebuildShape(Collider2D& c);
    // Puts the collider on the body it belongs to now (destroying its old fixture).
    void Attach(Collider2D& c);
    void Detach(Collider2D& c);
    Rigidbody2D* OwnerBodyOf(const Collider2D& c) const;
    bool ChainChanged(const Collider2D& c) const;
    // Builds, updates in place or drops the fixture for the placement `toBody`; true when the
    // body's mass needs refreshing.
    bool BuildFixture(Collider2D& c, const Affine2D& toBody);
    // The collider's shape at `toBody` in one of the two, or null when it is scaled to nothing.
    b2Shape* MakeShape(const Collider2D& c, const Affine2D& toBody, b2PolygonShape& polygon,
                       b2CircleShape& circle) const;
    void CreateFixture(Collider2D& c, const b2Shape& shape);
    // Wakes what a body's move or change of shape may reach: sleeping bodies never notice a
    // static or kinematic body placed into them or taken from under them.
    void Disturb(b2Body* body);
    // Keeps the list of sensor fixtures in step with the collider's fixture.
    void TrackTrigger(Collider2D& c);
    Collider2D* Lookup(std::uint32_t handle) const;
    void DropTouching(std::uint32_t handle);

    // The carrier path (see the class comment).
    void MatchCarriers(float dt);
    void Carry(Rigidbody2D& rb, Transform& parent, float dt);
    void Uncarry(Rigidbody2D& rb);
    void SteerCarrier(CarrierBody& k, const Affine2D& to, float dt);
    // Puts the collider's fixture on `to` at `toBody`; contacts in progress are not entered again.
    void MoveFixture(Collider2D& c, b2Body* to, const Affine2D& toBody);
    // The world placement the collider's Box2D body is being matched to.
    const Affine2D& FrameOf(const Collider2D& c) const;
    Vec2 CarriedPosition(const Rigidbody2D& rb) const;
    float CarriedAngle(const Rigidbody2D& rb) const;  // radians
    bool CarrierIsAwake(const Rigidbody2D& rb) const;

    void MatchBodiesToObjects(float dt);
    void TakeOutBareBodies(float dt);
    void PutBackBareBodies();
    void MatchCollidersToObjects();
    void RecheckTouching();
    void MoveObjectsOfBodies();
    void FindStillTriggerOverlaps();
    void Deliver();

    std::unique_ptr<Impl> impl;
};

}  // namespace engine
