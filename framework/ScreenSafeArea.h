#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/RenderTypes.h"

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
