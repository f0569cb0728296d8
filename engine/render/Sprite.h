#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/content/Json.h"
#include "engine/core/Math.h"

struct SDL_Surface;

namespace engine {

// A picture authored as SVG (or PNG) and named in content/sprites/sprites.json:
//   { "knife_01": { "file": "knife_01.svg", "pixelsPerUnit": 100, "pivot": [0.5, 0.5],
//                   "border": [left, bottom, right, top] } }
// Loading reads only the file's size, so content checks stay cheap; the renderer rasterises
// it later at the size it is drawn. Sprite renderers, particles and UI images share one.
class Sprite : public Asset, public std::enable_shared_from_this<Sprite> {
public:
    enum class Format { Svg, Png };
    // 9-slice border in the picture's own pixels.
    struct Border {
        float left = 0, bottom = 0, right = 0, top = 0;
    };

    // Size in the picture's own pixels (the SVG's px) and in world units at scale 1.
    Vec2 PixelSize() const { return pixelSize; }
    Vec2 Size() const { return pixelSize / pixelsPerUnit; }
    float PixelsPerUnit() const { return pixelsPerUnit; }
    // Fractions of the size from the bottom-left corner, y up.
    Vec2 Pivot() const { return pivot; }
    bool HasBorder() const { return hasBorder; }
    const Border& GetBorder() const { return border; }
    Format GetFormat() const { return format; }
    // Content path of the picture ("sprites/knife_01.svg").
    const std::string& File() const { return file; }

    // The picture in world units around its pivot: the bottom-left corner and the size.
    Vec2 LocalMin() const { return {-pivot.x * Size().x, -pivot.y * Size().y}; }

    // A new surface of the picture at about this many pixels (an SVG keeps its aspect within
    // the box; a PNG comes at its own size). Null when the file cannot be drawn: logged, or,
    // with `problem` given (a worker thread), written there for the caller to ReportBroken.
    SDL_Surface* Rasterise(int width, int height, std::string* problem = nullptr) const;
    // The rows [firstRow, firstRow + rows) of the picture Rasterise(width, height) draws, as a
    // surface of its width, so a large SVG can be drawn a band at a time on a single thread.
    // Null where this picture cannot be cut into bands (a PNG, a viewBox not of the shape of
    // its size, lengths relative to the view, a file that does not draw): Rasterise draws it whole.
    SDL_Surface* RasteriseRows(int width, int height, int firstRow, int rows) const;
    // The width and height of the surface Rasterise(width, height) makes.
    void RasterSize(int width, int height, int& outWidth, int& outHeight) const;
    void ReportBroken(const std::string& problem) const;
    // True once rasterising has failed: the sprite draws nothing from then on.
    bool Broken() const { return broken; }

    // For the content checker: an SVG whose markup is not well-formed, or a picture that draws
    // nothing at its own size, is a damaged file (the reader would draw what it could, or
    // nothing, and say nothing).
    void Check(ContentErrors& errors) const;

    // Unique for each sprite made in this run; keys the renderer's texture cache.
    std::uint64_t Serial() const { return serial; }

    // The sprite of that name from the manifest, or null with the problems added to `errors`.
    static std::shared_ptr<Sprite> Load(const std::string& name, ContentErrors& errors);
    // Every name in the manifest (for the content checker).
    static std::vector<std::string> ListNames();
    // A sprite from bytes already in memory (tests, generated pictures). Null when the size
    // cannot be read.
    static std::shared_ptr<Sprite> FromMemory(const std::string& name, const std::string& fileName,
                                              std::string bytes, float pixelsPerUnit = 100,
                                              Vec2 pivot = {0.5f, 0.5f});

    // The size in pixels written in an SVG's root element (width/height, else its viewBox), or
    // in a PNG's header. False when there is none.
    static bool ReadPixelSize(const std::string& bytes, Format format, Vec2& size, std::string& problem);

    static constexpr const char* kManifest = "sprites/sprites.json";

private:
    Sprite();

    std::string file;
    std::string bytes;  // the file, kept for rasterising at new sizes
    Format format = Format::Svg;
    Vec2 pixelSize{0, 0};
    float pixelsPerUnit = 100;
    Vec2 pivot{0.5f, 0.5f};
    Border border;
    bool hasBorder = false;
    std::uint64_t serial = 0;
    mutable std::atomic<bool> broken{false};
};

}  // namespace engine
