#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

// The orthographic world camera. It looks at its object's position (rotation and scale are
// not used) and shows `orthographicSize` world units above and below its centre; the width
// follows the aspect of the game area the renderer draws into. Screen points are pixels of
// that game area, origin at the bottom-left, y up (the UI overlay's space).
class Camera : public Component {
public:
    // Half the visible height, in world units.
    float orthographicSize = 5;
    // The game area is cleared with this before the world is drawn.
    Color backgroundColor{0x1b / 255.0f, 0x1e / 255.0f, 0x3c / 255.0f, 1};

    void VisitFields(FieldVisitor& v) override;

    // The first active camera tagged "MainCamera", else the first active camera; null when none.
    static Camera* Main();
    // Active cameras, in the order they became active.
    static const std::vector<Camera*>& AllCameras();

    // Pixels of the game area: the renderer's, or the 1080 × 1920 reference without one.
    int PixelWidth() const;
    int PixelHeight() const;
    float Aspect() const;
    // Screen pixels per world unit.
    float PixelsPerUnit() const;
    // Visible size in world units.
    float WorldHeight() const { return 2 * orthographicSize; }
    float WorldWidth() const { return WorldHeight() * Aspect(); }

    // z passes through unchanged.
    Vec3 WorldToScreenPoint(Vec3 world) const;
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    // The same mapping as a matrix (world → screen points).
    Affine2D WorldToScreen() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
