#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Fields.h"
#include "engine/ui/UIGraphic.h"
#include "engine/ui/UILayout.h"

struct SDL_Surface;

namespace engine {

class Font;
class Renderer;
class Texture;

// A text label. It is drawn into a texture with SDL_ttf at the exact pixel size it shows at
// (font size × canvas scale × the label's own scale), so it stays sharp at any window size,
// and again only when its text, font, size, wrapping or shadow softness change; colour and
// alpha are a tint, so fades and colour animations cost nothing. Lines wrap at the
// rectangle's width (at spaces; a word longer than a line is cut) and the block is aligned
// inside the rectangle. The optional shadow is a blurred copy drawn behind, offset.
//
// Without a font the label uses "plain". A font that cannot be found is reported (by the
// content loader, or once by the label) and the label draws nothing.
class Text : public Graphic {
public:
    Text();
    ~Text() override;

    AssetRef<Font> font;
    // Em height in local (reference) units.
    float fontSize = 48;
    UIAlignment alignment = UIAlignment::MiddleCenter;
    bool wrap = true;
    // Make the text smaller until it fits the rectangle.
    bool shrinkToFit = false;
    // Multiplies the font's line distance.
    float lineSpacing = 1;
    bool shadow = false;
    Color shadowColor{0, 0, 0, 0.55f};
    // Local units; y up, so (0, -4) drops the shadow below the text.
    Vec2 shadowOffset{0, -4};
    // Blur radius in local units.
    float shadowSoftness = 4;

    const std::string& GetText() const { return text; }
    void SetText(std::string value);

    void Draw(UIDrawContext& context) override;

    // How many times the label has been drawn into a texture, and the last one's size in
    // pixels and font size in pixels (tests, benchmarks).
    int RasterCount() const { return rasterCount; }
    Vec2 RasterSize() const { return {static_cast<float>(blockWidth), static_cast<float>(blockHeight)}; }
    int RasterPixelSize() const { return usedPixelSize; }

    void VisitFields(FieldVisitor& v) override;

private:
    // What a raster depends on besides the text.
    struct Key {
        const Font* font = nullptr;
        int pixelSize = 0;
        int wrapWidth = -1;               // pixels; -1 without wrapping
        int boxWidth = 0, boxHeight = 0;  // pixels, when shrinking to fit
        float lineSpacing = 1;
        int horizontal = 0;            // 0, 1, 2: left, centre, right
        int softness = 0;              // pixels, 0 without shadow
        std::uint32_t ink = 0xffffff;  // RGB the glyphs are drawn in
        std::uint32_t shade = 0;       // ARGB of the shadow
        bool operator==(const Key&) const = default;
    };

    const Font* CurrentFont();
    void Rasterise(Renderer& renderer, const Key& wanted);

    std::string rasterText;  // the text of the raster

    std::string text;
    Key key;
    bool rastered = false;
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Texture> shadowTexture;
    int blockWidth = 0, blockHeight = 0, shadowPad = 0, shadowFactor = 1;
    int usedPixelSize = 0;
    int rasterCount = 0;
    bool reportedFont = false;
};

}  // namespace engine
