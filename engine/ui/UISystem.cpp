/*
 * Runs the UI's part of each frame and walks the canvas trees, to draw them and to find the
 * graphic under the pointer. Drawing visits an object before its children and the first child
 * before the last; the raycast takes the reverse order, so that what was drawn last is hit first.
 * Both walks hand the fade state down by value and skip inactive and bare objects. Input lays out
 * before it routes the pointer, and Draw lays out again before it walks the trees, so both work on
 * current rectangles.
 */
#include "engine/ui/UISystem.h"

#include <SDL.h>

#include <algorithm>

#include "engine/render/Camera.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIFont.h"
#include "engine/ui/UIGraphic.h"
#include "engine/ui/UILayout.h"
#include "engine/ui/UIMask.h"

namespace engine {

namespace {

// A disabled mask counts as none; of several enabled ones the first in component order is used.
Mask* ActiveMask(const SceneObject& object) {
    for (const auto& c : object.Components())
        if (auto* mask = dynamic_cast<Mask*>(c.get()); mask && mask->IsActiveAndEnabled())
            return mask;
    return nullptr;
}

// An object with nothing but its rectangle and no children (a list's placeholder) neither
// draws nor takes the pointer.
bool IsBare(const SceneObject& object, const Transform& transform) {
    // The one component is the rectangle itself, so an object with any further component is not
    // bare, even if that component draws nothing.
    return transform.ChildCount() == 0 && object.Components().size() == 1;
}

void ApplyGroups(const SceneObject& object, FadeGroup::State& state) {
    for (const auto& c : object.Components())
        if (auto* group = dynamic_cast<const FadeGroup*>(c.get()); group && !group->IsDestroying())
            state.Apply(*group);
}

// The state is a copy, so groups on this object reach its descendants but not its siblings.
void DrawTree(UIDrawContext& context, Transform& transform, FadeGroup::State state) {
    SceneObject& object = *transform.GetSceneObject();
    if (!object.ActiveSelf() || IsBare(object, transform))
        return;
    ApplyGroups(object, state);
    if (state.alpha <= 0)
        return;
    // The context is shared by the whole walk and the previous object may have left another alpha
    // in it, so it is set anew before this object's graphics draw.
    context.alpha = state.alpha;
    Mask* mask = ActiveMask(object);
    // With showMaskGraphic off, all graphics of the mask's object stay undrawn, while its children
    // are still drawn.
    if (!mask || mask->showMaskGraphic) {
        for (const auto& c : object.Components())
            if (auto* graphic = dynamic_cast<Graphic*>(c.get()); graphic && graphic->IsActiveAndEnabled())
                graphic->Draw(context);
    }
    if (transform.ChildCount() == 0)
        return;
    // When BeginChildren declines, the children are skipped and EndChildren is not called; the two
    // calls pair up only after a success.
    if (mask && !mask->BeginChildren(context))
        return;
    for (Transform* child : transform.Children())
        DrawTree(context, *child, state);
    if (mask)
        mask->EndChildren(context);
}

Graphic* RaycastTree(Transform& transform, Vec2 world, FadeGroup::State state) {
    SceneObject& object = *transform.GetSceneObject();
    if (!object.ActiveSelf() || IsBare(object, transform))
        return nullptr;
    ApplyGroups(object, state);
    if (!state.blocksInput || state.alpha <= 0)
        return nullptr;
    // A point outside the mask rules out the object's own graphics as well as its children.
    if (Mask* mask = ActiveMask(object); mask && !mask->Contains(world))
        return nullptr;
    const auto& children = transform.Children();
    // Children are drawn over their parent, so they are asked before the object's own graphics,
    // the last child first.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Graphic* hit = RaycastTree(**it, world, state))
            return hit;
    const auto& components = object.Components();
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        auto* graphic = dynamic_cast<Graphic*>(it->get());
        if (!graphic || !graphic->TakesInput() || !graphic->IsActiveAndEnabled())
            continue;
        const Affine2D& m = transform.LocalToWorld();
        // An object scaled to zero on an axis has no inverse matrix, so it cannot be hit.
        if (m.Determinant() == 0)
            continue;
        if (graphic->HitTest(m.Inverse().Apply(world)))
            return graphic;
    }
    return nullptr;
}

}  // namespace

UISystem::UISystem() {
    // Systems run in the order they were added; an InputSystem added later would hand this
    // one the pointer of the frame before.
    inputFirst = Engine::HasCurrent() && Engine::Current().GetSystem<InputSystem>() != nullptr;
    // This does nothing if there is no renderer yet; Input and Render try again each frame.
    EnsureOverlay();
    Font::StartUp();
}
UISystem::~UISystem() = default;

UISystem* UISystem::Current() {
    return Engine::HasCurrent() ? Engine::Current().GetSystem<UISystem>() : nullptr;
}

Vec2 UISystem::ScreenSize() const {
    if (screenOverride)
        return *screenOverride;
    if (Engine::HasCurrent())
        if (Renderer* renderer = Engine::Current().GetSystem<Renderer>(); renderer && renderer->Ok()) {
            const auto& area = renderer->Area();
            // An empty area falls through to the reference size, so the renderer never makes this
            // return a zero size.
            if (area.width > 0 && area.height > 0)
                return {static_cast<float>(area.width), static_cast<float>(area.height)};
        }
    return {static_cast<float>(Renderer::kReferenceWidth), static_cast<float>(Renderer::kReferenceHeight)};
}

namespace {

// The window less the platform's insets, in screen points; none where nothing is covered.
std::optional<RectF> PlatformSafeArea() {
    const platform::Insets insets = platform::SafeAreaInsets();
    if (insets.top <= 0 && insets.right <= 0 && insets.bottom <= 0 && insets.left <= 0)
        return std::nullopt;
    Application* app = Application::Current();
    Renderer* renderer = Engine::HasCurrent() ? Engine::Current().GetSystem<Renderer>() : nullptr;
    if (!app || !app->Window() || !renderer || !renderer->Ok())
        return std::nullopt;
    int w = 0, h = 0;
    SDL_GetWindowSize(app->Window(), &w, &h);
    const Vec2 topLeft = renderer->WindowToScreenPoint({insets.left, insets.top});
    const Vec2 bottomRight = renderer->WindowToScreenPoint({float(w) - insets.right, float(h) - insets.bottom});
    // Window points count down from the top and screen points up from the bottom, so the lower
    // right corner has the smaller y and gives the rectangle its origin.
    return RectF{topLeft.x, bottomRight.y, bottomRight.x - topLeft.x, topLeft.y - bottomRight.y};
}

}  // namespace

RectF UISystem::SafeArea() const {
    Vec2 size = ScreenSize();
    const std::optional<RectF> safe = safeOverride ? safeOverride : PlatformSafeArea();
    if (!safe)
        return {0, 0, size.x, size.y};
    // Never outside the game area, whatever the platform says.
    float x0 = std::clamp(safe->x, 0.0f, size.x), y0 = std::clamp(safe->y, 0.0f, size.y);
    // The far edges are clamped from x0 and y0 upwards, so the size cannot turn negative. On a
    // screen 1000 wide, an area at -20 with a width of 900 becomes 0 to 880.
    float x1 = std::clamp(safe->x + safe->width, x0, size.x);
    float y1 = std::clamp(safe->y + safe->height, y0, size.y);
    return {x0, y0, x1 - x0, y1 - y0};
}

void UISystem::UpdateLayout() {
    // The canvases are fitted first, so the layout groups work inside rectangles that already
    // match the screen.
    for (UICanvas* canvas : UICanvas::Roots())
        canvas->UpdateRect();
    LayoutGroup::RebuildAll();
}

void UISystem::Input() {
    // The flag is set only once an InputSystem is found, so one added many frames later is still
    // reported.
    if (!inputFirst && !warnedOrder && Engine::Current().GetSystem<InputSystem>()) {
        warnedOrder = true;
        Log::Warning(
            "UISystem: added before the InputSystem, so widgets get the pointer a frame late; add it after");
    }
    EnsureOverlay();
    UpdateLayout();
    events.ProcessFrameInput();
}

void UISystem::Render() {
    EnsureOverlay();
    UpdateLayout();
}

void UISystem::EnsureOverlay() {
    if (overlay || !Engine::HasCurrent())
        return;
    Renderer* renderer = Engine::Current().GetSystem<Renderer>();
    if (!renderer)
        return;
    // The callback holds a bare pointer to this system, so it must not be called after the system
    // is gone. The kept handle also marks the overlay as added.
    overlay = renderer->AddOverlay(kOverlayOrder, [this](Renderer& r) { Draw(r); });
}

void UISystem::Draw(Renderer& renderer) {
    UpdateLayout();
    for (UICanvas* canvas : UICanvas::Roots()) {
        const Camera* camera = canvas->WorldCamera();
        // Without a camera the identity matrix is used: the canvas is then already in screen
        // coordinates.
        UIDrawContext context{renderer, camera ? camera->WorldToScreen() : Affine2D{}, camera, 1};
        // The groups above the canvas's own object count as well.
        FadeGroup::State state;
        if (const Transform* parent = canvas->GetTransform()->Parent())
            state = FadeGroup::Of(*parent);
        DrawTree(context, *canvas->GetTransform(), state);
    }
    Mask::Prepare(renderer);
}

// Asks the canvases from the last drawn to the first. The camera is null both after a miss and for
// a hit on a canvas without one, so callers must tell the two apart by the returned graphic.
Graphic* UIEvents::Raycast(Vec2 screen, const Camera** cameraOut) {
    std::vector<UICanvas*> canvases = UICanvas::Roots();
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        UICanvas* canvas = *it;
        const Camera* camera = canvas->WorldCamera();
        Vec2 world = UIRect::ScreenToWorldPoint(camera, screen).XY();
        FadeGroup::State state;
        // RaycastTree applies groups from the canvas's object downwards, so those above it are
        // gathered here, as Draw does.
        if (const Transform* parent = canvas->GetTransform()->Parent())
            state = FadeGroup::Of(*parent);
        if (Graphic* hit = RaycastTree(*canvas->GetTransform(), world, state)) {
            if (cameraOut)
                *cameraOut = camera;
            return hit;
        }
    }
    if (cameraOut)
        *cameraOut = nullptr;
    return nullptr;
}

bool UIEvents::IsPressTaken() {
    if (!Engine::HasCurrent())
        return false;
    UISystem* ui = Engine::Current().GetSystem<UISystem>();
    return ui && ui->Events().PressTaken();
}

bool UIEvents::IsPointerOverWidget() {
    if (!Engine::HasCurrent())
        return false;
    UISystem* ui = Engine::Current().GetSystem<UISystem>();
    return ui && ui->Events().PointerOverWidget();
}

}  // namespace engine
