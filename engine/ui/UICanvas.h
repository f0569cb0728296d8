#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UIRect.h"

namespace engine {

class Camera;

// The root of a tree of widgets, drawn over the world. Its tree is laid out at a reference
// size (1080 × 1920 for a portrait phone) and scaled to the game area, matching its width, its
// height or a blend of the two. In the overlay mode its world space is the game area in pixels
// (origin bottom-left, y up); in the camera mode it covers the camera's view in world units,
// and screen points go through that camera.
//
// Canvases sit at the top of their tree (an object without a UI parent). Several canvases
// draw in ascending sort order; the pointer goes to the highest one first.
class UICanvas : public Component {
public:
    enum class RenderMode { Overlay, Camera };

    RenderMode renderMode = RenderMode::Overlay;
    // The camera of the camera mode; empty means the main camera.
    Ref<Camera> camera;
    Vec2 referenceResolution{1080, 1920};
    // 0 matches the width, 1 the height, between them a blend.
    float match = 0.5f;
    int sortOrder = 0;

    // Screen pixels per reference unit.
    float ScaleFactor() const;
    // The camera screen points go through: null in the overlay mode.
    const Camera* WorldCamera() const;
    // Fits the canvas's rectangle to the screen (done before every layout pass).
    void UpdateRect();
    UIRect* Rect() const;

    // Active canvases at the top of their trees, lowest sort order first (the drawing order).
    static std::vector<UICanvas*> Roots();
    // The first canvas from this transform upwards, or null.
    static UICanvas* Of(const Transform* transform);
    // The canvas camera of a widget: the world camera of its canvas when that canvas is not
    // an overlay, else null (screen points then map without a camera).
    static const Camera* CameraOf(const Transform* transform);

    // The game area's size in pixels (the renderer's; the reference size without one) and the
    // part of it that no notch or rounded corner covers.
    static Vec2 ScreenSize();
    static RectF SafeArea();

    void VisitFields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
