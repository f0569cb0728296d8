/*
 * Stores position, rotation and scale relative to the parent and derives the world placement from
 * them on demand. Setters only store values and call MarkDirty; Refresh later brings the ancestors
 * up to date and rebuilds a matrix only where something changed. World-space setters convert into
 * the parent's frame before storing. SetParent relinks the tree first, and only then deals with
 * the scene and the active state.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Transform);

Transform::~Transform() = default;

void Transform::VisitFields(FieldVisitor& v) {
    v.Field("position", localPosition);
    v.Field("rotation", localEuler);
    v.Field("scale", localScale);
}

// Needed after a write to the local values: dirty forces this matrix to be rebuilt, version feeds
// the sum in Version(), and moves puts the checkedAt marks used by Refresh out of date.
void Transform::MarkDirty() {
    dirty = true;
    ++version;
    ++moves;
}

void Transform::SetLocalPosition(Vec3 p) {
    localPosition = p;
    MarkDirty();
    OnPositionWritten();
}
void Transform::SetLocalEulerAngles(Vec3 d) {
    localEuler = d;
    MarkDirty();
}
void Transform::SetLocalScale(Vec3 s) {
    localScale = s;
    MarkDirty();
}

Affine2D Transform::LocalMatrix() const {
    return Affine2D::Make(localPosition.XY(), localEuler.z, localScale.XY());
}

void Transform::Refresh() const {
    // Moves made while refreshing (none expected) must still be seen by the next read.
    const std::uint64_t now = moves;
    // Ancestors go first, because the test below relies on a current parent->worldStamp. A parent
    // already checked at this move count is skipped, which saves climbing the chain again.
    if (parent && parent->checkedAt != now)
        parent->Refresh();
    // Rebuilds when the own values changed, when nothing was computed yet, or when the parent's
    // stamp differs from the one last used. If the parent went from stamp 4 to 7, a child still
    // holding 4 rebuilds and records 7.
    if (dirty || worldStamp == 0 || (parent ? parent->worldStamp : 0) != parentStamp) {
        // UI rectangles re-resolve against the parent's rectangle here, so this runs whenever
        // the parent's placement changed, as well as for a change of the own values.
        Affine2D local = LocalMatrix();
        if (parent) {
            world = parent->world * local;
            worldZ = parent->worldZ + localPosition.z;
            parentStamp = parent->worldStamp;
        } else {
            world = local;
            worldZ = localPosition.z;
            parentStamp = 0;
        }
        dirty = false;
        // The new stamp is how children notice the change at their own next refresh; without it
        // they would keep the old placement.
        worldStamp = ++lastStamp;
    }
    checkedAt = now;
}

// A change to any ancestor shows up here too: own version 3 under a parent at 5 gives 8, and 9
// once the parent moves. Compare for equality only, since reparenting can lower the sum.
unsigned Transform::Version() const {
    unsigned v = version;
    for (const Transform* p = parent; p; p = p->parent) v += p->version;
    return v;
}

Vec3 Transform::Position() const {
    const Affine2D& m = LocalToWorld();
    return {m.tx, m.ty, worldZ};
}

void Transform::SetPosition(Vec3 p) {
    if (parent) {
        // Under a parent at (10, 0) with scale 2, world (14, 0) is stored as local (2, 0). Depth
        // is a plain offset that the parent's scale does not touch.
        Vec2 local = parent->LocalToWorld().Inverse().Apply(p.XY());
        parent->LocalToWorld();
        localPosition = {local.x, local.y, p.z - parent->worldZ};
    } else {
        localPosition = p;
    }
    MarkDirty();
    OnPositionWritten();
}

float Transform::Rotation() const { return LocalToWorld().RotationDegrees(); }

Vec3 Transform::EulerAngles() const {
    Vec3 e = localEuler;
    // x and y are summed along the chain, while z is read from the world matrix, which also
    // reflects mirroring and uneven scales.
    for (const Transform* p = parent; p; p = p->parent) e = e + p->localEuler;
    e.z = Rotation();
    return e;
}

void Transform::SetEulerAngles(Vec3 d) {
    float parentZ = parent ? parent->Rotation() : 0.0f;
    localEuler = {d.x, d.y, d.z - parentZ};
    MarkDirty();
}

Vec3 Transform::LossyScale() const {
    // x comes out non-negative, so a mirror shows up as a negative y. The matrix holds no depth,
    // so z is multiplied along the chain instead.
    Vec2 s = LocalToWorld().Scale();
    float z = localScale.z;
    for (const Transform* p = parent; p; p = p->parent) z *= p->localScale.z;
    return {s.x, s.y, z};
}

// A transform counts as a child of itself, which also lets SetParent refuse to make one its own
// parent.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent)
        if (t == ancestor) return true;
    return false;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent) return;
    if (newParent && newParent->IsChildOf(this)) {
        Log::Error("Transform: cannot parent '" + GetSceneObject()->Name() + "' under its own descendant");
        return;
    }
    // Read before the links change; afterwards the same calls would measure against the new
    // parent.
    Vec3 worldPos = Position();
    float worldRot = Rotation();
    Vec2 worldScale = LocalToWorld().Scale();
    if (parent) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent = newParent;
    if (parent) parent->children.push_back(this);
    if (worldPositionStays) {
        Vec2 parentScale = parent ? parent->LocalToWorld().Scale() : Vec2{1, 1};
        float parentRot = parent ? parent->Rotation() : 0.0f;
        // World rotation 90 under a parent at 30 is stored as 60, and world scale 6 under parent
        // scale 2 as 3. A parent scale of zero cannot be divided out, so the world scale is then
        // stored as it is.
        localEuler.z = WrapAngle(worldRot - parentRot);
        localScale.x = parentScale.x != 0 ? worldScale.x / parentScale.x : worldScale.x;
        localScale.y = parentScale.y != 0 ? worldScale.y / parentScale.y : worldScale.y;
        dirty = true;
        SetPosition(worldPos);
    }
    // The children see the new parent's placement through this one's new world stamp.
    MarkDirty();
    // Runs while the object still has its old scene and active state; both are updated below.
    OnParentChanged();
    if (SceneObject* object = GetSceneObject()) {
        Scene* parentScene = parent ? parent->GetSceneObject()->GetScene() : nullptr;
        // The tree changes scene before its active state is updated, so hooks run by that update
        // find it in the new one. Detaching to no parent leaves it in its current scene.
        if (parentScene && object->GetScene() && parentScene != object->GetScene())
            Engine::Current().MoveTree(object, parentScene);
        bool parentActive = !parent || parent->GetSceneObject()->ActiveInHierarchy();
        if (object->GetScene()) object->UpdateActiveInHierarchy(parentActive);
    }
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return children[static_cast<std::size_t>(index)];
}

int Transform::SiblingIndex() const {
    if (!parent) return 0;
    auto& siblings = parent->children;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent) return;
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    // Clamped after the removal, so the index is the final position: in A, B, C, moving A to 2
    // gives B, C, A, and any larger index does the same.
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
    OnSiblingIndexChanged();
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

// Takes one path part per level and tries direct children only, the first with a matching name
// winning. An empty path returns this transform, and "a/" finds the same child as "a".
Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* child : at->children) {
            if (child->GetSceneObject()->Name() == part) {
                next = child;
                break;
            }
        }
        if (!next) return nullptr;
        at = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Transform*>(at);
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    Vec2 p = LocalToWorld().Apply(local.XY());
    return {p.x, p.y, worldZ + local.z};
}

// z only has the world depth subtracted. With a zero scale Inverse() is the identity, so x and y
// come back as world values.
Vec3 Transform::InverseTransformPoint(Vec3 w) const {
    Vec2 p = LocalToWorld().Inverse().Apply(w.XY());
    return {p.x, p.y, w.z - worldZ};
}

// Built from the rotation alone, so the length stays 1 whatever the scale: at 90 degrees Up() is
// about (-1, 0, 0) and Right() about (0, 1, 0).
Vec3 Transform::Up() const {
    float r = Rotation() * kDegToRad;
    return {-std::sin(r), std::cos(r), 0};
}

Vec3 Transform::Right() const {
    float r = Rotation() * kDegToRad;
    return {std::cos(r), std::sin(r), 0};
}

}  // namespace engine
