/*
 * Connects collider components to Physics2D and computes their world bounds. The enable, disable
 * and destroy hooks add, remove and release the collider, while the shape setters store their
 * value and then ask for a rebuild through ShapeChanged. Describe gives each subclass's shape
 * before the object's scale, and Bounds applies the transform to it.
 */
#include "engine/physics/Collider2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/Physics2D.h"
#include "engine/core/Registry.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(BoxCollider2D);
ENGINE_REGISTER_COMPONENT(CircleCollider2D);

Collider2D::~Collider2D() {
    // Normally released in OnDestroy; this only covers an object torn down without its hooks.
    if (system)
        system->ReleaseHandle(*this);
}

void Collider2D::VisitFields(FieldVisitor& v) {
    v.Field("isTrigger", isTrigger);
    v.Field("offset", offset);
}

void Collider2D::OnEnable() {
    // A system already held is reused; the lookup runs only when there is none.
    Physics2D* physics = system ? system : Physics2D::Find(*this);
    if (physics)
        physics->AddCollider(*this);
}

void Collider2D::OnDisable() {
    if (system)
        system->RemoveCollider(*this);
}

void Collider2D::OnDestroy() {
    if (system)
        system->ReleaseHandle(*this);
}

Rigidbody2D* Collider2D::AttachedRigidbody() const {
    return attached.Get();
}

// Changes the live fixture in place, with no rebuild. Without a fixture only the flag is stored.
void Collider2D::SetTrigger(bool value) {
    isTrigger = value;
    if (!fixture)
        return;
    fixture->SetSensor(value);
    system->TrackTrigger(*this);
}

void Collider2D::SetOffset(Vec2 value) {
    offset = value;
    ShapeChanged();
}

void Collider2D::ShapeChanged() {
    if (system)
        system->RebuildShape(*this);
}

Bounds2D Collider2D::Bounds() const {
    const Affine2D& m = GetTransform()->LocalToWorld();
    Shape s = Describe();
    if (s.kind == Shape::Circle) {
        // The longer transformed axis sets the scale: with scale (2, 3), radius 0.5 becomes 1.5.
        float scale = std::max(std::sqrt(m.a * m.a + m.b * m.b), std::sqrt(m.c * m.c + m.d * m.d));
        float r = std::abs(s.radius) * scale;
        Vec2 c = m.Apply(s.offset);
        return {{c.x - r, c.y - r}, {c.x + r, c.y + r}};
    }
    Vec2 h = s.size * 0.5f;
    Vec2 first = m.Apply(s.offset - h);
    Bounds2D box{first, first};
    // All four corners are needed because rotation can make any of them extreme: a 2 by 2 box
    // turned 45 degrees spans about 2.83 each way.
    for (Vec2 corner : {Vec2{h.x, -h.y}, Vec2{h.x, h.y}, Vec2{-h.x, h.y}}) {
        Vec2 p = m.Apply(s.offset + corner);
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
    }
    return box;
}

void BoxCollider2D::VisitFields(FieldVisitor& v) {
    Collider2D::VisitFields(v);
    v.Field("size", size);
}

void BoxCollider2D::SetSize(Vec2 value) {
    size = value;
    ShapeChanged();
}

Collider2D::Shape BoxCollider2D::Describe() const {
    Shape s;
    s.kind = Shape::Box;
    s.offset = offset;
    // A negative size describes the same box as its positive counterpart.
    s.size = {std::abs(size.x), std::abs(size.y)};
    return s;
}

void CircleCollider2D::VisitFields(FieldVisitor& v) {
    Collider2D::VisitFields(v);
    v.Field("radius", radius, Range(0, 1e6));
}

void CircleCollider2D::SetRadius(float value) {
    radius = value;
    ShapeChanged();
}

Collider2D::Shape CircleCollider2D::Describe() const {
    Shape s;
    s.kind = Shape::Circle;
    s.offset = offset;
    s.radius = std::abs(radius);
    return s;
}

}  // namespace engine
