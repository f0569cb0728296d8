/*
 * Lends out template copies and parks them again, tracking each through a PoolObject marker whose
 * flag says whether it is free. New copies are parked as soon as they are made, so new and reused
 * ones are shown by the same steps in TakeObject. The marker also holds a weak handle to its pool,
 * which lets the static return find the right pool from the scene object alone.
 */
#include "framework/ObjectPool.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIFadeGroup.h"

using engine::SceneObject;
using engine::Transform;

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(PoolObject);

ObjectPool::ObjectPool(PoolTemplate objectTemplate, int initialSize, Transform* parent,
                       PoolBehaviour poolBehaviour)
    : objectTemplate(std::move(objectTemplate)), parent(parent), poolBehaviour(poolBehaviour) {
    for (int i = 0; i < initialSize; ++i)
        CreateObject();
}

Transform* ObjectPool::CreatePoolContainer(Transform* containerParent, const std::string& name) {
    return NewPoolContainer(containerParent, name, false);
}

// Returns a parked copy, or null when the template gives none; the caller must still show it and
// clear its flag.
PoolObject* ObjectPool::CreateObject() {
    SceneObject* copy = objectTemplate.Instantiate(parent.Get());
    if (!copy)
        return nullptr;
    // A template that is itself a pooled copy brings a (reset) marker along: reuse it.
    PoolObject* marker = copy->GetComponent<PoolObject>();
    if (!marker)
        marker = copy->AddComponent<PoolObject>();
    // Set on a reused marker as well, so that the copy answers to this pool. Once the pool has
    // gone the handle reads null, and returning the copy only logs a warning.
    marker->pool = handles.HandleTo(this);
    marker->isInPool = false;
    if (poolBehaviour == PoolBehaviour::FadeGroup)
        FadeGroupOf(*marker);
    poolObjects.emplace_back(marker);
    ReturnObjectToPool(marker);
    return marker;
}

// The group is cached on the marker and looked up again, or added, once the cached one is gone or
// being destroyed.
engine::FadeGroup* ObjectPool::FadeGroupOf(PoolObject& marker) const {
    if (engine::FadeGroup* group = marker.fadeGroup.Get(); group && !group->IsDestroying())
        return group;
    SceneObject* object = marker.GetSceneObject();
    engine::FadeGroup* group = object->GetComponent<engine::FadeGroup>();
    if (!group)
        group = object->AddComponent<engine::FadeGroup>();
    marker.fadeGroup = group;
    return group;
}

void ObjectPool::ReturnObjectToPool(PoolObject* poolObject) {
    if (!poolObject || !UsableCopy(poolObject->GetSceneObject()))
        return;
    SceneObject* object = poolObject->GetSceneObject();
    // The copy is moved even if it is already parked, so one that was reparented meanwhile comes
    // back under the pool's parent.
    object->GetTransform()->SetParent(parent.Get(), false);
    if (poolBehaviour == PoolBehaviour::FadeGroup) {
        engine::FadeGroup* group = FadeGroupOf(*poolObject);
        group->SetAlpha(0);
        group->SetInteractable(false);
        group->SetBlocksInput(false);
    } else {
        object->SetActive(false);
    }
    poolObject->isInPool = true;
}

void ObjectPool::ReturnObjectToPool(SceneObject* sceneObject) {
    PoolObject* marker = sceneObject ? sceneObject->GetComponent<PoolObject>() : nullptr;
    // The copy goes to the pool recorded in its marker, whichever pool's user makes the call.
    if (ObjectPool* owner = marker ? marker->pool.Get() : nullptr) {
        owner->ReturnObjectToPool(marker);
        return;
    }
    engine::Log::Warning("[ObjectPool] ReturnToPool: The SceneObject " +
                         (sceneObject ? sceneObject->Name() : std::string("(none)")) +
                         " does not belong to any pool.");
}

SceneObject* ObjectPool::GetObject() {
    bool instantiated = false;
    // The copy is not moved, so if the pool's parent is an inactive container it stays unseen
    // until the caller moves it out.
    return TakeObject(nullptr, instantiated, false);
}

SceneObject* ObjectPool::GetObject(bool& instantiated) {
    return TakeObject(nullptr, instantiated, false);
}

SceneObject* ObjectPool::GetObject(Transform* newParent) {
    bool instantiated = false;
    return TakeObject(newParent, instantiated, true);
}

SceneObject* ObjectPool::GetObject(Transform* newParent, bool& instantiated) {
    return TakeObject(newParent, instantiated, true);
}

SceneObject* ObjectPool::TakeObject(Transform* newParent, bool& instantiated, bool moveUnder) {
    instantiated = false;
    PoolObject* marker = nullptr;
    for (const auto& ref : poolObjects) {
        PoolObject* candidate = ref.Get();
        // Freedom is read from the marker, not the active flag: a copy its user merely deactivates
        // stays taken until it is returned.
        if (candidate && candidate->isInPool && UsableCopy(candidate->GetSceneObject())) {
            marker = candidate;
            break;
        }
    }
    if (!marker) {
        marker = CreateObject();
        if (!marker)
            return nullptr;
        instantiated = true;
    }
    SceneObject* object = marker->GetSceneObject();
    // Undoes exactly what parking did, so both places must change together if a behaviour gains
    // another setting.
    if (poolBehaviour == PoolBehaviour::FadeGroup) {
        engine::FadeGroup* group = FadeGroupOf(*marker);
        group->SetAlpha(1);
        group->SetInteractable(true);
        group->SetBlocksInput(true);
    } else {
        object->SetActive(true);
    }
    marker->isInPool = false;
    // The separate flag is needed because a null `newParent` is passed on to SetParent as given
    // when a move was asked for, while the overloads without a parent leave the copy where it is.
    if (moveUnder)
        object->GetTransform()->SetParent(newParent, false);
    return object;
}

void ObjectPool::ReturnAllObjectsToPool() {
    // Markers that are gone read as null, which the return ignores.
    for (const auto& ref : poolObjects)
        ReturnObjectToPool(ref.Get());
}

void ObjectPool::DestroyAllObjects() {
    // The copies go with their markers: once forgotten, nothing would hide or reuse them.
    for (const auto& ref : poolObjects) {
        if (PoolObject* marker = ref.Get())
            engine::Engine::Current().Destroy(marker->GetSceneObject());
    }
    poolObjects.clear();
}

}  // namespace Pellmoor
