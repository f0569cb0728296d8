#pragma once

#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "framework/PoolTemplate.h"

namespace engine {
class Transform;
}

namespace Corvane {

// The game's pool of template copies (flying coins, knife collection cells). A copy counts as
// free exactly when its own active flag is off, so a copy its user deactivates without
// returning it is handed out again by the next get; copies carry no marker. The pool owns its
// copies: they live as scene objects under `parent` until DestroyAllObjects or the end of the
// scene. A plain class, held by the component that uses it.
class GamePool {
public:
    GamePool(Pellmoor::PoolTemplate objectTemplate, int initialSize, engine::Transform* parent);

    // A new active, empty object named `poolContainerName` under `containerParent`, keeping
    // its world position.
    static engine::Transform* CreatePoolContainer(engine::Transform* containerParent,
                                                  const std::string& poolContainerName);

    // The oldest free copy, or a new one; activated, left where it is in the hierarchy. Null
    // only when the template is missing.
    engine::SceneObject* GetObject();
    // Moved under `parent`, keeping its local placement.
    engine::SceneObject* GetObject(engine::Transform* parent);
    template <class T>
    T* GetObject() {
        engine::SceneObject* object = GetObject();
        return object ? object->GetComponent<T>() : nullptr;
    }
    template <class T>
    T* GetObject(engine::Transform* parent) {
        engine::SceneObject* object = GetObject(parent);
        return object ? object->GetComponent<T>() : nullptr;
    }

    // Deactivates the object and moves it under the pool's parent. Any object is taken.
    void ReturnObjectToPool(engine::SceneObject* obj);
    // Every copy, free or not.
    void ReturnAllObjectsToPool();
    // Destroys every copy (at the end of the frame) and forgets them.
    void DestroyAllObjects();

    // Every copy ever made, in creation order.
    const std::vector<engine::Ref<engine::SceneObject>>& InstantiatedObjects() const {
        return instantiatedObjects;
    }

private:
    engine::SceneObject* CreateObject();

    Pellmoor::PoolTemplate objectTemplate;
    // Grows, and shrinks only by DestroyAllObjects. A copy someone else destroyed reads empty
    // and is skipped.
    std::vector<engine::Ref<engine::SceneObject>> instantiatedObjects;
    // Where returned copies rest.
    engine::Ref<engine::Transform> parent;
};

}  // namespace Corvane
