#include "engine/render/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/render/RenderComponent.h"
#include "engine/render/RenderRasteriser.h"
#include "engine/render/Sprite.h"

namespace engine {

// Overlay callbacks by order. Added or removed during a pass, they take effect after it.
struct OverlayList {
    struct Entry {
        int order;
        std::uint64_t id;
        std::function<void(Renderer&)> draw;
    };
    std::vector<Entry> entries;
    std::vector<Entry> added;
    std::uint64_t nextId = 1;
    bool inPass = false;

    void Insert(Entry entry) {
        auto at = std::upper_bound(entries.begin(), entries.end(), entry.order,
                                   [](int order, const Entry& e) { return order < e.order; });
        entries.insert(at, std::move(entry));
    }
    void Remove(std::uint64_t id) {
        for (auto* list : {&entries, &added}) {
            for (auto& e : *list)
                if (e.id == id)
                    e.draw = nullptr;
        }
        if (!inPass)
            Compact();
    }
    void Compact() {
        std::erase_if(entries, [](const Entry& e) { return !e.draw; });
        std::erase_if(added, [](const Entry& e) { return !e.draw; });
        for (auto& e : added)
            Insert(std::move(e));
        added.clear();
    }
};

// A texture shared by many small rasters and labels, packed in shelves (rows of one height).
// A freed place is taken again by the next raster of about its height, so labels whose text
// changes and sprites shown at a new size reuse the page instead of growing it.
struct AtlasPage {
    struct Shelf {
        int y = 0, height = 0;
        std::vector<std::pair<int, int>> spans;  // taken places: x, width (sorted by x)
    };
    SDL_Texture* texture = nullptr;
    int size = 0;
    int top = 0;  // rows below the last shelf are free
    int live = 0;
    std::vector<Shelf> shelves;

    bool Allocate(int w, int h, SDL_Rect& out) {
        if (w > size || h > size)
            return false;
        // A shelf in use of about this height first; else the smallest empty one that fits,
        // cut to this height; else a new shelf below the others.
        int used = -1, empty = -1, usedX = 0;
        for (int i = 0; i < int(shelves.size()); ++i) {
            const Shelf& shelf = shelves[std::size_t(i)];
            if (shelf.height < h)
                continue;
            if (shelf.spans.empty()) {
                if (empty < 0 || shelves[std::size_t(empty)].height > shelf.height)
                    empty = i;
                continue;
            }
            // A much taller shelf would waste most of the place.
            if (shelf.height > h + h / 4 + 8 || (used >= 0 && shelves[std::size_t(used)].height <= shelf.height))
                continue;
            int x = FreeRun(shelf, w);
            if (x >= 0) {
                used = i;
                usedX = x;
            }
        }
        int chosen = used, x = usedX;
        if (chosen < 0 && empty >= 0) {
            chosen = empty;
            x = 0;
            Shelf& shelf = shelves[std::size_t(chosen)];
            if (shelf.height > h) {
                Shelf rest{shelf.y + h, shelf.height - h, {}};
                shelf.height = h;
                shelves.insert(shelves.begin() + chosen + 1, rest);
            }
        }
        if (chosen < 0 && top + h <= size) {
            shelves.push_back({top, h, {}});
            top += h;
            chosen = int(shelves.size()) - 1;
            x = 0;
        }
        // Out of rows: the least tall shelf with room wastes some of this page, but what is
        // drawn together stays on one texture instead of spilling onto another page.
        for (int i = 0; i < int(shelves.size()) && chosen < 0 && top + h > size; ++i) {
            const Shelf& shelf = shelves[std::size_t(i)];
            if (shelf.height < h || (used >= 0 && shelves[std::size_t(used)].height <= shelf.height))
                continue;
            if (int run = FreeRun(shelf, w); run >= 0) {
                used = i;
                usedX = run;
            }
        }
        if (chosen < 0 && used >= 0) {
            chosen = used;
            x = usedX;
        }
        if (chosen < 0)
            return false;
        Shelf& shelf = shelves[std::size_t(chosen)];
        auto at = std::lower_bound(shelf.spans.begin(), shelf.spans.end(), std::pair<int, int>{x, 0});
        shelf.spans.insert(at, {x, w});
        ++live;
        out = {x, shelf.y, w, h};
        return true;
    }
    void Free(const SDL_Rect& r) {
        for (std::size_t i = 0; i < shelves.size(); ++i) {
            Shelf& shelf = shelves[i];
            if (shelf.y != r.y)
                continue;
            auto it = std::find_if(shelf.spans.begin(), shelf.spans.end(),
                                   [&](const auto& span) { return span.first == r.x; });
            if (it != shelf.spans.end()) {
                shelf.spans.erase(it);
                --live;
            }
            // Empty neighbours become one shelf, so the rows freed by many sizes add up again.
            if (shelf.spans.empty()) {
                if (i + 1 < shelves.size() && shelves[i + 1].spans.empty()) {
                    shelf.height += shelves[i + 1].height;
                    shelves.erase(shelves.begin() + long(i) + 1);
                }
                if (i > 0 && shelves[i - 1].spans.empty()) {
                    shelves[i - 1].height += shelf.height;
                    shelves.erase(shelves.begin() + long(i));
                }
            }
            break;
        }
        while (!shelves.empty() && shelves.back().spans.empty()) {
            top = shelves.back().y;
            shelves.pop_back();
        }
    }
    // Whether a place of w × h could be had now (nothing is taken).
    bool Fits(int w, int h) {
        SDL_Rect probe{};
        if (!Allocate(w, h, probe))
            return false;
        Free(probe);
        return true;
    }
    // The first x where `w` free columns follow, or -1.
    int FreeRun(const Shelf& shelf, int w) const {
        int x = 0;
        for (const auto& [spanX, spanW] : shelf.spans) {
            if (spanX - x >= w)
                return x;
            x = spanX + spanW;
        }
        return size - x >= w ? x : -1;
    }
};

struct GeometryScratch {
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
};

namespace {

constexpr int kBucketsPerOctave = 8;
constexpr int kMaxRasterSide = 4096;
constexpr int kMaxRastersPerSprite = 4;
// A sprite whose drawn size keeps changing (a pop-up tween) is rasterised again at most this
// often; in between it draws the nearest size it has.
constexpr int kFramesBetweenRasters = 8;
// Rasters unused this many frames are dropped at the next prune.
constexpr int kUnusedFrames = 600;
constexpr int kPngBucket = 1 << 20;
// Atlas pages are this large where the renderer allows it; a raster or label larger than
// half a page (the background) keeps a texture of its own.
constexpr int kAtlasPageSide = 2048;
constexpr int kMaxAtlasPages = 4;
// Each place in a page has a border of its edge texels repeated, so filtering at the edge
// of a sprite reads what a texture of its own would (clamped to its edge), not a neighbour.
constexpr int kAtlasGutter = 1;
// Textures are pruned, and rasters gathered onto earlier pages, this often.
constexpr int kFramesBetweenPrunes = 300;

Uint8 ToByte(float v) {
    return static_cast<Uint8>(std::lround(Clamp01(v) * 255.0f));
}
SDL_Color ToSdl(const Color& c) {
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

// FNV-1a over the bytes of each drawing call of a frame.
void Mix(std::uint64_t& hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
}

// A texture coordinate of a region (0..1, rows down) in its texture's coordinates.
SDL_FPoint InRegion(const TextureRegion* region, float u, float t) {
    if (!region || region->textureWidth <= 0 || region->textureHeight <= 0)
        return {u, t};
    return {(float(region->x) + u * float(region->width)) / float(region->textureWidth),
            (float(region->y) + t * float(region->height)) / float(region->textureHeight)};
}

SDL_Texture* MakeTexture(SDL_Renderer* sdl, SDL_Surface* surface, std::uint64_t& generation) {
    ++generation;
    // ARGB8888 is the format the software blitters have fast alpha paths for; GPU renderers
    // take it as it is.
    SDL_Surface* converted = surface;
    if (surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!converted)
            return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(sdl, converted);
    if (converted != surface)
        SDL_FreeSurface(converted);
    if (!texture)
        return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    return texture;
}

}  // namespace

// ---- textures and overlays ----------------------------------------------------------------------

Texture::~Texture() {
    if (auto owner = page.lock()) {
        owner->Free({region.x - kAtlasGutter, region.y - kAtlasGutter, region.width + 2 * kAtlasGutter,
                     region.height + 2 * kAtlasGutter});
        return;
    }
    // A renderer that is gone has freed its textures already.
    if (region.texture && !life.expired())
        SDL_DestroyTexture(region.texture);
}

Renderer::OverlayHandle::OverlayHandle(OverlayHandle&& other) noexcept
    : list(std::move(other.list)), id(other.id) {
    other.list.reset();
}

Renderer::OverlayHandle& Renderer::OverlayHandle::operator=(OverlayHandle&& other) noexcept {
    if (this != &other) {
        Reset();
        list = std::move(other.list);
        id = other.id;
        other.list.reset();
    }
    return *this;
}

void Renderer::OverlayHandle::Reset() {
    if (auto l = list.lock())
        l->Remove(id);
    list.reset();
}

Renderer::OverlayHandle Renderer::AddOverlay(int order, std::function<void(Renderer&)> draw) {
    OverlayHandle handle;
    if (!draw)
        return handle;
    std::uint64_t id = overlays->nextId++;
    OverlayList::Entry entry{order, id, std::move(draw)};
    if (overlays->inPass)
        overlays->added.push_back(std::move(entry));
    else
        overlays->Insert(std::move(entry));
    handle.list = overlays;
    handle.id = id;
    return handle;
}

// ---- set-up -------------------------------------------------------------------------------------

Renderer::Renderer(RendererOptions o)
    : options(o),
      overlays(std::make_shared<OverlayList>()),
      life(std::make_shared<int>(0)),
      scratch(std::make_unique<GeometryScratch>()) {
    if (options.offscreen) {
        int w = std::clamp(options.width, 1, 16384), h = std::clamp(options.height, 1, 16384);
        target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (target)
            sdl = SDL_CreateSoftwareRenderer(target);
    } else if (options.window) {
        // Where the display paces the frames, the swap interval must stay at one.
        const bool vsync = options.vsync || platform::FramesFollowDisplay();
        Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
        sdl = SDL_CreateRenderer(options.window, -1, flags);
        if (!sdl)
            sdl = SDL_CreateRenderer(options.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!sdl) {
        Log::Error(std::string("Renderer: could not start drawing: ") +
                   (options.offscreen || options.window ? SDL_GetError() : "no window"));
        return;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(sdl, &info);
    software = (info.flags & SDL_RENDERER_SOFTWARE) || (info.name && std::string(info.name) == "software");
    batchGeometry = options.batching == RendererOptions::Batching::On ||
                    (options.batching == RendererOptions::Batching::Auto && !software);
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    if (!options.offscreen)
        SetVSync(options.vsync);
    if (options.atlas) {
        pageSize = kAtlasPageSide;
        if (info.max_texture_width > 0)
            pageSize = std::min(pageSize, info.max_texture_width);
        if (info.max_texture_height > 0)
            pageSize = std::min(pageSize, info.max_texture_height);
    }
    if (options.backgroundRasters == RendererOptions::BackgroundRasters::On ||
        (options.backgroundRasters == RendererOptions::BackgroundRasters::Auto && !options.offscreen))
        rasteriser = std::make_unique<RenderRasteriser>();
    UpdateOutputSize();
}

Renderer::~Renderer() {
    rasteriser.reset();
    life.reset();
    textures.clear();
    pages.clear();
    // Frees every texture it made, cached rasters and Texture objects alike.
    if (sdl)
        SDL_DestroyRenderer(sdl);
    if (target)
        SDL_FreeSurface(target);
}

void Renderer::SetOffscreenSize(int width, int height) {
    if (!options.offscreen || !sdl)
        return;
    width = std::clamp(width, 1, 16384);
    height = std::clamp(height, 1, 16384);
    if (target && target->w == width && target->h == height)
        return;
    // A software renderer draws into one surface for life, so a new size means a new renderer:
    // every texture goes with the old one (Texture handles read null; their owners remake them).
    textures.clear();
    pages.clear();
    life = std::make_shared<int>(0);
    SDL_DestroyRenderer(sdl);
    white = nullptr;
    SDL_FreeSurface(target);
    target = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    sdl = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    if (!sdl) {
        Log::Error(std::string("Renderer: could not resize the off-screen target: ") + SDL_GetError());
        return;
    }
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    UpdateOutputSize();
}

bool Renderer::SetVSync(bool on) {
    vsyncActive = false;
    if (!sdl || options.offscreen)
        return false;
    // The display paces the frames there; the swap interval would only change who calls them.
    if (platform::FramesFollowDisplay()) {
        vsyncActive = true;
        return true;
    }
    int result = SDL_RenderSetVSync(sdl, on ? 1 : 0);
    // The software renderer accepts the call but presents at once.
    vsyncActive = on && result == 0 && !software;
    return vsyncActive;
}

void Renderer::UpdateOutputSize() {
    if (options.offscreen) {
        outputWidth = target ? target->w : 0;
        outputHeight = target ? target->h : 0;
    } else if (sdl) {
        SDL_GetRendererOutputSize(sdl, &outputWidth, &outputHeight);
    }
    area = Letterbox(outputWidth, outputHeight, options.aspect);
}

GameViewport Renderer::Letterbox(int outW, int outH, float aspect) {
    if (outW <= 0 || outH <= 0 || !(aspect > 0))
        return {0, 0, std::max(outW, 0), std::max(outH, 0)};
    GameViewport a;
    if (float(outW) / float(outH) > aspect) {
        // Wider than the game: bars left and right.
        a.height = outH;
        a.width = std::clamp(int(std::lround(outH * aspect)), 1, outW);
    } else {
        a.width = outW;
        a.height = std::clamp(int(std::lround(outW / aspect)), 1, outH);
    }
    a.x = (outW - a.width) / 2;
    a.y = (outH - a.height) / 2;
    return a;
}

Vec2 Renderer::WindowToScreenPoint(Vec2 windowPoint) const {
    float scaleX = 1, scaleY = 1;
    if (!options.offscreen && options.window) {
        int w = 0, h = 0;
        SDL_GetWindowSize(options.window, &w, &h);
        if (w > 0 && h > 0) {
            scaleX = float(outputWidth) / float(w);
            scaleY = float(outputHeight) / float(h);
        }
    }
    float px = windowPoint.x * scaleX, py = windowPoint.y * scaleY;
    return {px - float(area.x), float(area.height) - (py - float(area.y))};
}

// ---- frames -------------------------------------------------------------------------------------

void Renderer::Render() {
    if (!sdl)
        return;
    bool draw = !options.offscreen || options.drawEveryFrame || !pendingCapture.empty();
    // A redraw asked for while nothing is drawn still holds for the next frame that is.
    bool redraw = draw && Engine::HasCurrent() && Engine::Current().TakeRedrawRequest();
    if (!draw)
        return;
    capturing = !pendingCapture.empty();
    BeginFrame();
    // The frame is walked once without drawing to see whether it differs from the one on
    // screen; walking costs little next to filling the pixels and presenting them.
    probing = true;
    probeHash = 0xcbf29ce484222325ull;
    probeScopes.clear();
    Pass();
    probing = false;
    bool same = haveDrawn && probeHash == drawnHash && textureGeneration == drawnGeneration;
    if (same && !redraw && !capturing) {
        stats.drawn = false;
        ++framesSkipped;
        EndFrame();
        return;
    }
    Pass();
    drawnHash = probeHash;
    drawnGeneration = textureGeneration;
    haveDrawn = true;
    EndFrame();
    if (capturing) {
        SaveCapture(pendingCapture);
        pendingCapture.clear();
        capturing = false;
    }
    if (!options.offscreen)
        SDL_RenderPresent(sdl);
}

void Renderer::DrawFrame() {
    if (!sdl)
        return;
    BeginFrame();
    Pass();
    // What the next frame compares with is not known to be on screen any more.
    haveDrawn = false;
    EndFrame();
}

void Renderer::BeginFrame() {
    ++frame;
    stats = {};
    CollectBackgroundRasters();
    UpdateOutputSize();
}

void Renderer::EndFrame() {
    if (frame % kFramesBetweenPrunes == 0)
        PruneTextures();
}

void Renderer::Pass() {
    boundTexture = nullptr;
    Camera* camera = Camera::Main();
    SDL_Color background = ToSdl(camera ? camera->backgroundColor : options.barColor);
    background.a = 255;
    if (probing) {
        ProbeValue(outputWidth);
        ProbeValue(outputHeight);
        ProbeValue(area);
        ProbeValue(background);
    } else {
        // The whole output is cleared to the game's background and only the bars are filled:
        // a clear costs next to nothing where a fill of the game area is drawn like any
        // picture, pixel by pixel (in a browser without a GPU, on the processor).
        SDL_RenderSetViewport(sdl, nullptr);
        SDL_RenderSetClipRect(sdl, nullptr);
        SDL_SetRenderDrawColor(sdl, background.r, background.g, background.b, 255);
        SDL_RenderClear(sdl);
        FillBars();
        SDL_Rect viewport{area.x, area.y, area.width, area.height};
        SDL_RenderSetViewport(sdl, &viewport);
    }
    clipStack.clear();
    ApplyClip();

    if (camera) {
        worldToScreen = camera->WorldToScreen();
        DrawWorld();
    }
    DrawOverlays();
    clipStack.clear();
    ApplyClip();
}

void Renderer::FillBars() {
    const SDL_Rect bars[4] = {{0, 0, outputWidth, area.y},
                              {0, area.y + area.height, outputWidth, outputHeight - area.y - area.height},
                              {0, area.y, area.x, area.height},
                              {area.x + area.width, area.y, outputWidth - area.x - area.width, area.height}};
    SDL_Color bar = ToSdl(options.barColor);
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl, bar.r, bar.g, bar.b, 255);
    for (const SDL_Rect& r : bars)
        if (r.w > 0 && r.h > 0)
            SDL_RenderFillRect(sdl, &r);
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
}

// ---- what reaches SDL ---------------------------------------------------------------------------

void Renderer::ProbeBytes(const void* data, std::size_t size) {
    Mix(probeHash, data, size);
    for (std::uint64_t& scope : probeScopes)
        Mix(scope, data, size);
}

void Renderer::OpenProbeScope() {
    probeScopes.push_back(0xcbf29ce484222325ull);
}

std::uint64_t Renderer::CloseProbeScope() {
    if (probeScopes.empty())
        return 0;
    const std::uint64_t hash = probeScopes.back();
    probeScopes.pop_back();
    return hash;
}

void Renderer::Bind(SDL_Texture* texture) {
    if (texture && texture != boundTexture) {
        ++stats.textureSwitches;
        boundTexture = texture;
    }
}

void Renderer::EmitCopy(SDL_Texture* texture, const SDL_Rect& src, const SDL_Rect& dst, SDL_Color tint) {
    if (probing) {
        ProbeValue(1);
        ProbeValue(texture);
        ProbeValue(src);
        ProbeValue(dst);
        ProbeValue(tint);
        return;
    }
    Bind(texture);
    ++stats.drawCalls;
    SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(texture, tint.a);
    SDL_RenderCopy(sdl, texture, &src, &dst);
}

void Renderer::EmitCopyEx(SDL_Texture* texture, const SDL_Rect& src, const SDL_FRect& dst, double angle,
                          bool flipVertical, SDL_Color tint) {
    if (probing) {
        ProbeValue(2);
        ProbeValue(texture);
        ProbeValue(src);
        ProbeValue(dst);
        ProbeValue(angle);
        ProbeValue(flipVertical);
        ProbeValue(tint);
        return;
    }
    Bind(texture);
    ++stats.drawCalls;
    SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(texture, tint.a);
    SDL_RenderCopyExF(sdl, texture, &src, &dst, angle, nullptr, flipVertical ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
}

void Renderer::EmitGeometry(SDL_Texture* texture, const SDL_Vertex* vertices, int vertexCount, const int* indices,
                            int indexCount) {
    if (probing) {
        ProbeValue(3);
        ProbeValue(texture);
        ProbeBytes(vertices, sizeof(SDL_Vertex) * std::size_t(vertexCount));
        ProbeBytes(indices, sizeof(int) * std::size_t(indexCount));
        return;
    }
    Bind(texture);
    ++stats.drawCalls;
    if (texture) {
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
    }
    SDL_RenderGeometry(sdl, texture, vertices, vertexCount, indices, indexCount);
}

void Renderer::EmitFill(const SDL_Rect& rect, SDL_Color color) {
    if (probing) {
        ProbeValue(4);
        ProbeValue(rect);
        ProbeValue(color);
        return;
    }
    ++stats.drawCalls;
    SDL_SetRenderDrawColor(sdl, color.r, color.g, color.b, color.a);
    SDL_RenderFillRect(sdl, &rect);
}

void Renderer::DrawWorld() {
    Camera* camera = Camera::Main();
    const auto& live = RenderComponent::Live();
    drawList.assign(live.begin(), live.end());
    std::sort(drawList.begin(), drawList.end(), [](const RenderComponent* a, const RenderComponent* b) {
        if (a->sortingOrder != b->sortingOrder)
            return a->sortingOrder < b->sortingOrder;
        return a->CreationSerial() < b->CreationSerial();
    });
    stats.worldComponents = static_cast<int>(drawList.size());
    for (RenderComponent* c : drawList)
        c->DrawWorld(*this, *camera);
}

void Renderer::DrawOverlays() {
    overlays->inPass = true;
    for (std::size_t i = 0; i < overlays->entries.size(); ++i) {
        // Copied: the callback may remove itself.
        if (auto draw = overlays->entries[i].draw)
            draw(*this);
    }
    overlays->inPass = false;
    overlays->Compact();
}

void Renderer::RequestCapture(std::string pngPath) {
    pendingCapture = std::move(pngPath);
}

bool Renderer::CaptureNow(const std::string& pngPath) {
    if (!sdl)
        return false;
    capturing = true;
    DrawFrame();
    capturing = false;
    return SaveCapture(pngPath);
}

bool Renderer::SaveCapture(const std::string& path) {
    SDL_Surface* surface = ReadPixels();
    if (!surface)
        return false;
    bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
    if (ok) {
        ++capturesWritten;
        Log::Info("screenshot written: " + path);
    } else {
        Log::Error("could not write the screenshot '" + path + "': " + SDL_GetError());
    }
    SDL_FreeSurface(surface);
    return ok;
}

SDL_Surface* Renderer::ReadPixels() {
    if (!sdl || outputWidth <= 0 || outputHeight <= 0)
        return nullptr;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, outputWidth, outputHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    // Reading is relative to the viewport: read the whole output, then put the game area back.
    SDL_RenderSetViewport(sdl, nullptr);
    int result =
        SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch);
    SDL_Rect viewport{area.x, area.y, area.width, area.height};
    SDL_RenderSetViewport(sdl, &viewport);
    ApplyClip();
    if (result != 0) {
        Log::Error(std::string("Renderer: could not read the frame: ") + SDL_GetError());
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return surface;
}

// ---- sprite textures ----------------------------------------------------------------------------

const Renderer::Raster* Renderer::TextureFor(const Sprite& sprite, Vec2 pixelSize) {
    if (sprite.Broken() || !sdl)
        return nullptr;
    SpriteTextures& entry = textures[sprite.Serial()];
    if (entry.sprite.expired())
        entry.sprite = sprite.weak_from_this();
    Vec2 own = sprite.PixelSize();
    int bucket = kPngBucket;
    if (sprite.GetFormat() == Sprite::Format::Svg) {
        // Sizes are rounded up to the next eighth of an octave: sharp, and a sprite that
        // moves or turns keeps its raster.
        float scale = std::max(pixelSize.x / own.x, pixelSize.y / own.y);
        float maxScale = kMaxRasterSide / std::max(own.x, own.y);
        scale = std::clamp(scale, 1.0f / 1024.0f, maxScale);
        bucket = int(std::ceil(kBucketsPerOctave * std::log2(scale) - 1e-3f));
    }
    Raster* best = nullptr;
    for (Raster& r : entry.rasters) {
        if (r.bucket == bucket) {
            best = &r;
            break;
        }
        // A raster up to an octave larger draws as well, filtered down.
        if (r.bucket > bucket && r.bucket <= bucket + kBucketsPerOctave && (!best || r.bucket < best->bucket))
            best = &r;
    }
    bool haveSome = !entry.rasters.empty();
    int w = 0, h = 0;
    if (bucket != kPngBucket) {
        float scale = std::exp2(float(bucket) / kBucketsPerOctave);
        w = std::max(1, int(std::ceil(own.x * scale - 1e-3f)));
        h = std::max(1, int(std::ceil(own.y * scale - 1e-3f)));
    }
    // With a size already there, a new one is drawn in the background, or, without a worker,
    // at most every few frames; the nearest size stands in meanwhile. A picture being captured
    // and a sprite's first size are drawn at once.
    if (!best && haveSome && !capturing) {
        if (rasteriser) {
            if (!entry.queued) {
                entry.queued = true;
                rasteriser->Queue({sprite.Serial(), bucket, w, h, sprite.shared_from_this()});
            }
            best = &entry.rasters.front();
        } else if (frame - entry.lastRasterFrame < kFramesBetweenRasters) {
            best = &entry.rasters.front();
        }
        if (best)
            for (Raster& r : entry.rasters)
                if (std::abs(r.bucket - bucket) < std::abs(best->bucket - bucket))
                    best = &r;
    }
    if (best) {
        best->lastUsed = frame;
        return best;
    }
    SDL_Surface* surface = sprite.Rasterise(w, h);
    if (!surface)
        return nullptr;
    return AddRaster(entry, sprite, bucket, surface);
}

const Renderer::Raster* Renderer::AddRaster(SpriteTextures& entry, const Sprite& sprite, int bucket,
                                            SDL_Surface* surface) {
    Raster raster{bucket, {}, nullptr, frame};
    std::shared_ptr<AtlasPage> page;
    bool ok = PlaceInAtlas(surface, raster.region, page) || OwnTexture(surface, raster.region);
    raster.page = page.get();
    SDL_FreeSurface(surface);
    if (!ok) {
        Log::Error("Renderer: could not make a texture of sprite '" + sprite.AssetName() +
                   "': " + SDL_GetError());
        return nullptr;
    }
    ++stats.rasterised;
    entry.lastRasterFrame = frame;
    for (Raster& r : entry.rasters) {
        // A background raster of a size made meanwhile replaces it.
        if (r.bucket == bucket) {
            FreeRaster(r);
            r = raster;
            return &r;
        }
    }
    if (entry.rasters.size() >= kMaxRastersPerSprite) {
        auto oldest =
            std::min_element(entry.rasters.begin(), entry.rasters.end(),
                             [](const Raster& a, const Raster& b) { return a.lastUsed < b.lastUsed; });
        FreeRaster(*oldest);
        entry.rasters.erase(oldest);
    }
    entry.rasters.push_back(raster);
    return &entry.rasters.back();
}

void Renderer::FreeRaster(Raster& raster) {
    if (raster.page) {
        const TextureRegion& r = raster.region;
        raster.page->Free({r.x - kAtlasGutter, r.y - kAtlasGutter, r.width + 2 * kAtlasGutter,
                           r.height + 2 * kAtlasGutter});
    } else if (raster.region.texture) {
        SDL_DestroyTexture(raster.region.texture);
    }
    raster.region = {};
    raster.page = nullptr;
}

bool Renderer::OwnTexture(SDL_Surface* surface, TextureRegion& region) {
    SDL_Texture* texture = MakeTexture(sdl, surface, textureGeneration);
    if (!texture)
        return false;
    region = {texture, 0, 0, surface->w, surface->h, surface->w, surface->h};
    return true;
}

bool Renderer::PlaceInAtlas(SDL_Surface* surface, TextureRegion& region, std::shared_ptr<AtlasPage>& page,
                            int pageLimit) {
    if (pageSize <= 0 || surface->w * 2 > pageSize || surface->h * 2 > pageSize)
        return false;
    const int w = surface->w + 2 * kAtlasGutter, h = surface->h + 2 * kAtlasGutter;
    SDL_Rect place{};
    const std::size_t limit = pageLimit < 0 ? pages.size() : std::min(pages.size(), std::size_t(pageLimit));
    for (std::size_t i = 0; i < limit; ++i) {
        if (pages[i]->Allocate(w, h, place)) {
            page = pages[i];
            break;
        }
    }
    if (!page) {
        if (pageLimit >= 0 || pages.size() >= std::size_t(kMaxAtlasPages))
            return false;
        auto fresh = std::make_shared<AtlasPage>();
        fresh->size = pageSize;
        fresh->texture =
            SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, pageSize, pageSize);
        if (!fresh->texture)
            return false;
        ++textureGeneration;
        SDL_SetTextureBlendMode(fresh->texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(fresh->texture, SDL_ScaleModeLinear);
        if (!fresh->Allocate(w, h, place))
            return false;
        pages.push_back(fresh);
        page = fresh;
    }
    // The surface with its edge texels repeated around it.
    SDL_Surface* padded = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    bool ok = padded != nullptr;
    if (ok) {
        SDL_BlendMode was = SDL_BLENDMODE_BLEND;
        SDL_GetSurfaceBlendMode(surface, &was);
        SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
        SDL_Rect inner{kAtlasGutter, kAtlasGutter, surface->w, surface->h};
        ok = SDL_BlitSurface(surface, nullptr, padded, &inner) == 0;
        SDL_SetSurfaceBlendMode(surface, was);
    }
    if (ok) {
        auto* px = static_cast<Uint32*>(padded->pixels);
        const int stride = padded->pitch / 4;
        for (int y = kAtlasGutter; y < h - kAtlasGutter; ++y) {
            Uint32* row = px + y * stride;
            for (int g = 0; g < kAtlasGutter; ++g) {
                row[g] = row[kAtlasGutter];
                row[w - 1 - g] = row[w - 1 - kAtlasGutter];
            }
        }
        for (int g = 0; g < kAtlasGutter; ++g) {
            std::copy_n(px + kAtlasGutter * stride, w, px + g * stride);
            std::copy_n(px + (h - 1 - kAtlasGutter) * stride, w, px + (h - 1 - g) * stride);
        }
        ok = SDL_UpdateTexture(page->texture, &place, padded->pixels, padded->pitch) == 0;
    }
    if (padded)
        SDL_FreeSurface(padded);
    if (!ok) {
        page->Free(place);
        page.reset();
        return false;
    }
    // The page's pixels changed under places already drawn from it.
    ++textureGeneration;
    region = {page->texture, place.x + kAtlasGutter, place.y + kAtlasGutter, surface->w, surface->h,
              pageSize, pageSize};
    return true;
}

void Renderer::CollectBackgroundRasters() {
    if (!rasteriser)
        return;
    for (RenderRasteriser::Done& done : rasteriser->TakeFinished()) {
        auto it = textures.find(done.serial);
        if (it != textures.end())
            it->second.queued = false;
        if (!done.surface) {
            done.sprite->ReportBroken(done.problem);
            continue;
        }
        if (it == textures.end() || it->second.sprite.expired()) {
            SDL_FreeSurface(done.surface);
            continue;
        }
        AddRaster(it->second, *done.sprite, done.bucket, done.surface);
    }
}

void Renderer::FinishBackgroundRasters() {
    if (rasteriser)
        rasteriser->Wait();
}

void Renderer::PruneTextures() {
    for (auto it = textures.begin(); it != textures.end();) {
        SpriteTextures& entry = it->second;
        bool gone = entry.sprite.expired();
        std::erase_if(entry.rasters, [&](Raster& r) {
            bool drop = gone || frame - r.lastUsed > kUnusedFrames;
            if (drop)
                FreeRaster(r);
            return drop;
        });
        it = entry.rasters.empty() ? textures.erase(it) : std::next(it);
    }
    GatherOntoEarlierPages();
    // Empty pages but the first go; a label may hold a place in any page, so only empty ones.
    for (std::size_t i = pages.size(); i-- > 1;) {
        if (pages[i]->live == 0 && pages[i].use_count() == 1) {
            SDL_DestroyTexture(pages[i]->texture);
            pages.erase(pages.begin() + long(i));
        }
    }
}

// Rasters drawn since the last prune that sit on a later page than one with room for them are
// drawn again onto the earlier page, so a screen's sprites come back together on one texture
// after a change of screen spread them over pages that were full then.
void Renderer::GatherOntoEarlierPages() {
    // Without a thread of its own the worker draws inline: every raster moved would be drawn
    // again inside this one frame, a stall of tens of milliseconds for a little batching.
    if (pages.size() < 2 || (rasteriser && !platform::HasThreads()))
        return;
    auto pageIndex = [&](const AtlasPage* page) {
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].get() == page)
                return int(i);
        return -1;
    };
    for (auto& [serial, entry] : textures) {
        auto sprite = entry.sprite.lock();
        if (!sprite || entry.queued)
            continue;
        for (Raster& r : entry.rasters) {
            const int at = r.page ? pageIndex(r.page) : -1;
            if (at <= 0 || frame - r.lastUsed > kFramesBetweenPrunes)
                continue;
            const int w = r.region.width + 2 * kAtlasGutter, h = r.region.height + 2 * kAtlasGutter;
            bool room = false;
            for (int i = 0; i < at && !room; ++i)
                room = pages[std::size_t(i)]->Fits(w, h);
            if (!room)
                continue;
            const int width = r.bucket == kPngBucket ? 0 : r.region.width;
            const int height = r.bucket == kPngBucket ? 0 : r.region.height;
            if (rasteriser) {
                // The new raster replaces this one when it arrives (AddRaster takes the
                // earliest page with room).
                entry.queued = true;
                rasteriser->Queue({serial, r.bucket, width, height, sprite});
                break;
            }
            SDL_Surface* surface = sprite->Rasterise(width, height);
            if (!surface)
                continue;
            TextureRegion region;
            std::shared_ptr<AtlasPage> page;
            if (PlaceInAtlas(surface, region, page, at)) {
                FreeRaster(r);
                r.region = region;
                r.page = page.get();
            }
            SDL_FreeSurface(surface);
        }
    }
}

std::size_t Renderer::CachedTextureCount() const {
    std::size_t n = 0;
    for (const auto& [serial, entry] : textures)
        n += entry.rasters.size();
    return n;
}

SDL_Texture* Renderer::WhiteTexture() {
    if (!white && sdl) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s)
            return nullptr;
        SDL_FillRect(s, nullptr, 0xffffffffu);
        white = MakeTexture(sdl, s, textureGeneration);
        SDL_FreeSurface(s);
    }
    return white;
}

std::shared_ptr<Texture> Renderer::CreateTexture(SDL_Surface* surface) {
    if (!sdl || !surface)
        return nullptr;
    std::shared_ptr<Texture> texture(new Texture());
    std::shared_ptr<AtlasPage> page;
    if (PlaceInAtlas(surface, texture->region, page)) {
        texture->page = page;
        texture->life = page;
    } else if (OwnTexture(surface, texture->region)) {
        texture->life = life;
    } else {
        Log::Error(std::string("Renderer: could not make a texture: ") + SDL_GetError());
        return nullptr;
    }
    texture->width = surface->w;
    texture->height = surface->h;
    return texture;
}

// ---- drawing ------------------------------------------------------------------------------------

bool Renderer::ProjectRect(const Affine2D& toScreen, RectF local, Pixel p[4]) const {
    const Vec2 corners[4] = {{local.x, local.y},
                             {local.x + local.width, local.y},
                             {local.x + local.width, local.y + local.height},
                             {local.x, local.y + local.height}};
    for (int i = 0; i < 4; ++i)
        p[i] = ToPixel(toScreen.Apply(corners[i]));
    return !OutsideArea(p, 4);
}

bool Renderer::OutsideArea(const Pixel* p, int count) const {
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    return maxX < 0 || maxY < 0 || minX > float(area.width) || minY > float(area.height);
}

void Renderer::DrawQuadPixels(const TextureRegion& region, RectF uv, const Pixel c[4], Color color) {
    SDL_Texture* texture = region.texture;
    const int texW = region.width, texH = region.height;
    if (!texture || color.a <= 0)
        return;
    float ux = c[1].x - c[0].x, uy = c[1].y - c[0].y;  // the texture's rows, left to right
    float vx = c[3].x - c[0].x, vy = c[3].y - c[0].y;  // its columns, bottom to top
    float lenU = std::sqrt(ux * ux + uy * uy), lenV = std::sqrt(vx * vx + vy * vy);
    if (lenU < 1e-4f || lenV < 1e-4f)
        return;
    // Copies take only turned, mirrored rectangles; a sheared quad goes as geometry.
    if (std::abs(ux * vx + uy * vy) > 1e-3f * lenU * lenV)
        return DrawQuadGeometry(&region, uv, c, color);

    SDL_Rect src{int(std::lround(uv.x * texW)), int(std::lround((1 - uv.y - uv.height) * texH)), 0, 0};
    src.w = int(std::lround((uv.x + uv.width) * texW)) - src.x;
    src.h = int(std::lround((1 - uv.y) * texH)) - src.y;
    if (src.w <= 0 || src.h <= 0)
        return;
    src.x += region.x;
    src.y += region.y;
    SDL_Color tint = ToSdl(color);

    // Pixel rows grow downwards, so the angle SDL takes (clockwise on screen) is atan2 of u.
    float angle = std::atan2(uy, ux) * kRadToDeg;
    float upX = std::sin(angle * kDegToRad), upY = -std::cos(angle * kDegToRad);
    bool mirrored = vx * upX + vy * upY < 0;
    if (!mirrored && std::abs(angle) < 1e-3f) {
        // Upright: snap to whole pixels so edges stay crisp and slices meet without seams.
        SDL_Rect dst{int(std::lround(c[3].x)), int(std::lround(c[3].y)), 0, 0};
        dst.w = int(std::lround(c[1].x)) - dst.x;
        dst.h = int(std::lround(c[1].y)) - dst.y;
        if (dst.w > 0 && dst.h > 0)
            EmitCopy(texture, src, dst, tint);
        return;
    }
    float cx = (c[0].x + c[2].x) * 0.5f, cy = (c[0].y + c[2].y) * 0.5f;
    SDL_FRect dst{cx - lenU * 0.5f, cy - lenV * 0.5f, lenU, lenV};
    EmitCopyEx(texture, src, dst, angle, mirrored, tint);
}

void Renderer::DrawQuadGeometry(const TextureRegion* region, RectF uv, const Pixel c[4], Color color) {
    SDL_Color tint = ToSdl(color);
    float u0 = uv.x, u1 = uv.x + uv.width, t0 = 1 - uv.y, t1 = 1 - uv.y - uv.height;
    SDL_Vertex v[4] = {{{c[0].x, c[0].y}, tint, InRegion(region, u0, t0)},
                       {{c[1].x, c[1].y}, tint, InRegion(region, u1, t0)},
                       {{c[2].x, c[2].y}, tint, InRegion(region, u1, t1)},
                       {{c[3].x, c[3].y}, tint, InRegion(region, u0, t1)}};
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    EmitGeometry(region ? region->texture : nullptr, v, 4, indices, 6);
}

void Renderer::DrawSprite(const Sprite* sprite, const Affine2D& toScreen, RectF local, Color color,
                          bool flipX, bool flipY, RectF uv) {
    if (!sprite || !sdl || color.a <= 0)
        return;
    Pixel p[4];
    if (!ProjectRect(toScreen, local, p))
        return;
    float du = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y),
          dv = std::hypot(p[3].x - p[0].x, p[3].y - p[0].y);
    Vec2 whole{du / std::max(uv.width, 1e-6f), dv / std::max(uv.height, 1e-6f)};
    const Raster* raster = TextureFor(*sprite, whole);
    if (!raster)
        return;
    if (flipX) {
        std::swap(p[0], p[1]);
        std::swap(p[3], p[2]);
    }
    if (flipY) {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
    DrawQuadPixels(raster->region, uv, p, color);
}

void Renderer::DrawSprite(const Sprite* sprite, RectF screenRect, Color color) {
    DrawSprite(sprite, Affine2D{}, screenRect, color);
}

void Renderer::DrawSliced(const Sprite* sprite, const Affine2D& toScreen, RectF local, Color color,
                          float borderScale) {
    if (!sprite || !sdl || color.a <= 0)
        return;
    if (!sprite->HasBorder())
        return DrawSprite(sprite, toScreen, local, color);
    Vec2 own = sprite->PixelSize();
    const Sprite::Border& b = sprite->GetBorder();
    float left = b.left * borderScale, right = b.right * borderScale;
    float bottom = b.bottom * borderScale, top = b.top * borderScale;
    // A rectangle smaller than its borders shrinks them in proportion.
    if (left + right > local.width && left + right > 0) {
        float k = local.width / (left + right);
        left *= k;
        right *= k;
    }
    if (bottom + top > local.height && bottom + top > 0) {
        float k = local.height / (bottom + top);
        bottom *= k;
        top *= k;
    }
    float xs[4] = {local.x, local.x + left, local.x + local.width - right, local.x + local.width};
    float ys[4] = {local.y, local.y + bottom, local.y + local.height - top, local.y + local.height};
    float us[4] = {0, b.left / own.x, 1 - b.right / own.x, 1};
    float vs[4] = {0, b.bottom / own.y, 1 - b.top / own.y, 1};
    // One raster for all nine pieces, at the scale the border is shown.
    float screenScale = std::sqrt(std::abs(toScreen.Determinant()));
    const Raster* raster = TextureFor(*sprite, own * (borderScale * screenScale));
    if (!raster)
        return;
    if (std::abs(toScreen.b) > 1e-6f || std::abs(toScreen.c) > 1e-6f) {
        // Turned or sheared: one mesh whose pieces share their edges, since separately
        // turned copies would each soften their own edges into seams.
        Pixel grid[16];
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                grid[row * 4 + col] = ToPixel(toScreen.Apply({xs[col], ys[row]}));
        if (OutsideArea(grid, 16))
            return;
        SDL_Color tint = ToSdl(color);
        auto& verts = scratch->vertices;
        auto& idx = scratch->indices;
        verts.clear();
        idx.clear();
        for (int i = 0; i < 16; ++i)
            verts.push_back({{grid[i].x, grid[i].y}, tint, InRegion(&raster->region, us[i % 4], 1 - vs[i / 4])});
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                if (xs[col + 1] - xs[col] <= 0 || ys[row + 1] - ys[row] <= 0)
                    continue;
                int a = row * 4 + col;
                for (int i : {a, a + 1, a + 5, a, a + 5, a + 4})
                    idx.push_back(i);
            }
        }
        EmitGeometry(raster->region.texture, verts.data(), 16, idx.data(), int(idx.size()));
        return;
    }
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (xs[col + 1] - xs[col] <= 0 || ys[row + 1] - ys[row] <= 0)
                continue;
            Vec2 corners[4] = {{xs[col], ys[row]},
                               {xs[col + 1], ys[row]},
                               {xs[col + 1], ys[row + 1]},
                               {xs[col], ys[row + 1]}};
            Pixel p[4];
            for (int i = 0; i < 4; ++i)
                p[i] = ToPixel(toScreen.Apply(corners[i]));
            if (OutsideArea(p, 4))
                continue;
            RectF uv{us[col], vs[row], us[col + 1] - us[col], vs[row + 1] - vs[row]};
            DrawQuadPixels(raster->region, uv, p, color);
        }
    }
}

void Renderer::DrawSliced(const Sprite* sprite, RectF screenRect, Color color, float borderScale) {
    DrawSliced(sprite, Affine2D{}, screenRect, color, borderScale);
}

void Renderer::DrawQuads(const Sprite* sprite, Vec2 pixelSize, std::span<const QuadInstance> quads) {
    if (!sdl || quads.empty())
        return;
    TextureRegion region;
    if (sprite) {
        const Raster* raster = TextureFor(*sprite, pixelSize);
        if (!raster)
            return;
        region = raster->region;
    } else {
        region = {WhiteTexture(), 0, 0, 4, 4, 4, 4};
    }
    auto& verts = scratch->vertices;
    auto& idx = scratch->indices;
    verts.clear();
    idx.clear();
    for (const QuadInstance& q : quads) {
        if (q.color.a <= 0)
            continue;
        float s = std::sin(q.degrees * kDegToRad), c = std::cos(q.degrees * kDegToRad);
        const float lx[4] = {-q.halfSize.x, q.halfSize.x, q.halfSize.x, -q.halfSize.x};
        const float ly[4] = {-q.halfSize.y, -q.halfSize.y, q.halfSize.y, q.halfSize.y};
        Pixel p[4];
        for (int i = 0; i < 4; ++i)
            p[i] = ToPixel({q.centre.x + lx[i] * c - ly[i] * s, q.centre.y + lx[i] * s + ly[i] * c});
        if (OutsideArea(p, 4))
            continue;
        if (!batchGeometry) {
            DrawQuadPixels(region, {0, 0, 1, 1}, p, q.color);
            continue;
        }
        SDL_Color tint = ToSdl(q.color);
        int base = static_cast<int>(verts.size());
        static const float us[4] = {0, 1, 1, 0}, ts[4] = {1, 1, 0, 0};
        for (int i = 0; i < 4; ++i)
            verts.push_back({{p[i].x, p[i].y}, tint, InRegion(&region, us[i], ts[i])});
        for (int i : {0, 1, 2, 0, 2, 3})
            idx.push_back(base + i);
    }
    if (!verts.empty())
        EmitGeometry(region.texture, verts.data(), int(verts.size()), idx.data(), int(idx.size()));
}

void Renderer::DrawGeometry(const Sprite* sprite, Vec2 pixelSize, std::span<const Vertex> vertices,
                            std::span<const int> indices) {
    if (!sdl || vertices.empty() || indices.size() < 3)
        return;
    const TextureRegion* region = nullptr;
    if (sprite) {
        const Raster* raster = TextureFor(*sprite, pixelSize);
        if (!raster)
            return;
        region = &raster->region;
    }
    auto& verts = scratch->vertices;
    verts.clear();
    for (const Vertex& v : vertices) {
        Pixel p = ToPixel(v.position);
        verts.push_back({{p.x, p.y}, ToSdl(v.color), InRegion(region, v.uv.x, 1 - v.uv.y)});
    }
    for (int i : indices)
        if (i < 0 || i >= int(verts.size()))
            return;
    EmitGeometry(region ? region->texture : nullptr, verts.data(), int(verts.size()), indices.data(),
                 int(indices.size() / 3 * 3));
}

void Renderer::DrawTexture(const Texture& texture, const Affine2D& toScreen, RectF local, Color color,
                           RectF uv) {
    if (!sdl || !texture.Handle())
        return;
    Pixel p[4];
    if (!ProjectRect(toScreen, local, p))
        return;
    DrawQuadPixels(texture.region, uv, p, color);
}

void Renderer::FillRect(RectF screenRect, Color color) {
    FillRect(Affine2D{}, screenRect, color);
}

void Renderer::FillRect(const Affine2D& toScreen, RectF local, Color color) {
    if (!sdl || color.a <= 0)
        return;
    Pixel p[4];
    if (!ProjectRect(toScreen, local, p))
        return;
    if (std::abs(toScreen.b) < 1e-6f && std::abs(toScreen.c) < 1e-6f) {
        float x0 = std::min(p[0].x, p[2].x), x1 = std::max(p[0].x, p[2].x);
        float y0 = std::min(p[0].y, p[2].y), y1 = std::max(p[0].y, p[2].y);
        SDL_Rect r{int(std::lround(x0)), int(std::lround(y0)), 0, 0};
        r.w = int(std::lround(x1)) - r.x;
        r.h = int(std::lround(y1)) - r.y;
        EmitFill(r, ToSdl(color));
        return;
    }
    DrawQuadGeometry(nullptr, {0, 0, 1, 1}, p, color);
}

void Renderer::PushClipRect(RectF screenRect) {
    // Stored in pixel rows of the game area.
    RectF r{screenRect.x, float(area.height) - (screenRect.y + screenRect.height), screenRect.width,
            screenRect.height};
    if (!clipStack.empty()) {
        const RectF& top = clipStack.back();
        float x0 = std::max(r.x, top.x), y0 = std::max(r.y, top.y);
        float x1 = std::min(r.x + r.width, top.x + top.width),
              y1 = std::min(r.y + r.height, top.y + top.height);
        r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    clipStack.push_back(r);
    ApplyClip();
}

void Renderer::PopClipRect() {
    if (!clipStack.empty())
        clipStack.pop_back();
    ApplyClip();
}

void Renderer::ApplyClip() {
    if (!sdl)
        return;
    SDL_Rect r{0, 0, area.width, area.height};
    if (!clipStack.empty()) {
        const RectF& c = clipStack.back();
        int x0 = int(std::lround(c.x)), y0 = int(std::lround(c.y));
        r = {x0, y0, std::max(0, int(std::lround(c.x + c.width)) - x0),
             std::max(0, int(std::lround(c.y + c.height)) - y0)};
    }
    // SDL reads an empty clip as "no clip": keep a one-pixel clip off the area instead.
    if (r.w <= 0 || r.h <= 0)
        r = {-2, -2, 1, 1};
    if (probing) {
        ProbeValue(5);
        ProbeValue(r);
        return;
    }
    SDL_RenderSetClipRect(sdl, &r);
}

}  // namespace engine
