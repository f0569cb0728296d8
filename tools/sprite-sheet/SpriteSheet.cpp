// sprite-sheet: rasterises every sprite of the manifest through SDL2_image (nanosvg, the same path
// the game takes) and lays them out on one dark contact sheet, each at the pixel size it is drawn
// at on the 1080 x 1920 reference canvas. Sprites with a 9-slice border also get a stretched copy,
// cut the way the UI cuts them, so bad corners show. --scene renders a mock play field instead.
//
//   sprite-sheet [--manifest content/sprites/sprites.json] [--out sheet.png] [--only a,b,prefix*]
//                [--width 2400] [--zoom 1] [--scene scene.png --target trunk_01 --knife knife_01]

#include "BitmapFont.h"

#include <SDL.h>
#include <SDL_image.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct Sprite {
    std::string name;
    fs::path file;
    int nominalW = 0;
    int nominalH = 0;
    std::optional<std::array<int, 4>> border;  // left, bottom, right, top in viewBox px
};

struct Options {
    fs::path manifest = "content/sprites/sprites.json";
    fs::path out = "sprite-sheet.png";
    std::vector<std::string> only;
    int sheetWidth = 2400;
    double zoom = 1.0;  // on top of the intended size: checks that shapes stay crisp at 2-3x
    fs::path scene;
    std::string target = "trunk_01";
    std::string knife = "knife_01";
};

constexpr unsigned sheetBackground = 0x15172b;
constexpr unsigned captionColour = 0x9aa5c8;

Surface Rasterise(const fs::path& file, int w, int h) {
    SDL_RWops* rw = SDL_RWFromFile(file.string().c_str(), "rb");
    if (!rw) {
        std::fprintf(stderr, "cannot open %s: %s\n", file.string().c_str(), SDL_GetError());
        return nullptr;
    }
    Surface s(IMG_LoadSizedSVG_RW(rw, w, h));
    SDL_RWclose(rw);
    if (!s) {
        std::fprintf(stderr, "cannot rasterise %s: %s\n", file.string().c_str(), IMG_GetError());
        return nullptr;
    }
    Surface rgba(SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    SDL_SetSurfaceBlendMode(rgba.get(), SDL_BLENDMODE_BLEND);
    return rgba;
}

// The size a sprite is drawn at on the reference canvas, and the factor the sheet shrinks it by
// (only the full-screen pictures are shrunk, to keep the sheet viewable).
struct Placement {
    int w, h;
    double sheetScale;
};

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

Placement IntendedSize(const Sprite& sprite) {
    const double w = sprite.nominalW, h = sprite.nominalH;
    auto byWidth = [&](double target) {
        return Placement{int(target), int(std::lround(h * target / w)), 1.0};
    };
    auto byHeight = [&](double target) {
        return Placement{int(std::lround(w * target / h)), int(target), 1.0};
    };
    if (StartsWith(sprite.name, "trunk_") || StartsWith(sprite.name, "boss_")) {
        return byWidth(540);  // the target is half the screen wide
    }
    if (StartsWith(sprite.name, "knife_") && sprite.name != "knife_icon") {
        return byHeight(330);
    }
    if (sprite.name == "background") {
        return {1080, 1920, 0.25};
    }
    if (sprite.name == "ad_card") {
        return {960, 1400, 0.35};
    }
    return {sprite.nominalW, sprite.nominalH, 1.0};
}

bool Selected(const Options& options, const std::string& name) {
    if (options.only.empty()) {
        return true;
    }
    for (const std::string& pattern : options.only) {
        if (!pattern.empty() && pattern.back() == '*') {
            if (StartsWith(name, pattern.substr(0, pattern.size() - 1).c_str())) {
                return true;
            }
        } else if (pattern == name) {
            return true;
        }
    }
    return false;
}

// Reads the manifest and the nominal size of every selected sprite. Bad entries and files that do
// not rasterise are reported and counted in failures, and the rest still load.
std::optional<std::vector<Sprite>> LoadManifest(const Options& options, int& failures) {
    std::ifstream in(options.manifest);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", options.manifest.string().c_str());
        return std::nullopt;
    }
    nlohmann::json manifest;
    try {
        manifest = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "%s: %s\n", options.manifest.string().c_str(), e.what());
        return std::nullopt;
    }
    std::vector<Sprite> sprites;
    for (auto& [name, entry] : manifest.items()) {
        if (!Selected(options, name)) {
            continue;
        }
        Sprite sprite;
        sprite.name = name;
        try {
            sprite.file = options.manifest.parent_path() / entry.value("file", name + ".svg");
            if (entry.contains("border")) {
                const auto& b = entry.at("border");
                sprite.border = std::array<int, 4>{b.at(0).get<int>(), b.at(1).get<int>(), b.at(2).get<int>(),
                                                   b.at(3).get<int>()};
            }
        } catch (const nlohmann::json::exception& e) {
            std::fprintf(stderr, "%s: sprite %s: %s\n", options.manifest.string().c_str(), name.c_str(),
                         e.what());
            ++failures;
            continue;
        }
        // The nominal size is the size SDL2_image gives without a requested size: the root's width/height.
        Surface nominal = Rasterise(sprite.file, 0, 0);
        if (!nominal) {
            ++failures;
            continue;
        }
        sprite.nominalW = nominal->w;
        sprite.nominalH = nominal->h;
        sprites.push_back(std::move(sprite));
    }
    return sprites;
}

// Cuts a nominal-size raster into nine parts and stretches the middle ones, as the UI does.
Surface NineSlice(SDL_Surface* source, const std::array<int, 4>& border, int w, int h) {
    Surface out(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_FillRect(out.get(), nullptr, 0);
    const int l = border[0], b = border[1], r = border[2], t = border[3];
    const int sx[4] = {0, l, source->w - r, source->w};
    const int sy[4] = {0, t, source->h - b, source->h};
    const int dx[4] = {0, l, w - r, w};
    const int dy[4] = {0, t, h - b, h};
    // Copy the parts as they are; blending them onto the empty canvas would darken the soft edges.
    SDL_Surface* src = source;
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            SDL_Rect s{sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]};
            SDL_Rect d{dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]};
            if (s.w > 0 && s.h > 0 && d.w > 0 && d.h > 0) {
                SDL_BlitScaled(src, &s, out.get(), &d);
            }
        }
    }
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceBlendMode(out.get(), SDL_BLENDMODE_BLEND);
    return out;
}

struct Cell {
    Surface picture;
    std::string caption;
};

int WriteSheet(const Options& options, const std::vector<Sprite>& sprites) {
    std::vector<Cell> cells;
    for (const Sprite& sprite : sprites) {
        const Placement place = IntendedSize(sprite);
        const int w = int(std::lround(place.w * place.sheetScale * options.zoom));
        const int h = int(std::lround(place.h * place.sheetScale * options.zoom));
        Surface picture = Rasterise(sprite.file, w, h);
        if (!picture) {
            continue;
        }
        std::string caption = sprite.name + " " + std::to_string(place.w) + "x" + std::to_string(place.h);
        if (place.sheetScale != 1.0) {
            char scale[32];
            std::snprintf(scale, sizeof scale, " (x%.2f)", place.sheetScale);
            caption += scale;
        }
        cells.push_back({std::move(picture), caption});
        if (sprite.border) {
            Surface nominal = Rasterise(sprite.file, 0, 0);
            if (!nominal) {
                continue;
            }
            const int sw = std::max(sprite.nominalW * 2 + 120, 360);
            const int sh = std::max(sprite.nominalH, (*sprite.border)[1] + (*sprite.border)[3] + 40);
            cells.push_back({NineSlice(nominal.get(), *sprite.border, sw, sh), sprite.name + " 9-slice"});
        }
    }

    // Shelf packing: left to right, a new row when the next cell does not fit.
    constexpr int gap = 24, captionScale = 2, captionH = BitmapFont::glyphHeight * captionScale + 8;
    struct Spot {
        int x, y;
    };
    std::vector<Spot> spots;
    int x = gap, y = gap, rowH = 0, sheetH = 0;
    for (const Cell& cell : cells) {
        const int cw = std::max(cell.picture->w, BitmapFont::Width(cell.caption, captionScale));
        if (x + cw + gap > options.sheetWidth && x > gap) {
            x = gap;
            y += rowH + gap;
            rowH = 0;
        }
        spots.push_back({x, y});
        x += cw + gap;
        rowH = std::max(rowH, cell.picture->h + captionH);
        sheetH = y + rowH + gap;
    }

    Surface sheet(SDL_CreateRGBSurfaceWithFormat(0, options.sheetWidth, std::max(sheetH, 64), 32,
                                                 SDL_PIXELFORMAT_ARGB8888));
    SDL_FillRect(sheet.get(), nullptr,
                 SDL_MapRGB(sheet->format, sheetBackground >> 16, (sheetBackground >> 8) & 0xff,
                            sheetBackground & 0xff));
    for (size_t i = 0; i < cells.size(); ++i) {
        SDL_Rect d{spots[i].x, spots[i].y, cells[i].picture->w, cells[i].picture->h};
        // A faint frame shows the sprite's box, so edge-to-edge shapes and padding can be judged.
        SDL_Rect frame{d.x - 1, d.y - 1, d.w + 2, d.h + 2};
        SDL_FillRect(sheet.get(), &frame, SDL_MapRGB(sheet->format, 0x24, 0x27, 0x42));
        SDL_Rect inner = d;
        SDL_FillRect(sheet.get(), &inner,
                     SDL_MapRGB(sheet->format, sheetBackground >> 16, (sheetBackground >> 8) & 0xff,
                                sheetBackground & 0xff));
        SDL_BlitSurface(cells[i].picture.get(), nullptr, sheet.get(), &d);
        BitmapFont::Draw(sheet.get(), cells[i].caption, d.x, d.y + d.h + 6, captionScale, captionColour);
    }
    if (IMG_SavePNG(sheet.get(), options.out.string().c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", options.out.string().c_str(), IMG_GetError());
        return 1;
    }
    std::printf("%zu sprites, %zu cells -> %s (%dx%d)\n", sprites.size(), cells.size(),
                options.out.string().c_str(), sheet->w, sheet->h);
    return 0;
}

// A mock frame of the play field at the reference size: background, a target with knives and
// apples on its rim, the next knife waiting at the bottom and a few HUD pieces.
int WriteScene(const Options& options, const std::vector<Sprite>& all) {
    std::map<std::string, const Sprite*> byName;
    for (const Sprite& s : all) {
        byName[s.name] = &s;
    }
    Surface frame(SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(frame.get());
    if (!renderer) {
        std::fprintf(stderr, "no software renderer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    std::map<std::string, SDL_Texture*> textures;
    auto draw = [&](const std::string& name, double cx, double cy, double w, double h, double angle,
                    unsigned tint = 0xffffff) {
        auto it = byName.find(name);
        if (it == byName.end()) {
            std::fprintf(stderr, "scene: no sprite %s\n", name.c_str());
            return;
        }
        const std::string key = name + "@" + std::to_string(int(w)) + "x" + std::to_string(int(h));
        SDL_Texture*& texture = textures[key];
        if (!texture) {
            Surface s = Rasterise(it->second->file, int(w), int(h));
            if (!s) {
                return;
            }
            texture = SDL_CreateTextureFromSurface(renderer, s.get());
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        }
        SDL_SetTextureColorMod(texture, tint >> 16, (tint >> 8) & 0xff, tint & 0xff);
        SDL_FRect d{float(cx - w / 2), float(cy - h / 2), float(w), float(h)};
        SDL_RenderCopyExF(renderer, texture, nullptr, &d, angle, nullptr, SDL_FLIP_NONE);
    };
    auto aspect = [&](const std::string& name) {
        auto it = byName.find(name);
        return it == byName.end() ? 1.0 : double(it->second->nominalW) / it->second->nominalH;
    };

    draw("background", 540, 960, 1080, 1920, 0);
    const double cx = 540, cy = 760, radius = 270, knifeH = 330, knifeW = knifeH * aspect(options.knife);
    // Angles clockwise from straight down; a stuck knife points at the centre, a fifth of it inside.
    const double knifeAngles[] = {20, 75, 140, 200, 250, 310};
    for (double a : knifeAngles) {
        const double r = radius + knifeH * 0.5 - knifeH * 0.2, rad = a * std::numbers::pi / 180;
        draw(options.knife, cx - r * std::sin(rad), cy + r * std::cos(rad), knifeW, knifeH, a);
    }
    for (double a : {110.0, 230.0}) {
        const double r = radius + 40, rad = a * std::numbers::pi / 180;
        draw("apple", cx - r * std::sin(rad), cy + r * std::cos(rad), 90, 100, a + 180);
    }
    draw(options.target, cx, cy, 540, 540, 12);
    draw(options.knife, 540, 1560, knifeW, knifeH, 0);
    draw("particle_glow", 540, cy + radius, 160, 160, 0);
    for (int i = 0; i < 7; ++i) {
        draw("knife_icon", 80, 1820 - i * 70, 20, 60, 0, i < 4 ? 0xffffff : 0x55597a);
    }
    for (int i = 0; i < 5; ++i) {
        draw(i == 4 ? "stage_boss" : "stage_dot", 400 + i * 70, 120, i == 4 ? 56 : 36, i == 4 ? 56 : 36, 0,
             i < 2 ? 0xffcf3f : 0x6a6d92);
    }
    draw("coin", 980, 120, 72, 72, 0);
    SDL_RenderPresent(renderer);
    SDL_RenderFlush(renderer);
    for (auto& [key, texture] : textures) {
        SDL_DestroyTexture(texture);
    }
    SDL_DestroyRenderer(renderer);
    if (IMG_SavePNG(frame.get(), options.scene.string().c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", options.scene.string().c_str(), IMG_GetError());
        return 1;
    }
    std::printf("scene -> %s\n", options.scene.string().c_str());
    return 0;
}

std::vector<std::string> SplitCommas(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= s.size()) {
        const size_t end = s.find(',', start);
        parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--manifest" && hasValue) {
            options.manifest = argv[++i];
        } else if (arg == "--out" && hasValue) {
            options.out = argv[++i];
        } else if (arg == "--only" && hasValue) {
            options.only = SplitCommas(argv[++i]);
        } else if (arg == "--width" && hasValue) {
            options.sheetWidth = std::max(256, std::atoi(argv[++i]));
        } else if (arg == "--zoom" && hasValue) {
            options.zoom = std::clamp(std::atof(argv[++i]), 0.1, 8.0);
        } else if (arg == "--scene" && hasValue) {
            options.scene = argv[++i];
        } else if (arg == "--target" && hasValue) {
            options.target = argv[++i];
        } else if (arg == "--knife" && hasValue) {
            options.knife = argv[++i];
        } else {
            std::fprintf(
                stderr,
                "usage: sprite-sheet [--manifest sprites.json] [--out sheet.png] [--only a,b,prefix*]\n"
                "                    [--width px] [--zoom factor] [--scene scene.png --target trunk_01 "
                "--knife knife_01]\n");
            return 2;
        }
    }
    if (SDL_Init(0) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    const bool scene = !options.scene.empty();
    if (scene) {
        options.only.clear();  // the scene needs sprites of every kind
    }
    int failures = 0;
    const std::optional<std::vector<Sprite>> sprites = LoadManifest(options, failures);
    int rc = !sprites ? 1 : scene ? WriteScene(options, *sprites) : WriteSheet(options, *sprites);
    if (rc == 0 && failures > 0) {
        std::fprintf(stderr, "%d sprite(s) could not be loaded\n", failures);
        rc = 1;
    }
    SDL_Quit();
    return rc;
}
