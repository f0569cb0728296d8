/*
 * Clones a tree of scene objects in two passes. The first creates each object and component,
 * copies the visited fields from the original, and records in a map which copy stands for which
 * original. The second visits the copied components and redirects references that still point into
 * the original tree. It has to wait for the whole tree, since a field may refer to an object that
 * is cloned later.
 */
#include "engine/core/Copy.h"

#include <functional>
#include <typeinfo>
#include <unordered_map>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"

namespace engine {

namespace {

// Ignores every kind of field, so a derived visitor overrides only the kinds it cares about.
class NullVisitor : public FieldVisitor {
public:
    void Visit(const char*, bool&) override {}
    void Visit(const char*, int&, FieldRange) override {}
    void Visit(const char*, std::int64_t&, FieldRange) override {}
    void Visit(const char*, float&, FieldRange) override {}
    void Visit(const char*, std::string&) override {}
    void Visit(const char*, Vec2&) override {}
    void Visit(const char*, Vec3&) override {}
    void Visit(const char*, Color&) override {}
    void Visit(const char*, AnimationCurve&) override {}
    void VisitEnum(const char*, EnumField&) override {}
    void VisitRef(const char*, RefField&) override {}
    void VisitAsset(const char*, AssetField&) override {}
    void VisitRecord(const char*, RecordField&) override {}
    void VisitList(const char*, ListField&) override {}
};

// Copies each top-level field from a component of the same dynamic type. Fields are found in
// the source at the same offset from the component as in the destination.
class CopyVisitor final : public FieldVisitor {
public:
    CopyVisitor(const Component& source, Component& destination)
        : src(reinterpret_cast<const char*>(&source)), dst(reinterpret_cast<const char*>(&destination)) {}

    void Visit(const char*, bool& v) override { v = From(v); }
    void Visit(const char*, int& v, FieldRange) override { v = From(v); }
    void Visit(const char*, std::int64_t& v, FieldRange) override { v = From(v); }
    void Visit(const char*, float& v, FieldRange) override { v = From(v); }
    void Visit(const char*, std::string& v) override { v = From(v); }
    void Visit(const char*, Vec2& v) override { v = From(v); }
    void Visit(const char*, Vec3& v) override { v = From(v); }
    void Visit(const char*, Color& v) override { v = From(v); }
    void Visit(const char*, AnimationCurve& v) override { v = From(v); }
    void VisitEnum(const char*, EnumField& f) override { f.CopyFrom(Source(f.Address())); }
    void VisitRef(const char*, RefField& f) override { f.CopyFrom(Source(f.Address())); }
    void VisitAsset(const char*, AssetField& f) override { f.CopyFrom(Source(f.Address())); }
    void VisitRecord(const char*, RecordField& f) override { f.CopyFrom(Source(f.Address())); }
    void VisitList(const char*, ListField& f) override { f.CopyFrom(Source(f.Address())); }

private:
    // A field 48 bytes into the destination is read 48 bytes into the source. This holds only for
    // fields stored inside the component itself, so records and lists are copied whole through
    // their own CopyFrom instead of being visited element by element.
    const void* Source(const void* field) const { return src + (static_cast<const char*>(field) - dst); }
    template <class T>
    const T& From(T& field) const {
        return *static_cast<const T*>(Source(&field));
    }
    const char* src;
    const char* dst;
};

class RemapVisitor final : public NullVisitor {
public:
    explicit RemapVisitor(const std::unordered_map<Object*, Object*>& m) : map(m) {}
    void VisitRef(const char*, RefField& f) override {
        // References that are null or lead outside the cloned tree have no entry and stay as they
        // were copied.
        if (auto it = map.find(f.Get()); it != map.end()) f.Set(it->second);
    }
    // Records and lists can hold references at any depth, so this visitor goes down into them.
    void VisitRecord(const char*, RecordField& f) override { f.Visit(*this); }
    void VisitList(const char*, ListField& f) override {
        for (std::size_t i = 0; i < f.Size(); ++i) f.VisitElement(*this, i);
    }

private:
    const std::unordered_map<Object*, Object*>& map;
};

}  // namespace

SceneObject* TreeCopy::Clone(const SceneObject& original, std::vector<std::unique_ptr<SceneObject>>& out) {
    std::unordered_map<Object*, Object*> map;
    std::vector<Component*> made;
    // A std::function, so that the lambda can call itself for the children.
    std::function<SceneObject*(const SceneObject&, SceneObject*)> clone = [&](const SceneObject& src,
                                                                            SceneObject* parent) -> SceneObject* {
        std::unique_ptr<Transform> transform;
        const Transform& srcTransform = *src.GetTransform();
        // Only a derived transform is created here; for a plain one the SceneObject constructor
        // receives null.
        if (typeid(srcTransform) != typeid(Transform)) {
            const auto* type = TypeRegistry::FindComponent(TypeRegistry::ComponentName(srcTransform));
            if (type) transform.reset(static_cast<Transform*>(type->create().release()));
        }
        auto object = std::unique_ptr<SceneObject>(new SceneObject(nullptr, src.Name(), std::move(transform)));
        SceneObject* copy = object.get();
        // Added before its children are cloned, so parents precede children in the list and the
        // root comes first. Engine::AdoptCopy relies on this when it takes the front element as
        // the root.
        out.push_back(std::move(object));
        copy->tag = src.tag;
        copy->activeSelf = src.activeSelf;
        // The types differ when a derived transform isn't registered. Offsets would then not
        // match, so its fields are not copied.
        if (typeid(*copy->transform) == typeid(srcTransform)) {
            CopyVisitor copier(srcTransform, *copy->transform);
            copy->transform->VisitFields(copier);
        }
        // The const_cast only makes the original usable as a key; nothing is written through it.
        map[const_cast<SceneObject*>(&src)] = copy;
        map[const_cast<Transform*>(&srcTransform)] = copy->transform;
        made.push_back(copy->transform);
        // The root is linked to no parent here, even if the original has one; Engine::Instantiate
        // attaches it.
        if (parent) {
            copy->transform->parent = parent->transform;
            parent->transform->children.push_back(copy->transform);
        }
        // Starts at 1 because the transform was already handled above.
        for (std::size_t i = 1; i < src.components.size(); ++i) {
            const Component& c = *src.components[i];
            if (c.IsDestroying()) continue;
            const auto* type = TypeRegistry::FindComponent(TypeRegistry::ComponentName(c));
            if (!type) {
                Log::Error("Instantiate: component type " + TypeNameOf<Component>() + " of '" + src.Name() +
                           "' is not registered and is left out");
                continue;
            }
            auto component = type->create();
            // The flags awoken, started and live keep their defaults, so the copy goes through its
            // own Awake and Start once it becomes active.
            component->enabled = c.enabled;
            CopyVisitor copier(c, *component);
            component->VisitFields(copier);
            map[const_cast<Component*>(&c)] = component.get();
            made.push_back(component.get());
            component->owner = copy;
            copy->components.push_back(std::move(component));
        }
        for (const Transform* child : srcTransform.Children()) {
            if (!child->GetSceneObject()->IsDestroying()) clone(*child->GetSceneObject(), copy);
        }
        return copy;
    };
    SceneObject* root = clone(original, nullptr);
    RemapVisitor remap(map);
    // Covers the transforms as well, as they were added to the same list.
    for (Component* c : made) c->VisitFields(remap);
    // CopyVisitor wrote the transform's fields directly, so the root is marked dirty by hand.
    root->transform->MarkDirty();
    return root;
}

}  // namespace engine
