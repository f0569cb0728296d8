#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

class b2Body;
class b2Fixture;

namespace engine {

class Physics2D;
class Rigidbody2D;
class SceneObject;

// An axis-aligned rectangle in world units.
struct Bounds2D {
    Vec2 min, max;
    Vec2 Center() const { return (min + max) * 0.5f; }
    Vec2 Size() const { return max - min; }
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

struct ContactPoint2D {
    Vec2 point;        // world units
    Vec2 normal;       // unit; points from the other collider towards this one
    float separation;  // negative when the shapes overlap
};

// What OnCollisionEnter2D receives: the other side of the contact, as seen from the receiving
// object. Built just before each call; the handles read empty if that side has gone since.
struct Collision2D {
    Ref<Collider2D> collider;       // the other collider
    Ref<Rigidbody2D> rigidbody;     // the other collider's body; empty for a static collider
    Ref<SceneObject> sceneObject;   // the other collider's object
    Ref<Collider2D> ownCollider;    // the receiving side's collider
    Ref<Rigidbody2D> ownRigidbody;  // the receiving side's body, if any
    std::array<ContactPoint2D, 2> contacts{};
    int contactCount = 0;
    Vec2 relativeVelocity;  // the other side's velocity minus this side's, at the contact, units/s
};

// Base of the 2D collision shapes. A collider belongs to the nearest live Rigidbody2D on its
// object or an ancestor (a collider on a child object becomes part of that body, so one body
// can carry several shapes); without one it is a static collider on a body of its own that
// follows the object. Shapes follow the object's world scale. A disabled collider, or one on
// an inactive object, takes no part in the world.
class Collider2D : public Component {
public:
    ~Collider2D() override;

    bool IsTrigger() const { return isTrigger; }
    // A trigger reports OnTriggerEnter2D and has no collision response.
    void SetTrigger(bool value);
    Vec2 Offset() const { return offset; }
    void SetOffset(Vec2 value);

    // The shape's world-space box, from the current transform.
    Bounds2D Bounds() const;
    // The body this collider is part of; null for a static collider or without physics.
    Rigidbody2D* AttachedRigidbody() const;
    // True while the shape is in the world (false when disabled, without physics, or scaled
    // to nothing).
    bool HasShape() const { return fixture != nullptr; }

    void VisitFields(FieldVisitor& v) override;

protected:
    // The shape in the collider's own units, before the object's scale.
    struct Shape {
        enum Kind { Box, Circle } kind = Box;
        Vec2 offset;
        Vec2 size;         // Box
        float radius = 0;  // Circle
    };
    virtual Shape Describe() const = 0;
    // The shape changed: rebuild it now.
    void ShapeChanged();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    bool isTrigger = false;
    Vec2 offset{0, 0};

private:
    friend class Physics2D;
    friend class Rigidbody2D;

    Physics2D* system = nullptr;  // set while this collider has a handle in that system
    std::uint32_t handle = 0;     // what Box2D's user data holds: slot and generation; 0 = none
    std::size_t listIndex = 0;
    std::size_t triggerIndex = 0;
    bool registered = false;
    bool tracked = false;  // in the system's list of sensor fixtures
    Ref<Rigidbody2D> attached;
    b2Body* body = nullptr;     // the body carrying the fixture (attached's or ownBody)
    b2Body* ownBody = nullptr;  // the static body of a collider without a Rigidbody2D
    b2Fixture* fixture = nullptr;
    Affine2D built{};  // shape-to-body placement the fixture was built for
    bool builtValid = false;
    Affine2D synced{};  // ownBody: the object's world placement it was last put at
    // The transforms from this object up to the body's object (or to the root when static):
    // a change means the collider was moved under another body.
    std::vector<const Transform*> chain;
    bool chainToRoot = false;
};

// A rectangle of `size` centred at `offset`, in the object's units.
class BoxCollider2D : public Collider2D {
public:
    Vec2 Size() const { return size; }
    void SetSize(Vec2 value);
    void VisitFields(FieldVisitor& v) override;

protected:
    Shape Describe() const override;

private:
    Vec2 size{1, 1};
};

// A circle of `radius` centred at `offset`, in the object's units; a non-uniform scale uses
// its larger axis.
class CircleCollider2D : public Collider2D {
public:
    float Radius() const { return radius; }
    void SetRadius(float value);
    void VisitFields(FieldVisitor& v) override;

protected:
    Shape Describe() const override;

private:
    float radius = 0.5f;
};

}  // namespace engine
