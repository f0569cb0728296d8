#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// Placement of a scene object: local position, Euler angles in degrees and scale, relative to
// its parent, and the ordered list of its children. The world placement is the 2D affine
// product of the chain (rotation about Z; x and y angles are kept but do not turn the picture).
// Every scene object has exactly one, its first component.
class Transform : public Component {
public:
    Transform() = default;
    ~Transform() override;

    Vec3 LocalPosition() const { return localPosition; }
    void SetLocalPosition(Vec3 position);
    Vec3 LocalEulerAngles() const { return localEuler; }
    void SetLocalEulerAngles(Vec3 degrees);
    Vec3 LocalScale() const { return localScale; }
    void SetLocalScale(Vec3 scale);

    Vec3 Position() const;
    void SetPosition(Vec3 position);
    // World angle about Z, degrees.
    float Rotation() const;
    Vec3 EulerAngles() const;
    void SetEulerAngles(Vec3 degrees);
    Vec3 LossyScale() const;

    Transform* Parent() const { return parent; }
    // Keeps the world placement when worldPositionStays, else keeps the local values.
    // Refused (logged) when it would make a cycle.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    int ChildCount() const { return static_cast<int>(children.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& Children() const { return children; }
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    bool IsChildOf(const Transform* ancestor) const;
    // A descendant by names joined with '/', or null.
    Transform* Find(std::string_view path) const;

    const Affine2D& LocalToWorld() const {
        if (checkedAt != moves)
            Refresh();
        return world;
    }
    Affine2D WorldToLocal() const { return LocalToWorld().Inverse(); }
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 Up() const;
    Vec3 Right() const;

    // Whether this is a UI rectangle (see UIRect::Of).
    bool IsUIRect() const { return isUIRect; }

    // Grows whenever this placement or an ancestor's changes.
    unsigned Version() const;

    void VisitFields(FieldVisitor& v) override;

protected:
    // Hook for subclasses (UI rectangles) when the parent changes.
    virtual void OnParentChanged() {}
    // Hook for subclasses (UI rectangles) when this moves among its siblings.
    virtual void OnSiblingIndexChanged() {}
    // Hook for subclasses (UI rectangles) when the position is written directly.
    virtual void OnPositionWritten() {}
    void MarkDirty();
    // Whether the local values changed since the world placement was last computed.
    bool LocalChanged() const { return dirty; }
    virtual Affine2D LocalMatrix() const;

    Vec3 localPosition{0, 0, 0};
    Vec3 localEuler{0, 0, 0};
    Vec3 localScale{1, 1, 1};
    // Set by UI rectangles: lets the layout code tell them apart without a dynamic cast.
    bool isUIRect = false;

private:
    friend class SceneObject;
    friend class Engine;
    friend class ContentLoader;
    friend class TreeCopy;
    // Brings the world placement up to date with the local values and the parent's.
    void Refresh() const;

    Transform* parent = nullptr;
    std::vector<Transform*> children;
    // A move marks only the transform itself: descendants find out when they are read, by
    // comparing the stamp of their parent's world placement with the one they were built on.
    // That keeps moving a parent of thousands of children (a list's content) cheap.
    mutable Affine2D world;
    mutable float worldZ = 0;
    // The local values changed since the world placement was computed.
    mutable bool dirty = true;
    mutable unsigned version = 0;
    // Unique per computation of the world placement (0: never computed).
    mutable std::uint64_t worldStamp = 0;
    // The parent's world stamp that `world` was computed from.
    mutable std::uint64_t parentStamp = 0;
    // The move count at which `world` was last known to be current.
    mutable std::uint64_t checkedAt = 0;

    // Grows with every move anywhere: while it stays the same, a checked world is current.
    static inline std::uint64_t moves = 1;
    static inline std::uint64_t lastStamp = 0;
};

}  // namespace engine
