#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "framework/PoolObject.h"
#include "framework/PoolTemplate.h"
#include "framework/WeakHandle.h"

namespace engine {
class FadeGroup;
class Transform;
}  // namespace engine

namespace Pellmoor {

// The framework's pool of template copies (the rows of the scrolling list handlers). Each copy
// carries a PoolObject marker; a free copy is hidden either by deactivating it or by making
// its fade group transparent and untouchable. The pool owns its copies: they stay scene
// objects until DestroyAllObjects or the end of the scene. A plain class held by its user;
// the markers keep a weak handle back to it, so it is neither copied nor moved (hold it in a
// unique_ptr or an optional to create it later).
class ObjectPool {
public:
    enum class PoolBehaviour : std::int32_t {
        Activation = 0,  // a free copy is deactivated
        FadeGroup = 1,   // a free copy stays active, faded out and ignoring input
    };

    ObjectPool(PoolTemplate objectTemplate, int initialSize, engine::Transform* parent,
               PoolBehaviour poolBehaviour);
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    // A new empty object named `name`, inactive, under `containerParent` keeping its world
    // position: copies parked there are not shown even when they are active themselves.
    static engine::Transform* CreatePoolContainer(engine::Transform* containerParent,
                                                  const std::string& name);

    // The oldest free copy, or a new one, shown and left under the pool's parent.
    // `instantiated` tells whether a new copy had to be made. Null only when the template is
    // missing.
    engine::SceneObject* GetObject();
    engine::SceneObject* GetObject(bool& instantiated);
    // Then moved under `parent`, keeping its local placement.
    engine::SceneObject* GetObject(engine::Transform* parent);
    engine::SceneObject* GetObject(engine::Transform* parent, bool& instantiated);
    template <class T>
    T* GetObject() {
        bool instantiated = false;
        return As<T>(TakeObject(nullptr, instantiated, false));
    }
    template <class T>
    T* GetObject(bool& instantiated) {
        return As<T>(TakeObject(nullptr, instantiated, false));
    }
    template <class T>
    T* GetObject(engine::Transform* parent) {
        bool instantiated = false;
        return As<T>(TakeObject(parent, instantiated, true));
    }
    template <class T>
    T* GetObject(engine::Transform* parent, bool& instantiated) {
        return As<T>(TakeObject(parent, instantiated, true));
    }

    // Parks the copy: under the pool's parent, hidden, marked free. Returning a parked copy
    // again changes nothing.
    void ReturnObjectToPool(PoolObject* poolObject);
    // Any scene object: parked by the pool that made it, or a warning when none did.
    static void ReturnObjectToPool(engine::SceneObject* sceneObject);
    // Every copy, free or not.
    void ReturnAllObjectsToPool();
    // Destroys every copy (at the end of the frame) and forgets them.
    void DestroyAllObjects();

    // The marker of every copy, in creation order.
    const std::vector<engine::Ref<PoolObject>>& PoolObjects() const { return poolObjects; }
    PoolBehaviour Behaviour() const { return poolBehaviour; }

private:
    PoolObject* CreateObject();
    engine::SceneObject* TakeObject(engine::Transform* newParent, bool& instantiated, bool moveUnder);
    engine::FadeGroup* FadeGroupOf(PoolObject& marker) const;
    template <class T>
    static T* As(engine::SceneObject* object) {
        return object ? object->GetComponent<T>() : nullptr;
    }

    PoolTemplate objectTemplate;
    std::vector<engine::Ref<PoolObject>> poolObjects;
    // Where returned copies rest.
    engine::Ref<engine::Transform> parent;
    PoolBehaviour poolBehaviour;
    // Ends the markers' handles to this pool when it goes.
    HandleSource handles;
};

}  // namespace Pellmoor
