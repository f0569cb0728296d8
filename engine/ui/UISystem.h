#pragma once

// The UI toolkit: canvas, rectangles, widgets, text, layouts and pointer events.

#include <optional>

#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UIEvents.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIRect.h"

namespace engine {

class UICanvas;

// The UI's part of the frame: in the input phase it lays out the canvases and routes the
// pointer to their widgets; before the frame is drawn it lays them out again (updates may have
// moved things) and draws them in one overlay of the renderer, after the world.
//
// Add it after the InputSystem, so that it sees the pointer of the same frame (it warns once
// otherwise). It registers its overlay with the Renderer when added after it, else on its first
// frame. Without a renderer it still lays out and routes input (headless tests), with the
// screen size set here or the reference size.
class UISystem : public EngineSystem {
public:
    // The renderer's overlay order of the UI; other overlays (advertisements) go above it.
    static constexpr int kOverlayOrder = 0;

    UISystem();
    ~UISystem() override;

    // The current engine's UI system, or null.
    static UISystem* Current();

    void Input() override;
    void Render() override;

    // The game area in pixels: the override, else the renderer's, else the reference size.
    Vec2 ScreenSize() const;
    void SetScreenSize(std::optional<Vec2> size) { screenOverride = size; }
    // The part of the game area clear of notches and rounded corners, in pixels from the
    // bottom-left; the whole area on a desktop. Android (or a test) sets it.
    RectF SafeArea() const;
    void SetSafeArea(std::optional<RectF> area) { safeOverride = area; }

    UIEvents& Events() { return events; }

    // Fits every canvas to the screen and runs the layout groups, now.
    void UpdateLayout();
    // Draws every canvas (the overlay calls this each frame).
    void Draw(Renderer& renderer);

private:
    void EnsureOverlay();

    UIEvents events;
    std::optional<Vec2> screenOverride;
    std::optional<RectF> safeOverride;
    Renderer::OverlayHandle overlay;
    bool inputFirst = false;
    bool warnedOrder = false;
};

}  // namespace engine
