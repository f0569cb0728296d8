#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Renderer;
struct UIDrawContext;

// Clips the widgets under it: to its rectangle, or to the shape of the sprite of the image on
// the same object, so that a picture drawn inside shows only where that sprite is (the locked
// look of a knife: a dark fill in the knife's outline). The pointer cannot hit its children
// outside its rectangle. Switch it off with its enabled flag.
//
// The rectangle mode is a clip rectangle (the screen-aligned bounds of a turned mask). The
// sprite mode draws the children into an off-screen texture, multiplies that by the sprite's
// alpha and puts the result on the screen: with a custom blend mode where the renderer has
// one, else on the processor (the software renderer). With the blend mode each mask keeps its
// own texture, the size of its box, and a frame whose children and shape draw as in the last
// one only puts that texture down again. A sprite mask inside another sprite mask clips to its
// rectangle.
class Mask : public Component {
public:
    enum class Shape { Rect, Sprite };

    Mask();
    ~Mask() override;

    Shape shape = Shape::Rect;
    // Draw the mask's own image too (off: it only cuts).
    bool showMaskGraphic = true;

    // A point in world space of the canvas lies inside the clip.
    bool Contains(Vec2 world) const;

    // Called by the canvas pass around the children of the mask's object; false when nothing
    // of them can show (then EndChildren is not called).
    bool BeginChildren(UIDrawContext& context);
    void EndChildren(UIDrawContext& context);

    void VisitFields(FieldVisitor& v) override;

    // Runs the off-screen path once, on a pixel, before a sprite mask first needs it: a browser
    // drawing WebGL on the processor compiles each new drawing state when it is first used,
    // and the frame a popup opens in would pay for all of them. Called by the UI after its
    // canvases; a no-op where the renderer is the software one or no mask was ever made.
    static void Prepare(Renderer& renderer);

private:
    void DrawShape(UIDrawContext& context) const;

    enum class Mode { None, Clip, Shape, Probe };
    Mode mode = Mode::None;
    bool ownLayer = false;      // drawing into `layer` (the blend mode path)
    int box[4] = {0, 0, 0, 0};  // pixels of the game area, rows down: x, y, w, h
    void* previousTarget = nullptr;
    // What the probe of this frame saw of the children and the shape, and in which frame.
    std::uint64_t probedKey = 0;
    long long probedFrame = -1;
    std::unique_ptr<struct MaskLayer> layer;
};

}  // namespace engine
