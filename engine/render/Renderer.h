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

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace engine {

class Camera;
class RenderComponent;
class Sprite;

// A texture made from a surface (text labels). It goes with the renderer that made it.
class Texture {
public:
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    int Width() const { return width; }
    int Height() const { return height; }
    SDL_Texture* Handle() const { return life.expired() ? nullptr : texture; }

private:
    friend class Renderer;
    Texture() = default;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
    std::weak_ptr<void> life;  // expires with the renderer, which frees its textures itself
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

    void Render() override;
    // Draws one frame now, whether or not a picture was asked for.
    void DrawFrame();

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
    };
    const Stats& LastFrameStats() const { return stats; }
    // Rasterised textures held now.
    std::size_t CachedTextureCount() const;
    // Waits for the sprites being rasterised in the background; the next frame uses them.
    void FinishBackgroundRasters();

private:
    struct Raster {
        int bucket = 0;
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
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
    void DrawWorld();
    void DrawOverlays();
    bool SaveCapture(const std::string& path);
    // A texture of the sprite fit for drawing it whole at about `pixelSize`; null when none.
    const Raster* TextureFor(const Sprite& sprite, Vec2 pixelSize);
    void PruneTextures();
    void CollectBackgroundRasters();
    // Makes a texture of the surface (freed here) and keeps it for the sprite.
    const Raster* AddRaster(SpriteTextures& entry, const Sprite& sprite, int bucket, SDL_Surface* surface);
    SDL_Texture* WhiteTexture();
    Pixel ToPixel(Vec2 screen) const { return {screen.x, float(area.height) - screen.y}; }
    // The texture's `src` (texels, rows down) onto a quad with corners bl, br, tr, tl (pixels).
    void DrawQuadPixels(SDL_Texture* texture, int texW, int texH, RectF uv, const Pixel corners[4],
                        Color color);
    void DrawQuadGeometry(SDL_Texture* texture, RectF uv, const Pixel corners[4], Color color);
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
    std::shared_ptr<struct OverlayList> overlays;
    std::vector<RectF> clipStack;  // in pixels of the game area, rows down
    std::shared_ptr<int> life;
    std::vector<RenderComponent*> drawList;
    std::unique_ptr<struct GeometryScratch> scratch;
    std::unique_ptr<class RenderRasteriser> rasteriser;
    Affine2D worldToScreen;
    bool capturing = false;
    int capturesWritten = 0;
};

}  // namespace engine
