/*
 * Keeps one shared canvas for the overlay views and builds templates under it. Build makes the
 * canvas on demand through Canvas, and FindPart then looks up pieces of the built copy, logging
 * those that are absent. A failed Build can be passed straight on, because FindPart accepts a null
 * root.
 */
#include "services/ServicesOverlay.h"

#include <memory>

#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIRect.h"

namespace services {

namespace {

engine::Ref<engine::SceneObject>& CanvasObject() {
    static engine::Ref<engine::SceneObject> canvas;
    return canvas;
}

}  // namespace

engine::UIRect* ServicesOverlay::Canvas() {
    // Taken by reference, so the assignment below updates the shared handle.
    auto& canvas = CanvasObject();
    // A Ref reads empty once its engine is gone, so each engine gets its own canvas.
    if (!canvas || canvas->IsDestroying()) {
        engine::Engine& e = engine::Engine::Current();
        engine::SceneObject* object =
            e.PersistentScene().CreateObject("ServicesOverlay", std::make_unique<engine::UIRect>());
        object->AddComponent<engine::UICanvas>()->sortOrder = kSortOrder;
        canvas = object;
    }
    // The cast holds because the object was created with a UIRect as its transform.
    return static_cast<engine::UIRect*>(canvas->GetTransform());
}

engine::SceneObject* ServicesOverlay::Build(const std::string& templateName) {
    engine::Engine& e = engine::Engine::Current();
    auto prototype = e.GetAssets().Load<engine::Template>(templateName);
    if (!prototype)
        return nullptr;  // the assets have reported why
    return e.Instantiate(*prototype, Canvas());
}

engine::SceneObject* ServicesOverlay::FindPart(engine::SceneObject* root, const std::string& templateName,
                                               const std::string& path) {
    // Quiet on purpose: Build's failure has been reported already.
    if (!root)
        return nullptr;
    if (engine::Transform* t = root->GetTransform()->Find(path))
        return t->GetSceneObject();
    ReportMissing(templateName, path);
    return nullptr;
}

void ServicesOverlay::ReportMissing(const std::string& templateName, const std::string& what) {
    engine::Log::Error("templates/" + templateName + ".json: the part " + what + " is missing");
}

void OverlayBackKey::Update() {
    // An empty std::function would throw when called, so it is tested first.
    if (onBack && engine::Input::BackPressed())
        onBack();
}

}  // namespace services
