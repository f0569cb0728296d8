#pragma once

#include <string_view>

struct SDL_Surface;

// A tiny built-in 5x7 pixel font for the contact sheet's captions, so the preview tool needs no
// font file. Letters are drawn upper-case; unknown characters are left blank.
class BitmapFont {
public:
    static constexpr int glyphWidth = 5;
    static constexpr int glyphHeight = 7;

    // Draws text with its top-left corner at (x, y); each font pixel becomes scale x scale pixels.
    static void Draw(SDL_Surface* target, std::string_view text, int x, int y, int scale, unsigned rgb);
    static int Width(std::string_view text, int scale) {
        return static_cast<int>(text.size()) * (glyphWidth + 1) * scale;
    }
};
