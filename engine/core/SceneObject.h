/*
 * Joins a transform with a list of owned components and offers typed searches over them. Parent
 * and child links exist only in the transforms, so a search through the tree steps from Transform
 * to Transform and returns to the objects through GetSceneObject(). Matching uses dynamic_cast, so
 * asking for a base class finds derived components as well. The results are non-owning pointers.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace engine {

class Scene;

// A node of a scene: a name, a tag, an active flag, a transform and its components. Owned by
// its scene; code keeps Ref<SceneObject>.
class SceneObject : public Object {
public:
    ~SceneObject() override;

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }
    const std::string& Tag() const { return tag; }
    void SetTag(std::string value) { tag = std::move(value); }
    bool CompareTag(std::string_view value) const { return tag == value; }

    bool ActiveSelf() const { return activeSelf; }
    bool ActiveInHierarchy() const { return activeInHierarchy; }
    void SetActive(bool value);

    Transform* GetTransform() const { return transform; }
    Scene* GetScene() const { return scene; }
    // Prototype objects belong to templates: no hooks run on them.
    bool IsPrototype() const { return scene == nullptr; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        // In a scene, Attach refreshes the component's live state before the caller gets the
        // pointer back, so whatever its first hooks need should come in through the constructor
        // arguments.
        Attach(std::move(component));
        return raw;
    }
    // Adds a component by its registered class name; null (and logged) for an unknown name.
    Component* AddComponentByName(const std::string& typeName);

    // The first match in attach order wins. Components marked for destruction are passed over even
    // though they are still in the list.
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) out.push_back(t);
        return out;
    }
    // This object and its descendants, depth first.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // Unfiltered, unlike the typed searches: components already marked for destruction are
    // included.
    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

private:
    friend class Scene;
    friend class Engine;
    friend class Transform;
    friend class Component;
    friend class ContentLoader;
    friend class TreeCopy;
    // A null scene makes a prototype, and a null transform is replaced by a plain Transform.
    SceneObject(Scene* scene, std::string name, std::unique_ptr<Transform> transform);
    void Attach(std::unique_ptr<Component> component);
    void UpdateActiveInHierarchy(bool parentActive);
    // Runs Awake/OnEnable/OnDisable as the effective active state changes.
    void RefreshComponents();

    Scene* scene = nullptr;
    std::string name;
    std::string tag;
    bool activeSelf = true;
    // Cached result of the whole parent chain. It starts false, so the first update of an active
    // object in a scene counts as a change and refreshes its components.
    bool activeInHierarchy = false;
    // Not owning: it points at the transform held in components.
    Transform* transform = nullptr;
    std::vector<std::unique_ptr<Component>> components;
};

// Placed here because the body needs the complete SceneObject. A component without an owner finds
// nothing.
template <class T>
T* Component::GetComponent() const {
    return owner ? owner->GetComponent<T>() : nullptr;
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    // An inactive object ends the search for its whole subtree, since nothing below it can be
    // effectively active. Prototypes are never active, so without the exemption a search on a
    // template would come back empty.
    if (!includeInactive && !activeInHierarchy && !IsPrototype()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform->Children()) {
        if (T* t = child->GetSceneObject()->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy && !IsPrototype()) return out;
    for (T* t : GetComponents<T>()) out.push_back(t);
    // Each child's subtree is finished before the next sibling: for A with children B and D, and C
    // under B, the order is A, B, C, D.
    for (Transform* child : transform->Children()) {
        for (T* t : child->GetSceneObject()->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
    }
    return out;
}

template <class T>
T* SceneObject::GetComponentInParent() const {
    // Starts at this object, so its own component wins over an ancestor's. Active state is not
    // checked on the way up.
    for (const Transform* t = transform; t; t = t->Parent()) {
        if (T* c = t->GetSceneObject()->GetComponent<T>()) return c;
    }
    return nullptr;
}

}  // namespace engine
