/*
 * Rasterises a string at the size it has on screen and draws the result aligned in the label's
 * rectangle, over an optional blurred shadow. Draw gathers what the pixels depend on into a Key,
 * and calls Rasterise only when the key or the text has changed or the texture has lost its
 * handle. Rasterise breaks the text into lines, shrinks the font if asked, and makes the textures.
 * Measuring and breaking work in screen pixels, while the rectangle is in its own units, so Draw
 * multiplies by the scale on the way in and divides by it on the way out.
 */
#include "engine/ui/UIText.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIFont.h"
#include "engine/ui/UIRect.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Text);

namespace {

constexpr const char* kDefaultFont = "plain";
// Shrinking stops at this pixel size even if the text still does not fit; a label that starts out
// smaller is left as it is.
constexpr int kSmallestShrink = 6;

// Rounds to the nearest step, so 0.5 becomes 128, and clamps first so that a channel cannot spill
// into its neighbour.
Uint32 Byte(float v) {
    return static_cast<Uint32>(std::lround(Clamp01(v) * 255.0f));
}
Uint32 PackRgb(const Color& c) {
    return (Byte(c.r) << 16) | (Byte(c.g) << 8) | Byte(c.b);
}
Uint32 PackArgb(const Color& c) {
    return (Byte(c.a) << 24) | PackRgb(c);
}

// A failed measurement gives 0, the same as an empty string, so the line breaking takes such text
// as fitting.
int Width(TTF_Font* face, const std::string& s) {
    int w = 0, h = 0;
    if (s.empty() || TTF_SizeUTF8(face, s.c_str(), &w, &h) != 0)
        return 0;
    return w;
}

// Bytes of the UTF-8 sequence that starts with this byte.
std::size_t SequenceLength(unsigned char lead) {
    // A stray continuation byte or an invalid lead counts as one byte, so BreakWord moves forward
    // on malformed text too.
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xe)
        return 3;
    if ((lead >> 3) == 0x1e)
        return 4;
    return 1;
}

// Cuts a word that is wider than the line into pieces that fit (at least one character each).
void BreakWord(TTF_Font* face, const std::string& word, int width, std::vector<std::string>& lines) {
    std::string piece;
    for (std::size_t i = 0; i < word.size();) {
        // A sequence cut off by the end of the string is shortened to the bytes that are there.
        std::size_t n = std::min(SequenceLength(static_cast<unsigned char>(word[i])), word.size() - i);
        std::string next = piece + word.substr(i, n);
        // An empty piece takes its character whatever the width, so a line narrower than one glyph
        // still gets one character and the loop goes on.
        if (!piece.empty() && Width(face, next) > width) {
            lines.push_back(piece);
            piece = word.substr(i, n);
        } else {
            piece = std::move(next);
        }
        i += n;
    }
    if (!piece.empty())
        lines.push_back(piece);
}

// A negative width turns wrapping off, and only newlines split. There is at least one line in the
// result, and blank ones are kept: "a\n\nb" gives "a", "" and "b".
std::vector<std::string> BreakLines(TTF_Font* face, const std::string& text, int width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string paragraph =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (width < 0) {
            lines.push_back(paragraph);
        } else {
            std::string line;
            std::size_t at = 0;
            bool any = false;
            // After the last word `at` is one past the size, which ends the loop; the `<=` lets an
            // empty paragraph go through once.
            while (at <= paragraph.size()) {
                std::size_t space = paragraph.find(' ', at);
                std::string word =
                    paragraph.substr(at, space == std::string::npos ? std::string::npos : space - at);
                at = space == std::string::npos ? paragraph.size() + 1 : space + 1;
                // Runs of spaces give empty words, so wrapped text keeps single spaces between
                // words and loses those at the ends of a paragraph. Unwrapped text keeps them all.
                if (word.empty())
                    continue;
                std::string candidate = line.empty() ? word : line + " " + word;
                if (Width(face, candidate) <= width) {
                    line = std::move(candidate);
                    continue;
                }
                if (!line.empty())
                    lines.push_back(line);
                any = true;
                line.clear();
                if (Width(face, word) <= width) {
                    line = word;
                } else {
                    BreakWord(face, word, width, lines);
                    // The last piece becomes the open line again, so that following words can join
                    // it. With room for six equal characters, "abcdefgh ij" gives "abcdef" and
                    // then "gh ij".
                    if (!lines.empty()) {
                        line = lines.back();
                        lines.pop_back();
                    }
                }
            }
            // A blank paragraph still adds its empty line and so keeps its height.
            if (!line.empty() || !any)
                lines.push_back(line);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Lines and widths share their indices; all sizes are in pixels of the face that measured them.
struct Block {
    std::vector<std::string> lines;
    std::vector<int> widths;
    int width = 0, height = 0, lineSkip = 0;
};

Block Measure(TTF_Font* face, const std::string& text, int wrapWidth, float lineSpacing) {
    Block b;
    b.lines = BreakLines(face, text, wrapWidth);
    // At least one pixel, so that lines keep moving down however small the spacing.
    b.lineSkip = std::max(1, static_cast<int>(std::lround(TTF_FontLineSkip(face) * lineSpacing)));
    for (const std::string& line : b.lines) {
        b.widths.push_back(Width(face, line));
        b.width = std::max(b.width, b.widths.back());
    }
    // The last line counts with the face's full height, the others with the skip: three lines with
    // a height of 22 and a skip of 24 give 22 + 48 = 70. BreakLines returns at least one line, so
    // the subtraction cannot wrap around.
    b.height = TTF_FontHeight(face) + b.lineSkip * static_cast<int>(b.lines.size() - 1);
    return b;
}

// Puts a line of glyphs (straight alpha, all of the ink colour) into the block at (x, y): the
// coverages combine as layers do, without the darkened edges of a blend onto transparent black.
void MergeLine(SDL_Surface* line, SDL_Surface* block, int left, int top, Uint32 ink) {
    SDL_Surface* src = line;
    if (line->format->format != SDL_PIXELFORMAT_ARGB8888)
        src = SDL_ConvertSurfaceFormat(line, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!src)
        return;
    SDL_LockSurface(src);
    for (int y = 0; y < src->h; ++y) {
        int by = top + y;
        // Rows and columns outside the block are dropped, so a glyph surface larger than was
        // measured cannot write past the block's pixels.
        if (by < 0 || by >= block->h)
            continue;
        const auto* in =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + y * src->pitch);
        auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(block->pixels) + by * block->pitch);
        for (int x = 0; x < src->w; ++x) {
            int bx = left + x;
            if (bx < 0 || bx >= block->w)
                continue;
            Uint32 a = in[x] >> 24, b = out[bx] >> 24;
            if (a == 0)
                continue;
            // Where lines overlap, coverages of 128 and 128 give 128 + 128 * 127 / 255 = 191, not
            // a sum that could overflow the byte.
            Uint32 combined = a + b * (255 - a) / 255;
            out[bx] = (combined << 24) | (ink & 0xffffffu);
        }
    }
    SDL_UnlockSurface(src);
    // Only the converted copy is freed here; the line itself stays the caller's.
    if (src != line)
        SDL_FreeSurface(src);
}

// A blurred copy of the surface's alpha with `pad` pixels of room on each side: two rounds of
// box blurs, close to a Gaussian of about `pad` pixels. With `reduce` it is made at a fraction
// (`factor`) of the size, which a soft shadow does not show, to be drawn scaled up: cheap for a
// GPU, but a scaled copy is slow in the software renderer, which gets the full size. The
// shadow's colour (`shade`, ARGB) is in its pixels, so it draws without a tint.
SDL_Surface* BlurredAlpha(SDL_Surface* source, int pad, bool reduce, Uint32 shade, int& factor) {
    // A pad of 6 gives a factor of 3, a pad of 20 stops at 4, and a pad below 4 stays at full
    // size.
    factor = reduce ? std::clamp(pad / 2, 1, 4) : 1;
    // Rounded up so that the last source pixels have a cell: a width of 100 with a pad of 6 and a
    // factor of 3 gives 114 / 3 = 38.
    const int w = (source->w + 2 * pad + factor - 1) / factor,
              h = (source->h + 2 * pad + factor - 1) / factor;
    std::vector<Uint32> a(static_cast<std::size_t>(w) * h, 0), tmp(a.size(), 0),
        sums(static_cast<std::size_t>(w));
    SDL_LockSurface(source);
    const int sourceW = source->w, sourceH = source->h, pitch = source->pitch;
    const auto* pixels = static_cast<const Uint8*>(source->pixels);
    for (int y = 0; y < sourceH; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(pixels + y * pitch);
        Uint32* out = &a[static_cast<std::size_t>((y + pad) / factor) * w];
        if (factor == 1) {
            for (int x = 0; x < sourceW; ++x)
                out[x + pad] = row[x] >> 24;
        } else {
            // A reduced cell gathers the alpha of up to factor * factor pixels as a plain sum; the
            // first round's divisor brings it back to 0..255.
            for (int x = 0; x < sourceW; ++x)
                out[(x + pad) / factor] += row[x] >> 24;
        }
    }
    SDL_UnlockSurface(source);
    SDL_Surface* result = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!result)
        return nullptr;

    // Counted in reduced cells, and at least 1 so that there is some blur.
    const int radius = std::max(1, pad / factor / 2);
    const Uint32 window = static_cast<Uint32>(2 * radius + 1);
    const Uint32 rgb = shade & 0xffffffu;
    // One round: a sliding sum along each row, then down the columns (row by row, so memory
    // is read in order), scaled by a 16-bit fixed-point factor. The last round writes the
    // shadow's pixels.
    auto round = [&](Uint32 divisor, bool last) {
        for (int y = 0; y < h; ++y) {
            const Uint32* in = &a[static_cast<std::size_t>(y) * w];
            Uint32* out = &tmp[static_cast<std::size_t>(y) * w];
            Uint32 sum = 0;
            // Cells beyond the edge count as zero, so the first sum has only the right half of the
            // window.
            for (int i = 0; i <= radius && i < w; ++i)
                sum += in[i];
            for (int x = 0; x < w; ++x) {
                out[x] = sum;
                // At x the sum covers x - radius to x + radius. For the next x one cell enters on
                // the right and one leaves on the left, so the cost does not grow with the radius.
                int add = x + radius + 1, drop = x - radius;
                sum += add < w ? in[add] : 0u;
                sum -= drop >= 0 ? in[drop] : 0u;
            }
        }
        // For a window of 3 the divisor is 9 and k is 7282; full coverage sums to 2295, and 2295 *
        // 7282 >> 16 is 255. The last round folds the shade's alpha into k. Rounding k up can
        // carry a result past 255, which is why the last round caps it.
        Uint32 k = static_cast<Uint32>((65536.0 * (last ? (shade >> 24) / 255.0 : 1.0)) / divisor + 0.5);
        // One running total per column, started with rows 0 to radius, slides down the image as
        // the row sum slides across.
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = 0; y <= radius && y < h; ++y)
            for (int x = 0; x < w; ++x)
                sums[x] += tmp[static_cast<std::size_t>(y) * w + x];
        for (int y = 0; y < h; ++y) {
            if (last) {
                auto* row =
                    reinterpret_cast<Uint32*>(static_cast<Uint8*>(result->pixels) + y * result->pitch);
                for (int x = 0; x < w; ++x)
                    row[x] = (std::min<Uint32>((sums[x] * k) >> 16, 255) << 24) | rgb;
            } else {
                // Overwriting `a` is possible here because the row pass has already put all it
                // needs into `tmp`.
                Uint32* out = &a[static_cast<std::size_t>(y) * w];
                for (int x = 0; x < w; ++x)
                    out[x] = (sums[x] * k) >> 16;
            }
            if (y + radius + 1 < h) {
                const Uint32* add = &tmp[static_cast<std::size_t>(y + radius + 1) * w];
                for (int x = 0; x < w; ++x)
                    sums[x] += add[x];
            }
            if (y - radius >= 0) {
                const Uint32* drop = &tmp[static_cast<std::size_t>(y - radius) * w];
                for (int x = 0; x < w; ++x)
                    sums[x] -= drop[x];
            }
        }
    };
    if (reduce) {
        // Only the first round divides by the pixels gathered per cell; the second starts from
        // values already in 0..255.
        round(window * window * static_cast<Uint32>(factor * factor), false);
        round(window * window, true);
    } else {
        // Full size: one round keeps a changing label cheap; a box this small still reads soft.
        round(window * window, true);
    }
    return result;
}

}  // namespace

Text::Text() {
    // Labels let the pointer through to the widgets behind them by default.
    takesInput = false;
}
Text::~Text() = default;

void Text::VisitFields(FieldVisitor& v) {
    VisitGraphicFields(v);
    v.Field("text", text);
    v.Field("font", font);
    v.Field("fontSize", fontSize, Range(1, 1000));
    v.Field("alignment", alignment);
    v.Field("wrap", wrap);
    v.Field("shrinkToFit", shrinkToFit);
    v.Field("lineSpacing", lineSpacing, Range(0.1, 10));
    v.Field("shadow", shadow);
    v.Field("shadowColor", shadowColor);
    v.Field("shadowOffset", shadowOffset);
    v.Field("shadowSoftness", shadowSoftness, Range(0, 100));
}

// Only stores the string; the next Draw compares it with the text last rasterised, so setting the
// same text again costs no new texture.
void Text::SetText(std::string value) {
    text = std::move(value);
}

const Font* Text::CurrentFont() {
    // The default stands in only for a label that names no font. A named font that is missing is
    // not replaced: it is reported once and the label stays empty.
    if (!font && font.Name().empty() && Engine::HasCurrent()) {
        // Failed names are remembered by the assets, so this is asked of the disk once.
        font = Engine::Current().GetAssets().Load<Font>(kDefaultFont);
    }
    if (!font && !reportedFont) {
        reportedFont = true;
        std::string name = font.Name().empty() ? kDefaultFont : font.Name();
        Log::Error("Text '" + GetSceneObject()->Name() + "': font '" + name +
                   "' is missing; the label draws nothing");
    }
    return font.Get();
}

void Text::Rasterise(Renderer& renderer, const Key& wanted) {
    // The key and text are recorded before anything can fail, so a label that cannot be rasterised
    // is not tried again each frame, only when one of them changes.
    key = wanted;
    rasterText = text;
    rastered = true;
    texture.reset();
    shadowTexture.reset();
    blockWidth = blockHeight = shadowPad = usedPixelSize = 0;
    ++rasterCount;
    if (text.empty() || !wanted.font)
        return;

    int size = wanted.pixelSize;
    TTF_Font* face = wanted.font->At(size);
    if (!face)
        return;
    Block block = Measure(face, text, wanted.wrapWidth, wanted.lineSpacing);
    if (shrinkToFit) {
        auto fits = [&](const Block& b) {
            return b.height <= wanted.boxHeight && b.width <= wanted.boxWidth;
        };
        // The sizes run 40, 36, 33, 30 and so on. The cut to a whole number makes each step
        // smaller and the floor ends the loop. The text is measured again each time because a
        // smaller face breaks lines differently.
        while (!fits(block) && size > kSmallestShrink) {
            size = std::max(kSmallestShrink, static_cast<int>(size * 0.92f));
            face = wanted.font->At(size);
            if (!face)
                return;
            block = Measure(face, text, wanted.wrapWidth, wanted.lineSpacing);
        }
    }
    // Text made only of newlines has lines but no width, and so gets no texture.
    if (block.width <= 0)
        return;

    const SDL_Color ink{static_cast<Uint8>(wanted.ink >> 16), static_cast<Uint8>(wanted.ink >> 8),
                        static_cast<Uint8>(wanted.ink), 255};
    SDL_Surface* surface = nullptr;
    if (block.lines.size() == 1) {
        // The usual label: the glyph surface as it comes.
        surface = TTF_RenderUTF8_Blended(face, block.lines[0].c_str(), ink);
    } else {
        surface = SDL_CreateRGBSurfaceWithFormat(0, block.width, block.height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface) {
            // MergeLine reads the alpha already in the block, so it has to start out transparent.
            SDL_FillRect(surface, nullptr, 0);
            float align = wanted.horizontal * 0.5f;
            for (std::size_t i = 0; i < block.lines.size(); ++i) {
                if (block.lines[i].empty())
                    continue;
                SDL_Surface* line = TTF_RenderUTF8_Blended(face, block.lines[i].c_str(), ink);
                if (!line)
                    continue;
                MergeLine(line, surface,
                          static_cast<int>(std::lround((block.width - block.widths[i]) * align)),
                          static_cast<int>(i) * block.lineSkip, wanted.ink);
                SDL_FreeSurface(line);
            }
        }
    }
    if (!surface) {
        Log::Error("Text '" + GetSceneObject()->Name() + "': could not draw the label: " + TTF_GetError());
        return;
    }
    texture = renderer.CreateTexture(surface);
    // The size comes from the surface, which need not match the measured block exactly, so that
    // the texture is drawn one texel to a pixel.
    blockWidth = surface->w;
    blockHeight = surface->h;
    // The surface is kept until the blur has read it and is freed below. If the blur fails, the
    // label is drawn without a shadow.
    if (wanted.softness > 0) {
        shadowPad = wanted.softness;
        if (SDL_Surface* blurred =
                BlurredAlpha(surface, shadowPad, !renderer.Software(), wanted.shade, shadowFactor)) {
            shadowTexture = renderer.CreateTexture(blurred);
            SDL_FreeSurface(blurred);
        }
    }
    SDL_FreeSurface(surface);
    usedPixelSize = size;
}

void Text::Draw(UIDrawContext& context) {
    UIRect* rect = Rect();
    if (!rect)
        return;
    Color color = DrawColor(context);
    if (color.a <= 0)
        return;
    Affine2D toScreen = context.ToScreen(*rect);
    // The square root of the area's scale: a uniform 2 gives a determinant of 4 and a scale of 2.
    // The absolute value keeps mirrored labels visible.
    float scale = std::sqrt(std::abs(toScreen.Determinant()));
    // Too small to see, and the sizes below are divided by the scale.
    if (scale <= 1e-4f)
        return;
    RectF r = rect->Rect();

    Key wanted;
    wanted.font = CurrentFont();
    if (!wanted.font)
        return;
    // A font size of 24 at a scale of 1.5 is rasterised at 36 pixels, so enlarged labels stay
    // sharp.
    wanted.pixelSize = std::max(1, static_cast<int>(std::lround(fontSize * scale)));
    wanted.wrapWidth = wrap ? std::max(1, static_cast<int>(std::floor(r.width * scale))) : -1;
    // The box enters the key only when shrinking, so resizing the rectangle of a label that
    // neither wraps nor shrinks moves it without new textures.
    if (shrinkToFit) {
        wanted.boxWidth = static_cast<int>(std::floor(r.width * scale));
        wanted.boxHeight = static_cast<int>(std::floor(r.height * scale));
    }
    wanted.lineSpacing = lineSpacing;
    wanted.horizontal = static_cast<int>(alignment) % 3;
    // Rasterise takes 0 as no shadow, so a hard shadow still gets a softness of 1.
    wanted.softness = shadow ? std::max(1, static_cast<int>(std::lround(shadowSoftness * scale))) : 0;
    // The software renderer tints through a slow path, so there the colour goes into the
    // pixels (a change of colour draws the label again); elsewhere the tint is free.
    bool baked = context.renderer.Software();
    // White pixels take on whatever tint they are drawn with, so fading or recolouring the label
    // keeps its texture.
    wanted.ink = baked ? PackRgb(color) : 0xffffffu;
    wanted.shade = wanted.softness > 0 ? PackArgb(shadowColor) : 0;
    if (!rastered || !(wanted == key) || text != rasterText || (texture && !texture->Handle()))
        Rasterise(context.renderer, wanted);
    if (!texture)
        return;

    Vec2 align = AlignmentFraction(alignment);
    // Back to the rectangle's units: 200 pixels at a scale of 2 are 100 units, which centred in a
    // width of 160 start 30 from its left edge.
    float width = blockWidth / scale, height = blockHeight / scale;
    Vec2 origin{r.x + (r.width - width) * align.x, r.y + (r.height - height) * align.y};
    // True when the label is neither rotated, sheared nor mirrored; only then do its texels line
    // up with the screen's pixels.
    bool upright =
        std::abs(toScreen.b) < 1e-5f && std::abs(toScreen.c) < 1e-5f && toScreen.a > 0 && toScreen.d > 0;
    // The shadow's colour is already in its pixels, so only the label's alpha is applied here.
    Color shade{1, 1, 1, color.a};
    Color ink = baked ? Color{1, 1, 1, color.a} : color;
    if (upright) {
        // Whole pixels, one texel each: the sharpest a label can be.
        Vec2 p = toScreen.Apply(origin);
        p = {std::round(p.x), std::round(p.y)};
        if (shadowTexture) {
            Vec2 offset{std::round(shadowOffset.x * scale), std::round(shadowOffset.y * scale)};
            float pad = static_cast<float>(shadowPad);
            // The reduced texture was rounded up and may cover a few pixels more than the padded
            // block. The rectangle is therefore placed by its left and top edges, and the excess
            // falls to the right and below.
            float w = static_cast<float>(shadowTexture->Width() * shadowFactor);
            float h = static_cast<float>(shadowTexture->Height() * shadowFactor);
            // The texture's rows start at the top of the padded block.
            float top = p.y + offset.y + blockHeight + pad;
            context.renderer.DrawTexture(*shadowTexture, Affine2D{}, {p.x + offset.x - pad, top - h, w, h},
                                         shade);
        }
        context.renderer.DrawTexture(
            *texture, Affine2D{}, {p.x, p.y, static_cast<float>(blockWidth), static_cast<float>(blockHeight)},
            ink);
        return;
    }
    // Here the offset and sizes are in the rectangle's units and go through toScreen, so the
    // shadow turns with the label.
    if (shadowTexture) {
        float pad = shadowPad / scale;
        float w = shadowTexture->Width() * shadowFactor / scale,
              h = shadowTexture->Height() * shadowFactor / scale;
        float top = origin.y + shadowOffset.y + height + pad;
        context.renderer.DrawTexture(*shadowTexture, toScreen,
                                     {origin.x + shadowOffset.x - pad, top - h, w, h}, shade);
    }
    context.renderer.DrawTexture(*texture, toScreen, {origin.x, origin.y, width, height}, ink);
}

}  // namespace engine
