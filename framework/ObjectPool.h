#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"

namespace engine {
class FadeGroup;
class Transform;
}  // namespace engine

namespace Pellmoor {

// What a pool copies: a template object (in a scene, or the root of a template asset) or a
// template asset by name. Converts from either, so pools take both.
class PoolTemplate {
public:
    PoolTemplate(engine::SceneObject* object) : object(object) {}
    PoolTemplate(const engine::Ref<engine::SceneObject>& object) : object(object) {}
    PoolTemplate(engine::AssetRef<engine::Template> asset) : asset(std::move(asset)) {}

    // A copy under `parent` keeping the template's local placement (at the root of the active
    // scene without a parent); null, with an error line, when there is nothing to copy.
    engine::SceneObject* Instantiate(engine::Transform* parent) const;

private:
    engine::Ref<engine::SceneObject> object;
    engine::AssetRef<engine::Template> asset;
};

}  // namespace Pellmoor

namespace Corvane {

// The game's pool of template copies (flying coins, knife collection cells). A copy counts as
// free exactly when its own active flag is off, so a copy its user deactivates without
// returning it is handed out again by the next get. The pool owns its copies: they live as
// scene objects under `parent` until DestroyAllObjects or the end of the scene. A plain class,
// held by the component that uses it.
class ObjectPool {
public:
    ObjectPool(Pellmoor::PoolTemplate objectTemplate, int initialSize, engine::Transform* parent);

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

namespace Pellmoor {

class ObjectPool;

// Marks a copy made by a framework pool; added by the pool, never authored.
class PoolObject : public engine::Component {
public:
    // The copy is free, parked under its pool's parent.
    bool isInPool = false;
    // The pool that made the copy; cleared when that pool goes away.
    ObjectPool* pool = nullptr;
    // The copy's fade group; set only for pools that hide by fading.
    engine::Ref<engine::FadeGroup> fadeGroup;
};

// The framework's pool of template copies (the rows of the scrolling list handlers). Each copy
// carries a PoolObject marker; a free copy is hidden either by deactivating it or by making
// its fade group transparent and untouchable. The pool owns its copies: they stay scene
// objects until DestroyAllObjects or the end of the scene. A plain class held by its user;
// the markers point back at it, so it is neither copied nor moved (hold it in a unique_ptr or
// an optional to create it later).
class ObjectPool {
public:
    enum class PoolBehaviour : std::int32_t {
        Activation = 0,  // a free copy is deactivated
        FadeGroup = 1,   // a free copy stays active, faded out and ignoring input
    };

    ObjectPool(PoolTemplate objectTemplate, int initialSize, engine::Transform* parent,
               PoolBehaviour poolBehaviour);
    ~ObjectPool();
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
};

}  // namespace Pellmoor
