/*
 * Multiplies the object's scale by a single factor taken from the main camera's view and the
 * sprite's unscaled size.
 */
#include "gameplay/BackgroundScaler.h"

#include "engine/render/Camera.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/render/SpriteRenderer.h"

ENGINE_REGISTER_COMPONENT(BackgroundScaler);

void BackgroundScaler::Scale() {
    const engine::Camera* camera = engine::Camera::Main();
    auto* renderer = GetComponent<engine::SpriteRenderer>();
    if (!camera || !renderer || !renderer->sprite) {
        engine::Log::Warning("BackgroundScaler on '" + GetSceneObject()->Name() +
                             "': needs a main camera and a sprite renderer with a sprite; left as it is");
        return;
    }
    const float h = camera->WorldHeight();
    const float w = h * camera->Aspect();
    const engine::Vec2 extents = renderer->sprite->Size() * 0.5f;
    if (extents.x <= 0 || extents.y <= 0)
        return;
    // The longer side of the view decides. A view 5 wide and 10 high with a 4 by 8 sprite gives 10
    // / 8 = 1.25.
    const float s = h <= w ? w / (2 * extents.x) : h / (2 * extents.y);
    engine::Transform* t = GetTransform();
    t->SetPosition({0, 0, 0});
    // The factor multiplies the scale already there, so a second call to Scale would apply it
    // again.
    engine::Vec3 scale = t->LocalScale();
    t->SetLocalScale({scale.x * s, scale.y * s, scale.z});
}
