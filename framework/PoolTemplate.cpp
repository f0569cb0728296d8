#include "framework/PoolTemplate.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

using engine::SceneObject;
using engine::Transform;

namespace Pellmoor {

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

Transform* NewPoolContainer(Transform* containerParent, const std::string& name, bool active) {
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

}  // namespace Pellmoor
