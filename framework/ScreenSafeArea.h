#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/RenderTypes.h"

namespace engine {
class UIRect;
}

namespace Pellmoor {

// Fits its own UI rectangle's anchors to the device's safe area (clear of notches and rounded
// corners), once, on creation. Later changes of the safe area are not followed.
class ScreenSafeArea : public engine::Component {
protected:
    void Awake() override;

private:
    engine::Ref<engine::UIRect> rectangle;
    // Pixels from the bottom-left of the game area.
    engine::RectF rectSafeArea;
    // Fractions of the screen.
    engine::Vec2 minAnchor;
    engine::Vec2 maxAnchor;
};

}  // namespace Pellmoor
