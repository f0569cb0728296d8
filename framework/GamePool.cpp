/*
 * Hands out copies of a template and takes them back, with each copy's own active flag as the only
 * record of whether it is free. A get scans the copies in creation order and makes another one
 * only when the scan finds none; a return switches the flag off and moves the copy under the
 * pool's parent.
 */
#include "framework/GamePool.h"

#include "engine/core/Engine.h"
#include "engine/core/Transform.h"

using engine::SceneObject;
using engine::Transform;

namespace Corvane {

GamePool::GamePool(Pellmoor::PoolTemplate objectTemplate, int initialSize, Transform* parent)
    : objectTemplate(std::move(objectTemplate)), parent(parent) {
    // CreateObject leaves the copy's active flag alone, so it is cleared here; a copy left active
    // would count as taken.
    for (int i = 0; i < initialSize; ++i) {
        if (SceneObject* copy = CreateObject())
            copy->SetActive(false);
    }
}

Transform* GamePool::CreatePoolContainer(Transform* containerParent, const std::string& poolContainerName) {
    return Pellmoor::NewPoolContainer(containerParent, poolContainerName, true);
}

SceneObject* GamePool::CreateObject() {
    SceneObject* copy = objectTemplate.Instantiate(parent.Get());
    if (copy)
        instantiatedObjects.emplace_back(copy);
    return copy;
}

SceneObject* GamePool::GetObject() {
    SceneObject* found = nullptr;
    for (const auto& ref : instantiatedObjects) {
        SceneObject* copy = ref.Get();
        // This tests the copy's own flag, so an active copy under an inactive parent still counts
        // as taken.
        if (Pellmoor::UsableCopy(copy) && !copy->ActiveSelf()) {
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

SceneObject* GamePool::GetObject(Transform* newParent) {
    SceneObject* copy = GetObject();
    if (copy)
        copy->GetTransform()->SetParent(newParent, false);
    return copy;
}

void GamePool::ReturnObjectToPool(SceneObject* obj) {
    if (!obj)
        return;
    obj->SetActive(false);
    obj->GetTransform()->SetParent(parent.Get(), false);
}

void GamePool::ReturnAllObjectsToPool() {
    for (const auto& ref : instantiatedObjects) {
        if (SceneObject* copy = ref.Get())
            ReturnObjectToPool(copy);
    }
}

void GamePool::DestroyAllObjects() {
    for (const auto& ref : instantiatedObjects) {
        if (SceneObject* copy = ref.Get())
            engine::Engine::Current().Destroy(copy);
    }
    // Destroyed copies must not be offered by the next get, which therefore starts with a new one.
    instantiatedObjects.clear();
}

}  // namespace Corvane
