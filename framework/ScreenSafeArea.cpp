/*
 * Turns the safe area's pixel rectangle into fractions of the screen size and sets them as the
 * anchors of this object's own rectangle.
 */
#include "framework/ScreenSafeArea.h"

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIRect.h"

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(ScreenSafeArea);

void ScreenSafeArea::Awake() {
    rectangle = dynamic_cast<engine::UIRect*>(GetTransform());
    if (!rectangle) {
        engine::Log::Error("[ScreenSafeArea] " + GetSceneObject()->Name() +
                           " has no UIRect to fit to the safe area.");
        return;
    }
    rectSafeArea = engine::UICanvas::SafeArea();
    engine::Vec2 screen = engine::UICanvas::ScreenSize();
    // A zero-sized game area (a window being created) would make the anchors NaN.
    if (screen.x <= 0 || screen.y <= 0)
        return;
    // On a 1000 x 2000 screen, a safe area at (0, 100) sized 1000 x 1800 gives anchors from (0,
    // 0.05) to (1, 0.95).
    minAnchor = {rectSafeArea.x / screen.x, rectSafeArea.y / screen.y};
    maxAnchor = {(rectSafeArea.x + rectSafeArea.width) / screen.x,
                 (rectSafeArea.y + rectSafeArea.height) / screen.y};
    rectangle->SetAnchorMin(minAnchor);
    rectangle->SetAnchorMax(maxAnchor);
}

}  // namespace Pellmoor
