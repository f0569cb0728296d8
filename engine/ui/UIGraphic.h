#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Camera;
class Renderer;
class Transform;
class UIRect;

// What a widget needs to draw itself in the canvas pass.
struct UIDrawContext {
    Renderer& renderer;
    // The canvas's world space to screen points (identity for an overlay canvas).
    Affine2D worldToScreen;
    const Camera* camera = nullptr;
    // The product of the fade groups above the widget being drawn.
    float alpha = 1;

    // A transform's local space to screen points.
    Affine2D ToScreen(const Transform& transform) const;
};

// Base of the widgets that draw something in a UI rectangle (images, text labels): a colour
// and whether the pointer can hit it. The UI draws a canvas's tree in order, parents before
// children and siblings in their order, so later widgets cover earlier ones and the pointer
// goes to the last one drawn under it.
class Graphic : public Component {
public:
    Color GetColor() const { return color; }
    void SetColor(Color value) { color = value; }
    // Whether the pointer can hit this widget (and not what is behind it).
    bool TakesInput() const { return takesInput; }
    void SetTakesInput(bool value) { takesInput = value; }
    // Multiplies the colour when drawn, set by a button while pressed; never authored, so it
    // does not fight animations of the colour.
    Color Tint() const { return tint; }
    void SetTint(Color value) { tint = value; }
    // The colour to draw with: colour × tint, with the fade groups' alpha.
    Color DrawColor(const UIDrawContext& context) const;

    // The object's transform when it is a UI rectangle (it should be), else null.
    UIRect* Rect() const;

    virtual void Draw(UIDrawContext& context) { (void)context; }
    // A point in the widget's local space hits it: inside its rectangle by default.
    virtual bool HitTest(Vec2 local) const;

protected:
    // The fields every graphic shares ("color", "takesInput"); subclasses call it first.
    void VisitGraphicFields(FieldVisitor& v);

    Color color = Color::White();
    bool takesInput = true;
    Color tint = Color::White();
};

}  // namespace engine
