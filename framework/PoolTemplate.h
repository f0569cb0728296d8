#pragma once

#include <string>
#include <utility>

#include "engine/content/Assets.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"

namespace engine {
class Transform;
}

namespace Pellmoor {

// What a pool copies: a template object (in a scene, or the root of a template asset) or a
// template asset by name. Converts from either, so pools take both. Shared by the framework's
// ObjectPool and the game's GamePool.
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

// What both pools park their copies under: a new empty object named `name` under
// `containerParent`, keeping its world position, in the parent's scene (the active one without a
// parent), so it goes when that scene goes.
engine::Transform* NewPoolContainer(engine::Transform* containerParent, const std::string& name, bool active);

// A copy that is gone, or goes at the end of this frame, is never handed out again.
inline bool UsableCopy(const engine::SceneObject* object) {
    return object && !object->IsDestroying();
}

}  // namespace Pellmoor
