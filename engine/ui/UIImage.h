#pragma once

#include "engine/core/Fields.h"
#include "engine/render/RenderTypes.h"
#include "engine/ui/UIGraphic.h"

namespace engine {

class Sprite;

// A sprite drawn in its UI rectangle: stretched over it, 9-sliced when the sprite has a border
// (corners keep their size, so a button of any width keeps round corners), fitted inside it at
// the sprite's own aspect when `preserveAspect` is set, or partly filled (a bar, a ring timer).
// Without a sprite it fills its rectangle with its colour (dim backgrounds, plain bars).
class Image : public Graphic {
public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial };
    // Where the fill starts: horizontal fills go from the left unless Right, vertical ones from
    // the bottom unless Top; a radial fill starts at this edge's middle (Top: twelve o'clock).
    enum class FillOrigin { Bottom, Right, Top, Left };

    AssetRef<Sprite> sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    FillOrigin fillOrigin = FillOrigin::Top;
    bool fillClockwise = true;
    bool preserveAspect = false;
    // Local units per sprite pixel in the 9-slice border (1: a 44 px border is 44 reference
    // units wide).
    float borderScale = 1;

    float FillAmount() const { return fillAmount; }
    void SetFillAmount(float value);
    // Sizes the rectangle to the sprite's own pixels.
    void SetNativeSize();

    void Draw(UIDrawContext& context) override;
    // Draws the picture with this colour (a mask draws its shape this way).
    void DrawWith(UIDrawContext& context, Color color) const;
    // The part of the rectangle the picture covers (the fitted one with `preserveAspect`).
    RectF DrawnRect() const;

    void VisitFields(FieldVisitor& v) override;

private:
    void DrawFilled(UIDrawContext& context, const Affine2D& toScreen, RectF rect, Color color) const;
    void DrawRadial(UIDrawContext& context, const Affine2D& toScreen, RectF rect, Color color) const;

    float fillAmount = 1;
};

}  // namespace engine
