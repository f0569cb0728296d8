/*
 * Places a sprite in the world. LocalRect gives its rectangle around the pivot with the flips
 * applied, and both Bounds and DrawWorld start from that rectangle before applying the object's
 * transform.
 */
#include "engine/render/SpriteRenderer.h"

#include <algorithm>

#include "engine/core/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/core/Transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(SpriteRenderer);

void SpriteRenderer::VisitFields(FieldVisitor& v) {
    v.Field("sprite", sprite);
    v.Field("color", color);
    v.Field("sortingOrder", sortingOrder);
    v.Field("flipX", flipX);
    v.Field("flipY", flipY);
}

RectF SpriteRenderer::LocalRect() const {
    const Sprite* s = sprite.Get();
    if (!s)
        return {};
    Vec2 min = s->LocalMin(), size = s->Size();
    // Mirroring about the pivot at 0 turns the old right edge into the new left one. With width 2
    // and pivot 0.25, x runs from -0.5 to 1.5, and flipped from -1.5 to 0.5.
    if (flipX)
        min.x = -(min.x + size.x);
    if (flipY)
        min.y = -(min.y + size.y);
    return {min.x, min.y, size.x, size.y};
}

Bounds SpriteRenderer::Bounds() const {
    Vec3 position = GetTransform()->Position();
    if (!sprite)
        return engine::Bounds{position, {0, 0, 0}};
    const Affine2D& m = GetTransform()->LocalToWorld();
    RectF r = LocalRect();
    Vec2 corners[4] = {
        {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    // Seeded from a real corner, since starting at zero would stretch the box to the world origin.
    Vec2 lo = m.Apply(corners[0]), hi = lo;
    for (const Vec2& c : corners) {
        Vec2 p = m.Apply(c);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return engine::Bounds{{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, position.z},
                          {(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, 0}};
}

void SpriteRenderer::DrawWorld(Renderer& renderer, const Camera&) {
    const Sprite* s = sprite.Get();
    if (!s || color.a <= 0)
        return;
    renderer.DrawSprite(s, renderer.WorldToScreen() * GetTransform()->LocalToWorld(), LocalRect(), color,
                        flipX, flipY);
}

}  // namespace engine
