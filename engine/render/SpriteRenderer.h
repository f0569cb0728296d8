#pragma once

#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/render/RenderComponent.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Sprite.h"

namespace engine {

// An axis-aligned box in world space.
struct Bounds {
    Vec3 center;
    Vec3 extents;  // half the size
    Vec3 Min() const { return center - extents; }
    Vec3 Max() const { return center + extents; }
    Vec3 Size() const { return extents * 2; }
};

// Draws a sprite at its object's placement in the world pass. The game sizes the target and
// the knives from Bounds().
class SpriteRenderer : public RenderComponent {
public:
    AssetRef<Sprite> sprite;
    // Multiplies the picture; alpha fades it.
    Color color = Color::White();
    // Mirror the picture about the sprite's pivot.
    bool flipX = false;
    bool flipY = false;

    void VisitFields(FieldVisitor& v) override;

    // The axis-aligned box of the turned, scaled picture in world space; an empty box at the
    // object's position when there is no sprite.
    engine::Bounds Bounds() const;
    // The picture's rectangle in the object's own units (flips applied).
    RectF LocalRect() const;

    void DrawWorld(Renderer& renderer, const Camera& camera) override;
};

}  // namespace engine
