/*
 * Gives drawn widgets their shared fields, final colour, rectangle and default hit test.
 */
#include "engine/ui/UIGraphic.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/UIRect.h"

namespace engine {

Affine2D UIDrawContext::ToScreen(const Transform& transform) const {
    // The right-hand matrix applies first: local to world, then world to screen.
    return worldToScreen * transform.LocalToWorld();
}

void Graphic::VisitGraphicFields(FieldVisitor& v) {
    v.Field("color", color);
    v.Field("takesInput", takesInput);
}

Color Graphic::DrawColor(const UIDrawContext& context) const {
    Color c = color * tint;
    // Colour alpha 0.5 under groups at 0.5 draws at 0.25.
    c.a *= context.alpha;
    return c;
}

UIRect* Graphic::Rect() const {
    return dynamic_cast<UIRect*>(GetTransform());
}

bool Graphic::HitTest(Vec2 local) const {
    UIRect* rect = Rect();
    return rect && RectContains(rect->Rect(), local);
}

}  // namespace engine
