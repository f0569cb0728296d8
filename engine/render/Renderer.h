#pragma once

// Rendering: the window's or an off-screen frame, sprites rasterised at drawn size, camera, particles.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/render/RenderTypes.h"

struct SDL_Color;
struct SDL_FRect;
struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Vertex;
struct SDL_Texture;
struct SDL_Window;

namespace engine {

class Camera;
class RenderComponent;
class Sprite;
struct AtlasPage;

// A part of a texture: where a raster or label lies in its own texture or an atlas page.
struct TextureRegion {
    SDL_Texture* texture = nullptr;
    int x = 0, y = 0, width = 0, height = 0;  // texels of `texture`, rows down
    int textureWidth = 0, textureHeight = 0;
};

// A texture made from a surface (text labels). It goes with the renderer that made it.
class Texture {
public:
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    int Width() const { return width; }
    int Height() const { return height; }
    // The texture that holds it (an atlas page shared with others, or its own).
    SDL_Texture* Handle() const { return life.expired() ? nullptr : region.texture; }

private:
    friend class Renderer;
    Texture() = default;
    TextureRegion region;
    int width = 0, height = 0;
    std::weak_ptr<void> life;  // expires with the renderer (or its page), which frees the texture
    std::weak_ptr<AtlasPage> page;  // set when it lives in an atlas page
};

struct RendererOptions {
    // Off-screen: draws into a software surface of width × height. Otherwise into `window`.
    bool offscreen = true;
    SDL_Window* window = nullptr;
    int width = 1080;
    int height = 1920;
    bool vsync = false;
    // Off-screen renderers draw only when a picture is asked for, unless this is set.
    bool drawEveryFrame = false;
    // The game's aspect (width ÷ height); the rest of the output shows bars.
    float aspect = 9.0f / 16.0f;
    Color barColor{0x12 / 255.0f, 0x13 / 255.0f, 0x26 / 255.0f, 1};
    // Particles as one geometry call per system. Auto: on for GPU renderers; the software
    // renderer samples geometry without filtering, so there single copies look better.
    enum class Batching { Auto, On, Off } batching = Batching::Auto;
    // Sprites shown at a new size are drawn again on a worker thread while the nearest size
    // stands in. Auto: on for a window; off-screen pictures rasterise at once.
    enum class BackgroundRasters { Auto, On, Off } backgroundRasters = BackgroundRasters::Auto;
    // Sprite rasters and labels share atlas pages, so what is drawn together comes from one
    // texture; off gives each its own texture (for comparing pictures).
    bool atlas = true;
};

// Draws the frame: the world through the main camera (render components by sorting order),
// then the overlays other systems register (the UI canvas, the advertisement stand-in), into
// the window, letterboxed at the game's aspect, or off-screen for pictures.
//
// Overlay and UI code draws through the public calls below. Their points are screen points:
// pixels of the game area, origin at the bottom-left, y up. A call that takes a matrix maps a
// rectangle given in the caller's own units (a UI rectangle's local space) to screen points.
class Renderer : public EngineSystem {
public:
    // The size the game is authored at; cameras use it when there is no renderer.
    static constexpr int kReferenceWidth = 1080;
    static constexpr int kReferenceHeight = 1920;

    explicit Renderer(RendererOptions options = {});
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // False (and logged) when SDL could not make the renderer; it then draws nothing.
    bool Ok() const { return sdl != nullptr; }
    bool Offscreen() const { return options.offscreen; }
    bool Software() const { return software; }

    // Draws and presents the frame when it differs from the one last drawn (or a redraw was
    // asked for, engine::Engine::RequestRedraw); otherwise leaves the picture as it is.
    void Render() override;
    // Draws one frame now, whether or not a picture was asked for or anything changed.
    void DrawFrame();
    // True while the frame is walked only to see whether it changed: code that draws through
    // SDL itself (a sprite mask's off-screen pass) must draw nothing then.
    bool Probing() const { return probing; }
    // While probing: the calls between these two, hashed on their own, so a part of the frame
    // can tell whether it changed since it was drawn (a sprite mask keeps its off-screen
    // picture). Scopes nest.
    void OpenProbeScope();
    std::uint64_t CloseProbeScope();
    // Counts frames walked (probed, drawn or both); and every texture made or written, so a
    // picture kept from an earlier frame knows whether the pixels it was drawn from changed.
    long long FrameNumber() const { return frame; }
    std::uint64_t TextureGeneration() const { return textureGeneration; }
    // Frames that Render found unchanged and did not draw.
    long long FramesSkipped() const { return framesSkipped; }

    // Draws the next frame and writes it as PNG (off-screen runs draw no other frames).
    void RequestCapture(std::string pngPath);
    bool CapturePending() const { return !pendingCapture.empty(); }
    // Draws a frame now and writes it; false (logged) on failure.
    bool CaptureNow(const std::string& pngPath);
    // Pictures written so far.
    int CapturesWritten() const { return capturesWritten; }
    // A copy of the whole output as last drawn (ARGB8888); the caller frees it.
    SDL_Surface* ReadPixels();

    // A new off-screen size (as a resized window would be); textures made so far are dropped.
    // No effect on a window, which follows its own size.
    void SetOffscreenSize(int width, int height);
    // True when vertical sync is now in effect (a software or off-screen renderer has none).
    bool SetVSync(bool on);
    bool VSyncActive() const { return vsyncActive; }

    int OutputWidth() const { return outputWidth; }
    int OutputHeight() const { return outputHeight; }
    const GameViewport& Area() const { return area; }
    // The largest rectangle of that aspect centred in the output.
    static GameViewport Letterbox(int outputWidth, int outputHeight, float aspect);
    // A point in window coordinates (SDL mouse events; touch × window size) to screen points.
    Vec2 WindowToScreenPoint(Vec2 windowPoint) const;

    // ---- overlays -----------------------------------------------------------------------------

    // Removes its overlay when destroyed or reset.
    class OverlayHandle {
    public:
        OverlayHandle() = default;
        OverlayHandle(OverlayHandle&& other) noexcept;
        OverlayHandle& operator=(OverlayHandle&& other) noexcept;
        ~OverlayHandle() { Reset(); }
        void Reset();
        explicit operator bool() const { return !list.expired(); }

    private:
        friend class Renderer;
        std::weak_ptr<struct OverlayList> list;
        std::uint64_t id = 0;
    };
    // Called after the world pass in ascending `order` (equal orders in the order added).
    [[nodiscard]] OverlayHandle AddOverlay(int order, std::function<void(Renderer&)> draw);

    // ---- drawing ------------------------------------------------------------------------------

    // The sprite stretched over `local` (mapped to screen by `toScreen`), tinted by `color`,
    // mirrored inside the rectangle by the flips; `uv` picks a part of it (0..1, v up).
    void DrawSprite(const Sprite* sprite, const Affine2D& toScreen, RectF local, Color color = Color::White(),
                    bool flipX = false, bool flipY = false, RectF uv = {0, 0, 1, 1});
    void DrawSprite(const Sprite* sprite, RectF screenRect, Color color = Color::White());
    // 9-slice: the sprite's border keeps its size, the edges and centre stretch. `borderScale`
    // is the size of one of the sprite's pixels in local units. Sprites without a border are
    // stretched whole.
    void DrawSliced(const Sprite* sprite, const Affine2D& toScreen, RectF local, Color color = Color::White(),
                    float borderScale = 1);
    void DrawSliced(const Sprite* sprite, RectF screenRect, Color color = Color::White(),
                    float borderScale = 1);
    // Many quads of one sprite (null: plain squares), rasterised once at `pixelSize` (the
    // largest the quads get, in screen pixels).
    void DrawQuads(const Sprite* sprite, Vec2 pixelSize, std::span<const QuadInstance> quads);
    // Triangles (three indices each) of one sprite (null: untextured) at `pixelSize`.
    void DrawGeometry(const Sprite* sprite, Vec2 pixelSize, std::span<const Vertex> vertices,
                      std::span<const int> indices);
    void DrawTexture(const Texture& texture, const Affine2D& toScreen, RectF local,
                     Color color = Color::White(), RectF uv = {0, 0, 1, 1});
    void FillRect(RectF screenRect, Color color);
    void FillRect(const Affine2D& toScreen, RectF local, Color color);
    // Later drawing stays inside the rectangle (intersected with the one already pushed).
    void PushClipRect(RectF screenRect);
    void PopClipRect();

    // A texture of the surface (the surface stays the caller's); null when it fails.
    std::shared_ptr<Texture> CreateTexture(SDL_Surface* surface);

    // The world-to-screen matrix of the camera being drawn (valid during the world pass).
    const Affine2D& WorldToScreen() const { return worldToScreen; }

    SDL_Renderer* Handle() const { return sdl; }

    struct Stats {
        int drawCalls = 0;
        int worldComponents = 0;
        int rasterised = 0;  // sprites rasterised this frame
        // Drawing calls whose texture differs from the previous textured call's (untextured
        // fills between them do not count).
        int textureSwitches = 0;
        bool drawn = true;  // false when Render found the frame unchanged
    };
    const Stats& LastFrameStats() const { return stats; }
    // Rasterised textures held now.
    std::size_t CachedTextureCount() const;
    // Atlas pages held now.
    std::size_t AtlasPageCount() const { return pages.size(); }
    // Waits for the sprites being rasterised in the background; the next frame uses them.
    void FinishBackgroundRasters();

private:
    struct Raster {
        int bucket = 0;
        TextureRegion region;
        AtlasPage* page = nullptr;  // null when the raster has its own texture
        long long lastUsed = 0;
    };
    struct SpriteTextures {
        std::weak_ptr<const Sprite> sprite;
        std::vector<Raster> rasters;
        long long lastRasterFrame = -1000;
        bool queued = false;  // a background raster is on its way
    };
    struct Pixel {
        float x, y;
    };

    void UpdateOutputSize();
    void BeginFrame();
    // The whole frame, drawn or, while probing, only hashed.
    void Pass();
    // The output outside the game area in the bar colour.
    void FillBars();
    void EndFrame();
    // What a probe hashes: into the frame's hash and every open scope's.
    void ProbeBytes(const void* data, std::size_t size);
    template <class T>
    void ProbeValue(const T& value) {
        ProbeBytes(&value, sizeof value);
    }
    // Every drawing call goes through these, so a probe sees exactly what would be drawn.
    void Bind(SDL_Texture* texture);
    void EmitCopy(SDL_Texture* texture, const SDL_Rect& src, const SDL_Rect& dst,
                  SDL_Color tint);
    void EmitCopyEx(SDL_Texture* texture, const SDL_Rect& src, const SDL_FRect& dst, double angle,
                    bool flipVertical, SDL_Color tint);
    void EmitGeometry(SDL_Texture* texture, const struct SDL_Vertex* vertices, int vertexCount,
                      const int* indices, int indexCount);
    void EmitFill(const SDL_Rect& rect, SDL_Color color);
    void DrawWorld();
    void DrawOverlays();
    bool SaveCapture(const std::string& path);
    // A texture of the sprite fit for drawing it whole at about `pixelSize`; null when none.
    const Raster* TextureFor(const Sprite& sprite, Vec2 pixelSize);
    void PruneTextures();
    void CollectBackgroundRasters();
    // Makes a texture of the surface (freed here) and keeps it for the sprite.
    const Raster* AddRaster(SpriteTextures& entry, const Sprite& sprite, int bucket, SDL_Surface* surface);
    void FreeRaster(Raster& raster);
    // Puts the surface (kept by the caller) into an atlas page; false when it does not fit.
    // With a limit, only into the pages before that index, and no new page is opened.
    bool PlaceInAtlas(SDL_Surface* surface, TextureRegion& region, std::shared_ptr<AtlasPage>& page,
                      int pageLimit = -1);
    // Moves rasters drawn lately from later pages onto earlier ones that now have room.
    void GatherOntoEarlierPages();
    // A texture of its own for the surface; false when SDL cannot make one.
    bool OwnTexture(SDL_Surface* surface, TextureRegion& region);
    SDL_Texture* WhiteTexture();
    Pixel ToPixel(Vec2 screen) const { return {screen.x, float(area.height) - screen.y}; }
    // The texture's `src` (texels, rows down) onto a quad with corners bl, br, tr, tl (pixels).
    void DrawQuadPixels(const TextureRegion& region, RectF uv, const Pixel corners[4], Color color);
    void DrawQuadGeometry(const TextureRegion* region, RectF uv, const Pixel corners[4], Color color);
    void ApplyClip();
    bool OutsideArea(const Pixel* points, int count) const;
    // The corners bl, br, tr, tl of a local rectangle in pixels; false when all lie outside.
    bool ProjectRect(const Affine2D& toScreen, RectF local, Pixel p[4]) const;

    RendererOptions options;
    SDL_Renderer* sdl = nullptr;
    SDL_Surface* target = nullptr;
    SDL_Texture* white = nullptr;
    bool software = false;
    bool batchGeometry = false;
    bool vsyncActive = false;
    int outputWidth = 0, outputHeight = 0;
    GameViewport area;
    std::string pendingCapture;
    long long frame = 0;
    Stats stats;
    std::unordered_map<std::uint64_t, SpriteTextures> textures;
    std::vector<std::shared_ptr<AtlasPage>> pages;
    int pageSize = 0;  // 0 when rasters get textures of their own
    std::shared_ptr<struct OverlayList> overlays;
    std::vector<RectF> clipStack;  // in pixels of the game area, rows down
    std::shared_ptr<int> life;
    std::vector<RenderComponent*> drawList;
    std::unique_ptr<struct GeometryScratch> scratch;
    std::unique_ptr<class RenderRasteriser> rasteriser;
    Affine2D worldToScreen;
    bool capturing = false;
    int capturesWritten = 0;
    bool probing = false;
    std::uint64_t probeHash = 0;
    std::vector<std::uint64_t> probeScopes;
    // What is on screen: the hash of its drawing calls and the texture generation it saw.
    std::uint64_t drawnHash = 0;
    std::uint64_t drawnGeneration = 0;
    bool haveDrawn = false;
    // Counts every texture made, so a texture at the address of a freed one never reads as
    // the same picture.
    std::uint64_t textureGeneration = 0;
    long long framesSkipped = 0;
    SDL_Texture* boundTexture = nullptr;
};

}  // namespace engine
