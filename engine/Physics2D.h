#pragma once

#include <cstdint>
#include <memory>

#include "engine/Engine.h"
#include "engine/Math.h"

class b2Body;

namespace engine {

class Collider2D;
class Component;
class Rigidbody2D;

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
    // Box2D bodies in the world (one per Rigidbody2D and per static collider).
    int BodyCount() const;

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
    // Wakes what a body's move or change of shape may reach: sleeping bodies never notice a
    // static or kinematic body placed into them or taken from under them.
    void Disturb(b2Body* body);
    // Keeps the list of sensor fixtures in step with the collider's fixture.
    void TrackTrigger(Collider2D& c);
    Collider2D* Lookup(std::uint32_t handle) const;
    void DropTouching(std::uint32_t handle);

    void MatchBodiesToObjects(float dt);
    void MatchCollidersToObjects();
    void RecheckTouching();
    void MoveObjectsOfBodies();
    void FindStillTriggerOverlaps();
    void Deliver();

    std::unique_ptr<Impl> impl;
};

}  // namespace engine
