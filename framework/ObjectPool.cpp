#include "framework/ObjectPool.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIFadeGroup.h"

using engine::SceneObject;
using engine::Transform;

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(PoolObject);

namespace {

// A copy that is gone, or goes at the end of this frame, is never handed out again.
bool Usable(const SceneObject* object) {
    return object && !object->IsDestroying();
}

// The new object lands in the parent's scene, so it goes when that scene goes.
Transform* NewContainer(Transform* containerParent, const std::string& name, bool active) {
    engine::Engine& engine = engine::Engine::Current();
    engine::Scene* scene = containerParent && containerParent->GetSceneObject()->GetScene()
                               ? containerParent->GetSceneObject()->GetScene()
                               : engine.ActiveScene();
    if (!scene)
        scene = &engine.CreateScene("Untitled");
    SceneObject* container = scene->CreateObject(name);
    if (!active)
        container->SetActive(false);
    container->GetTransform()->SetParent(containerParent, true);
    return container->GetTransform();
}

}  // namespace

SceneObject* PoolTemplate::Instantiate(Transform* parent) const {
    const SceneObject* original = object.Get();
    if (!original && asset)
        original = asset->Root();
    if (!original) {
        engine::Log::Error(asset.Name().empty()
                               ? std::string("[ObjectPool] Cannot make a copy: the template is missing")
                               : "[ObjectPool] Cannot make a copy: the template '" + asset.Name() +
                                     "' is missing");
        return nullptr;
    }
    // Made under the parent at once rather than moved there afterwards: the copy keeps its
    // local placement either way, and this way it belongs to the parent's scene.
    return engine::Engine::Current().Instantiate(*original, parent);
}

}  // namespace Pellmoor

// ---- the game's pool ------------------------------------------------------------------------

namespace Corvane {

ObjectPool::ObjectPool(Pellmoor::PoolTemplate objectTemplate, int initialSize, Transform* parent)
    : objectTemplate(std::move(objectTemplate)), parent(parent) {
    for (int i = 0; i < initialSize; ++i) {
        if (SceneObject* copy = CreateObject())
            copy->SetActive(false);
    }
}

Transform* ObjectPool::CreatePoolContainer(Transform* containerParent, const std::string& poolContainerName) {
    return Pellmoor::NewContainer(containerParent, poolContainerName, true);
}

SceneObject* ObjectPool::CreateObject() {
    SceneObject* copy = objectTemplate.Instantiate(parent.Get());
    if (copy)
        instantiatedObjects.emplace_back(copy);
    return copy;
}

SceneObject* ObjectPool::GetObject() {
    SceneObject* found = nullptr;
    for (const auto& ref : instantiatedObjects) {
        SceneObject* copy = ref.Get();
        if (Pellmoor::Usable(copy) && !copy->ActiveSelf()) {
            found = copy;
            break;
        }
    }
    if (!found)
        found = CreateObject();
    if (found)
        found->SetActive(true);
    return found;
}

SceneObject* ObjectPool::GetObject(Transform* newParent) {
    SceneObject* copy = GetObject();
    if (copy)
        copy->GetTransform()->SetParent(newParent, false);
    return copy;
}

void ObjectPool::ReturnObjectToPool(SceneObject* obj) {
    if (!obj)
        return;
    obj->SetActive(false);
    obj->GetTransform()->SetParent(parent.Get(), false);
}

void ObjectPool::ReturnAllObjectsToPool() {
    for (const auto& ref : instantiatedObjects) {
        if (SceneObject* copy = ref.Get())
            ReturnObjectToPool(copy);
    }
}

void ObjectPool::DestroyAllObjects() {
    for (const auto& ref : instantiatedObjects) {
        if (SceneObject* copy = ref.Get())
            engine::Engine::Current().Destroy(copy);
    }
    instantiatedObjects.clear();
}

}  // namespace Corvane

// ---- the framework's pool -------------------------------------------------------------------

namespace Pellmoor {

ObjectPool::ObjectPool(PoolTemplate objectTemplate, int initialSize, Transform* parent,
                       PoolBehaviour poolBehaviour)
    : objectTemplate(std::move(objectTemplate)), parent(parent), poolBehaviour(poolBehaviour) {
    for (int i = 0; i < initialSize; ++i)
        CreateObject();
}

ObjectPool::~ObjectPool() {
    // The copies outlive the pool in the scene; their markers must not point at it.
    for (const auto& ref : poolObjects) {
        if (PoolObject* marker = ref.Get(); marker && marker->pool == this)
            marker->pool = nullptr;
    }
}

Transform* ObjectPool::CreatePoolContainer(Transform* containerParent, const std::string& name) {
    return NewContainer(containerParent, name, false);
}

PoolObject* ObjectPool::CreateObject() {
    SceneObject* copy = objectTemplate.Instantiate(parent.Get());
    if (!copy)
        return nullptr;
    // A template that is itself a pooled copy brings a (reset) marker along: reuse it.
    PoolObject* marker = copy->GetComponent<PoolObject>();
    if (!marker)
        marker = copy->AddComponent<PoolObject>();
    marker->pool = this;
    marker->isInPool = false;
    if (poolBehaviour == PoolBehaviour::FadeGroup)
        FadeGroupOf(*marker);
    poolObjects.emplace_back(marker);
    ReturnObjectToPool(marker);
    return marker;
}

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
    if (!poolObject || !Usable(poolObject->GetSceneObject()))
        return;
    SceneObject* object = poolObject->GetSceneObject();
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
    if (marker && marker->pool) {
        marker->pool->ReturnObjectToPool(marker);
        return;
    }
    engine::Log::Warning("[ObjectPool] ReturnToPool: The SceneObject " +
                         (sceneObject ? sceneObject->Name() : std::string("(none)")) +
                         " does not belong to any pool.");
}

SceneObject* ObjectPool::GetObject() {
    bool instantiated = false;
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
        if (candidate && candidate->isInPool && Usable(candidate->GetSceneObject())) {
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
    if (poolBehaviour == PoolBehaviour::FadeGroup) {
        engine::FadeGroup* group = FadeGroupOf(*marker);
        group->SetAlpha(1);
        group->SetInteractable(true);
        group->SetBlocksInput(true);
    } else {
        object->SetActive(true);
    }
    marker->isInPool = false;
    if (moveUnder)
        object->GetTransform()->SetParent(newParent, false);
    return object;
}

void ObjectPool::ReturnAllObjectsToPool() {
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
