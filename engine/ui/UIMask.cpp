#include "engine/ui/UIMask.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/ui/UIGraphic.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Mask);

namespace {

// What every sprite mask of one renderer shares. The processor path (no custom blend modes) uses
// `content` and `shape` of the game area's size: only the mask's box is cleared and read back,
// so their size costs memory, not time. The blend mode path draws each mask's children into
// the mask's own texture and its shape into `shape`, both the size of the box (made anew only
// when a box outgrows them: a texture is cleared when made, a cost in pixels).
struct Scratch {
    // A texture of the renderer: reads empty once that renderer is gone, which also freed ours.
    std::shared_ptr<Texture> token;
    SDL_Renderer* sdl = nullptr;
    SDL_Texture* content = nullptr;
    SDL_Texture* shape = nullptr;
    SDL_Texture* stream = nullptr;
    int width = 0, height = 0;  // of `content` and `shape`
    int streamWidth = 0, streamHeight = 0;
    // Custom blend modes: multiply by the source's alpha, and put premultiplied colour down.
    bool blendModes = false;
    bool prepared = false;  // Mask::Prepare has run for this renderer
    SDL_BlendMode multiply{}, premultiplied{};
    std::vector<Uint32> pixels, shapePixels;

    ~Scratch() { Release(); }
    bool Alive() const { return token && token->Handle(); }
    void Release() {
        if (Alive()) {
            for (SDL_Texture* t : {content, shape, stream})
                if (t)
                    SDL_DestroyTexture(t);
        }
        content = shape = stream = nullptr;
        width = height = streamWidth = streamHeight = 0;
        prepared = false;
        token.reset();
    }
};

Scratch& Shared() {
    static Scratch scratch;
    return scratch;
}

int activeShapes = 0;  // sprite masks being drawn (nested ones clip to their rectangle)
bool masksMade = false;

SDL_Texture* MakeTarget(SDL_Renderer* sdl, int w, int h) {
    SDL_Texture* t = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (t)
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

// Box-sized textures grow in steps, so a mask that pops up is not given a new one each frame.
int Grown(int needed) {
    constexpr int kStep = 256;
    return (needed + kStep - 1) / kStep * kStep;
}

void LogNoTextures() {
    static bool logged = false;
    if (!logged)
        Log::Error(std::string("Mask: no off-screen textures, sprite masks clip to their rectangle: ") +
                   SDL_GetError());
    logged = true;
}

// The scratch of this renderer, or null when the renderer cannot draw off-screen.
Scratch* ScratchFor(Renderer& renderer) {
    Scratch& s = Shared();
    SDL_Renderer* sdl = renderer.Handle();
    if (!sdl)
        return nullptr;
    if (!s.Alive() || s.sdl != sdl) {
        if (!s.Alive())
            s.token.reset();  // the old renderer took its textures with it
        s.Release();
        SDL_Surface* dot = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!dot)
            return nullptr;
        s.token = renderer.CreateTexture(dot);
        SDL_FreeSurface(dot);
        if (!s.token)
            return nullptr;
        s.sdl = sdl;
        s.multiply = SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA,
                                                SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ZERO,
                                                SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
        s.premultiplied = SDL_ComposeCustomBlendMode(
            SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
            SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
        // The software renderer has no custom blend modes; it gets the processor path.
        SDL_Texture* probe = renderer.Software() ? nullptr : MakeTarget(sdl, 1, 1);
        s.blendModes = probe && SDL_SetTextureBlendMode(probe, s.multiply) == 0 &&
                       SDL_SetTextureBlendMode(probe, s.premultiplied) == 0;
        if (probe)
            SDL_DestroyTexture(probe);
    }
    return &s;
}

// `shape` (and `content` when asked) of at least width × height; false (logged) when they cannot
// be made.
bool SizeTargets(Scratch& s, int width, int height, bool withContent) {
    if ((s.content || !withContent) && s.shape && s.width >= width && s.height >= height)
        return true;
    if (s.content)
        SDL_DestroyTexture(s.content);
    if (s.shape)
        SDL_DestroyTexture(s.shape);
    s.width = s.height = 0;
    s.content = withContent ? MakeTarget(s.sdl, width, height) : nullptr;
    s.shape = MakeTarget(s.sdl, width, height);
    if ((withContent && !s.content) || !s.shape) {
        LogNoTextures();
        return false;
    }
    s.width = width;
    s.height = height;
    return true;
}

// Points the target's drawing at the box: what is drawn at the box's place of the game area
// lands at the texture's origin.
void AimAtBox(SDL_Renderer* sdl, const SDL_Rect& box, const GameViewport& area) {
    SDL_Rect viewport{-box.x, -box.y, area.width, area.height};
    SDL_RenderSetViewport(sdl, &viewport);
}

void ClearBox(SDL_Renderer* sdl, const SDL_Rect& box) {
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 0);
    SDL_RenderFillRect(sdl, &box);
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
}

}  // namespace

// A sprite mask's own off-screen picture (the blend mode path): its children multiplied by its
// shape, premultiplied, at the texture's origin; kept while the children and the shape draw the
// same.
struct MaskLayer {
    std::shared_ptr<Texture> token;  // the scratch's when the texture was made
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;  // of the texture
    bool kept = false;          // holds the picture of `key`
    std::uint64_t key = 0;

    ~MaskLayer() { Release(); }
    void Release() {
        if (texture && token && token->Handle())
            SDL_DestroyTexture(texture);
        texture = nullptr;
        width = height = 0;
        kept = false;
        token.reset();
    }
    // A texture of this renderer of at least w × h; false when none can be made.
    bool Fit(Scratch& s, int w, int h) {
        if (texture && token == s.token && token->Handle() && width >= w && height >= h)
            return true;
        Release();
        texture = MakeTarget(s.sdl, Grown(w), Grown(h));
        if (!texture) {
            LogNoTextures();
            return false;
        }
        SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
        token = s.token;
        return true;
    }
};

Mask::Mask() {
    masksMade = true;
}
Mask::~Mask() = default;

void Mask::Prepare(Renderer& renderer) {
    if (!masksMade || renderer.Probing() || renderer.Software())
        return;
    Scratch* s = ScratchFor(renderer);
    if (!s || s->prepared)
        return;
    s->prepared = true;
    SDL_Renderer* sdl = renderer.Handle();
    SDL_Texture* picture = s->token->Handle();
    SDL_Texture* layer = s->blendModes ? MakeTarget(sdl, 1, 1) : nullptr;
    if (!layer || !picture || !SizeTargets(*s, Grown(1), Grown(1), false)) {
        if (layer)
            SDL_DestroyTexture(layer);
        return;
    }
    // One pixel through each step: a clear, a blended fill and a copy into a texture, the
    // multiply, and the premultiplied copy onto the screen, of a transparent pixel, which
    // leaves the screen as it is.
    SDL_Texture* restore = SDL_GetRenderTarget(sdl);
    const SDL_Rect dot{0, 0, 1, 1};
    SDL_SetRenderTarget(sdl, s->shape);
    ClearBox(sdl, dot);
    SDL_SetRenderDrawColor(sdl, 255, 255, 255, 255);
    SDL_RenderFillRect(sdl, &dot);
    SDL_RenderCopy(sdl, picture, nullptr, &dot);
    SDL_SetRenderTarget(sdl, layer);
    ClearBox(sdl, dot);
    SDL_SetTextureBlendMode(s->shape, s->multiply);
    SDL_RenderCopy(sdl, s->shape, &dot, &dot);
    SDL_SetTextureBlendMode(s->shape, SDL_BLENDMODE_BLEND);
    SDL_SetRenderTarget(sdl, restore);
    SDL_SetTextureBlendMode(layer, s->premultiplied);
    SDL_RenderCopy(sdl, layer, &dot, &dot);
    SDL_DestroyTexture(layer);
}

void Mask::VisitFields(FieldVisitor& v) {
    v.Field("shape", shape, {"rect", "sprite"});
    v.Field("showMaskGraphic", showMaskGraphic);
}

bool Mask::Contains(Vec2 world) const {
    auto* rect = dynamic_cast<const UIRect*>(GetTransform());
    if (!rect)
        return true;
    const Affine2D& m = rect->LocalToWorld();
    if (m.Determinant() == 0)
        return false;
    return RectContains(rect->Rect(), m.Inverse().Apply(world));
}

bool Mask::BeginChildren(UIDrawContext& context) {
    mode = Mode::None;
    auto* rect = dynamic_cast<UIRect*>(GetTransform());
    if (!rect)
        return true;
    Renderer& renderer = context.renderer;
    const auto& area = renderer.Area();
    // The screen-aligned bounds of the mask, in screen points and in pixel rows.
    Affine2D toScreen = context.ToScreen(*rect);
    RectF local = rect->Rect();
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (Vec2 corner : {RectMin(local), RectMax(local), Vec2{local.x, local.y + local.height},
                        Vec2{local.x + local.width, local.y}}) {
        Vec2 p = toScreen.Apply(corner);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    int left = std::max(0, static_cast<int>(std::floor(x0)));
    int right = std::min(area.width, static_cast<int>(std::ceil(x1)));
    int top = std::max(0, area.height - static_cast<int>(std::ceil(y1)));
    int bottom = std::min(area.height, area.height - static_cast<int>(std::floor(y0)));
    if (right <= left || bottom <= top)
        return false;
    box[0] = left;
    box[1] = top;
    box[2] = right - left;
    box[3] = bottom - top;

    const Image* image = GetComponent<Image>();
    if (renderer.Probing()) {
        // Only walked: the box, the children and the shape are seen through the renderer's calls.
        renderer.PushClipRect({x0, y0, x1 - x0, y1 - y0});
        if (shape == Shape::Sprite)
            renderer.OpenProbeScope();
        mode = Mode::Probe;
        return true;
    }
    Scratch* scratch = nullptr;
    if (shape == Shape::Sprite && image && image->IsActiveAndEnabled() && activeShapes == 0)
        scratch = ScratchFor(renderer);
    SDL_Renderer* sdl = renderer.Handle();
    SDL_Rect r{box[0], box[1], box[2], box[3]};
    ownLayer = scratch && scratch->blendModes;
    if (ownLayer) {
        if (!layer)
            layer = std::make_unique<MaskLayer>();
        // Probed this frame and drawing as when the picture was made: put it down again.
        if (layer->kept && probedFrame == renderer.FrameNumber() && layer->key == probedKey &&
            layer->token == scratch->token && layer->token->Handle()) {
            SDL_Rect src{0, 0, r.w, r.h};
            SDL_SetTextureBlendMode(layer->texture, scratch->premultiplied);
            SDL_RenderCopy(sdl, layer->texture, &src, &r);
            SDL_SetTextureBlendMode(layer->texture, SDL_BLENDMODE_BLEND);
            return false;
        }
        layer->kept = false;
        if (!layer->Fit(*scratch, r.w, r.h) || !SizeTargets(*scratch, Grown(r.w), Grown(r.h), false))
            scratch = nullptr;
    } else if (scratch && !SizeTargets(*scratch, area.width, area.height, true)) {
        scratch = nullptr;
    }
    if (!scratch) {
        renderer.PushClipRect({x0, y0, x1 - x0, y1 - y0});
        mode = Mode::Clip;
        return true;
    }
    previousTarget = SDL_GetRenderTarget(sdl);
    if (ownLayer) {
        // The shape first, so the children's texture stays the target until the shape is
        // multiplied in: each switch to a texture waits for the browser's drawing there.
        SDL_SetRenderTarget(sdl, scratch->shape);
        AimAtBox(sdl, r, area);
        ClearBox(sdl, r);
        DrawShape(context);
        SDL_SetRenderTarget(sdl, layer->texture);
        AimAtBox(sdl, r, area);
    } else {
        SDL_SetRenderTarget(sdl, scratch->content);
    }
    ClearBox(sdl, r);
    ++activeShapes;
    mode = Mode::Shape;
    return true;
}

// The mask's shape: its image drawn in plain white, so only the sprite's alpha counts.
void Mask::DrawShape(UIDrawContext& context) const {
    UIDrawContext shapeContext = context;
    shapeContext.alpha = 1;
    if (const Image* image = GetComponent<Image>())
        image->DrawWith(shapeContext, Color::White());
}

void Mask::EndChildren(UIDrawContext& context) {
    Mode was = mode;
    mode = Mode::None;
    if (was == Mode::Clip) {
        context.renderer.PopClipRect();
        return;
    }
    if (was == Mode::Probe) {
        context.renderer.PopClipRect();
        if (shape == Shape::Sprite) {
            if (const Image* image = GetComponent<Image>())
                image->DrawWith(context, Color::White());
            // The texture's pixels count too: a label or a raster may have been drawn anew in
            // the place the children take theirs from.
            probedKey = context.renderer.CloseProbeScope();
            for (std::uint64_t v : {std::uint64_t(box[0]), std::uint64_t(box[1]), std::uint64_t(box[2]),
                                    std::uint64_t(box[3]), context.renderer.TextureGeneration()})
                probedKey = (probedKey ^ v) * 0x100000001b3ull;
            probedFrame = context.renderer.FrameNumber();
        }
        return;
    }
    if (was != Mode::Shape)
        return;
    --activeShapes;
    Scratch* scratch = &Shared();
    Renderer& renderer = context.renderer;
    SDL_Renderer* sdl = renderer.Handle();
    auto* restore = static_cast<SDL_Texture*>(previousTarget);
    SDL_Rect r{box[0], box[1], box[2], box[3]};

    if (ownLayer) {
        // The children's texture is the target still, aimed at the box.
        SDL_Rect at{0, 0, r.w, r.h};
        SDL_SetTextureBlendMode(scratch->shape, scratch->multiply);
        SDL_RenderCopy(sdl, scratch->shape, &at, &r);
        SDL_SetTextureBlendMode(scratch->shape, SDL_BLENDMODE_BLEND);
        SDL_SetRenderTarget(sdl, restore);
        SDL_SetTextureBlendMode(layer->texture, scratch->premultiplied);
        SDL_RenderCopy(sdl, layer->texture, &at, &r);
        SDL_SetTextureBlendMode(layer->texture, SDL_BLENDMODE_BLEND);
        // Kept only when this frame's probe saw it (a frame drawn without one is never reused).
        layer->kept = probedFrame == renderer.FrameNumber();
        layer->key = probedKey;
        return;
    }

    SDL_SetRenderTarget(sdl, scratch->shape);
    ClearBox(sdl, r);
    DrawShape(context);

    // Processor path: read both boxes back, keep the children's colour where the shape is.
    std::size_t count = static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h);
    scratch->pixels.resize(count);
    scratch->shapePixels.resize(count);
    int pitch = r.w * 4;
    bool ok =
        SDL_RenderReadPixels(sdl, &r, SDL_PIXELFORMAT_ARGB8888, scratch->shapePixels.data(), pitch) == 0;
    SDL_SetRenderTarget(sdl, scratch->content);
    ok = ok && SDL_RenderReadPixels(sdl, &r, SDL_PIXELFORMAT_ARGB8888, scratch->pixels.data(), pitch) == 0;
    SDL_SetRenderTarget(sdl, restore);
    if (!ok)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        Uint32 c = scratch->pixels[i];
        Uint32 a = c >> 24;
        Uint32 m = scratch->shapePixels[i] >> 24;
        if (a == 0 || m == 0) {
            scratch->pixels[i] = 0;
            continue;
        }
        // The box holds colour premultiplied by its alpha (blended onto transparent black);
        // the copy below blends straight colour, so divide it out.
        auto straight = [a](Uint32 v) { return std::min<Uint32>(255, (v * 255 + a / 2) / a); };
        Uint32 red = straight((c >> 16) & 0xff), green = straight((c >> 8) & 0xff), blue = straight(c & 0xff);
        Uint32 alpha = (a * m + 127) / 255;
        scratch->pixels[i] = (alpha << 24) | (red << 16) | (green << 8) | blue;
    }
    if (!scratch->stream || scratch->streamWidth < r.w || scratch->streamHeight < r.h) {
        if (scratch->stream)
            SDL_DestroyTexture(scratch->stream);
        scratch->streamWidth = std::max(r.w, scratch->streamWidth);
        scratch->streamHeight = std::max(r.h, scratch->streamHeight);
        scratch->stream = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                            scratch->streamWidth, scratch->streamHeight);
        if (!scratch->stream)
            return;
        SDL_SetTextureBlendMode(scratch->stream, SDL_BLENDMODE_BLEND);
    }
    SDL_Rect src{0, 0, r.w, r.h};
    SDL_UpdateTexture(scratch->stream, &src, scratch->pixels.data(), pitch);
    SDL_SetTextureColorMod(scratch->stream, 255, 255, 255);
    SDL_SetTextureAlphaMod(scratch->stream, 255);
    SDL_RenderCopy(sdl, scratch->stream, &src, &r);
}

}  // namespace engine
