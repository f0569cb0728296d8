/*
 * Keeps a scene's objects in one flat owning list, while the tree itself lives in their
 * transforms. Release and Adopt pass ownership out of and into that list, and objects marked for
 * destruction stay in it until RemoveDestroyed sweeps them out.
 */
#include "engine/core/Scene.h"

#include <algorithm>

namespace engine {

Scene::~Scene() = default;

SceneObject* Scene::CreateObject(std::string objectName, std::unique_ptr<Transform> transform) {
    // The SceneObject constructor is private, which make_unique could not reach.
    auto object = std::unique_ptr<SceneObject>(new SceneObject(this, std::move(objectName), std::move(transform)));
    SceneObject* raw = object.get();
    objects.push_back(std::move(object));
    // Comes after the object is in the list, so that code run by activation can already find it.
    // raw survives growth of the list, since only the unique_ptrs move.
    raw->UpdateActiveInHierarchy(true);
    return raw;
}

std::vector<SceneObject*> Scene::RootObjects() const {
    std::vector<SceneObject*> roots;
    for (const auto& object : objects)
        if (!object->GetTransform()->Parent()) roots.push_back(object.get());
    return roots;
}

SceneObject* Scene::FindRoot(const std::string& objectName) const {
    for (const auto& object : objects)
        if (!object->GetTransform()->Parent() && object->Name() == objectName) return object.get();
    return nullptr;
}

void Scene::Adopt(std::unique_ptr<SceneObject> object) {
    object->scene = this;
    objects.push_back(std::move(object));
}

// Null when this scene does not own the object. The object's scene pointer is left as it was until
// Adopt sets it.
std::unique_ptr<SceneObject> Scene::Release(SceneObject* object) {
    auto it = std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.get() == object; });
    if (it == objects.end()) return nullptr;
    std::unique_ptr<SceneObject> out = std::move(*it);
    objects.erase(it);
    return out;
}

void Scene::RemoveDestroyed() {
    if (!hasDestroyed) return;
    // Cleared before anything is freed, so a flag set while the objects are being destroyed is
    // kept for the next call.
    hasDestroyed = false;
    // Deleting one object may not touch another, so collect first, then free.
    std::vector<std::unique_ptr<SceneObject>> dead;
    // Stable, because the survivors must keep their order: FindRoot returns the first match.
    auto keep = std::stable_partition(objects.begin(), objects.end(), [](const auto& o) { return !o->IsDestroying(); });
    for (auto it = keep; it != objects.end(); ++it) dead.push_back(std::move(*it));
    objects.erase(keep, objects.end());
}

}  // namespace engine
