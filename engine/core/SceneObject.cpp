/*
 * Attaches components to scene objects and carries active-state changes down the tree. An object
 * is effectively active when it has a scene, its own flag is set and its parent is active.
 * UpdateActiveInHierarchy caches that result and, on a change, stops routines if needed and
 * refreshes the components before it goes on to the children.
 */
#include "engine/core/SceneObject.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"

namespace engine {

SceneObject::SceneObject(Scene* s, std::string n, std::unique_ptr<Transform> t) : scene(s), name(std::move(n)) {
    if (!t) t = std::make_unique<Transform>();
    // The raw pointer is taken before ownership moves into components, and stays valid because the
    // transform itself does not move.
    transform = t.get();
    t->owner = this;
    components.push_back(std::move(t));
}

SceneObject::~SceneObject() = default;

void SceneObject::Attach(std::unique_ptr<Component> component) {
    component->owner = this;
    Component* raw = component.get();
    components.push_back(std::move(component));
    // Without a scene the object is a prototype, so its components must not go live.
    if (scene) raw->RefreshLive();
}

Component* SceneObject::AddComponentByName(const std::string& typeName) {
    const auto* type = TypeRegistry::FindComponent(typeName);
    if (!type) {
        Log::Error("SceneObject '" + name + "': unknown component type '" + typeName + "'");
        return nullptr;
    }
    auto component = type->create();
    Component* raw = component.get();
    Attach(std::move(component));
    return raw;
}

void SceneObject::SetActive(bool value) {
    if (activeSelf == value) return;
    activeSelf = value;
    if (!scene) return;
    Transform* parent = transform->Parent();
    // A root has no parent to hold it back, so it is treated as if under an active one.
    UpdateActiveInHierarchy(!parent || parent->GetSceneObject()->ActiveInHierarchy());
}

void SceneObject::UpdateActiveInHierarchy(bool parentActive) {
    bool now = scene && parentActive && activeSelf;
    // An unchanged state skips the components, but the children below are still visited and
    // compare for themselves.
    if (now != activeInHierarchy) {
        activeInHierarchy = now;
        // Routines stop when their object is deactivated, not when it comes back.
        if (!now)
            for (const auto& c : components) Engine::Current().StopRoutinesOf(c.get());
        RefreshComponents();
    }
    // Children can change while hooks run; walk by index.
    for (std::size_t i = 0; i < transform->Children().size(); ++i)
        transform->Children()[i]->GetSceneObject()->UpdateActiveInHierarchy(activeInHierarchy);
}

void SceneObject::RefreshComponents() {
    // Hooks may add components, which would invalidate iterators; with an index and a fresh size
    // the added ones are reached too.
    for (std::size_t i = 0; i < components.size(); ++i) components[i]->RefreshLive();
}

}  // namespace engine
