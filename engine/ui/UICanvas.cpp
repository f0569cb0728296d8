/*
 * Keeps a list of the enabled canvases and fits a canvas's rectangle to the screen or to its
 * camera's view. The screen size gives the scale factor, and that gives the rectangle's size and
 * local scale. Walks up the parents tell outermost canvases from nested ones, both for the drawing
 * order and for choosing a camera.
 */
#include "engine/ui/UICanvas.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UISystem.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(UICanvas);

namespace {
std::vector<UICanvas*>& LiveCanvases() {
    static std::vector<UICanvas*> list;
    return list;
}
}  // namespace

void UICanvas::VisitFields(FieldVisitor& v) {
    v.Field("renderMode", renderMode, {"overlay", "camera"});
    v.Field("camera", camera);
    v.Field("referenceResolution", referenceResolution);
    v.Field("match", match, Range(0, 1));
    v.Field("sortOrder", sortOrder);
}

void UICanvas::OnEnable() {
    LiveCanvases().push_back(this);
}

void UICanvas::OnDisable() {
    // The list holds raw pointers, so a canvas has to leave it here before it is destroyed.
    std::erase(LiveCanvases(), this);
}

UIRect* UICanvas::Rect() const {
    return dynamic_cast<UIRect*>(GetTransform());
}

float UICanvas::ScaleFactor() const {
    Vec2 screen = ScreenSize();
    // The logarithms below need positive ratios, and UpdateRect() divides by the result.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0)
        return 1;
    // Blending logarithms makes doubling and halving cancel out: a screen twice as wide and half
    // as high as the reference gives 1 and -1, so match 0.5 yields a scale of 1, where a plain
    // average of the ratios would give 1.25.
    float logWidth = std::log2(screen.x / referenceResolution.x);
    float logHeight = std::log2(screen.y / referenceResolution.y);
    return std::exp2(Lerp(logWidth, logHeight, Clamp01(match)));
}

const Camera* UICanvas::WorldCamera() const {
    if (renderMode == RenderMode::Overlay)
        return nullptr;
    if (Camera* c = camera.Get())
        return c;
    return Camera::Main();
}

void UICanvas::UpdateRect() {
    UIRect* rect = Rect();
    if (!rect)
        return;
    Vec2 screen = ScreenSize();
    float scale = ScaleFactor();
    Vec2 centre = screen * 0.5f;
    float unit = scale;  // world units per reference unit
    if (const Camera* cam = WorldCamera()) {
        float pixelsPerUnit = cam->PixelsPerUnit();
        // With scale 0.5 and 100 pixels per world unit, one reference unit is 0.005 world units.
        unit = pixelsPerUnit > 0 ? scale / pixelsPerUnit : scale;
        centre = cam->GetTransform()->Position().XY();
    }
    rect->SetPivot({0.5f, 0.5f});
    // The size is in reference units and the local scale brings it back: a 540 × 960 screen at
    // scale 0.5 gives 1080 × 1920.
    rect->SetSizeDelta(screen / scale);
    if (rect->LocalScale() != Vec3{unit, unit, 1})
        rect->SetLocalScale({unit, unit, 1});
    if (rect->LocalEulerAngles() != Vec3{})
        rect->SetLocalEulerAngles({});
    // Until here the centre is a world point; under a parent it has to be in that parent's space.
    if (Transform* parent = rect->Parent())
        centre = parent->InverseTransformPoint(centre).XY();
    rect->SetAnchoredPosition(centre);
}

std::vector<UICanvas*> UICanvas::Roots() {
    std::vector<UICanvas*> roots;
    for (UICanvas* canvas : LiveCanvases()) {
        const Transform* parent = canvas->GetTransform()->Parent();
        // The search starts at the parent, because from its own transform a canvas would find
        // itself.
        if (!parent || !Of(parent))
            roots.push_back(canvas);
    }
    // Stable, so canvases with equal sortOrder stay in the order they were enabled.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const UICanvas* a, const UICanvas* b) { return a->sortOrder < b->sortOrder; });
    return roots;
}

UICanvas* UICanvas::Of(const Transform* transform) {
    for (const Transform* t = transform; t; t = t->Parent())
        if (UICanvas* canvas = t->GetSceneObject()->GetComponent<UICanvas>())
            return canvas;
    return nullptr;
}

const Camera* UICanvas::CameraOf(const Transform* transform) {
    // A canvas inside another one draws as part of it, so the outermost one decides.
    const UICanvas* top = nullptr;
    for (const UICanvas* c = Of(transform); c; c = Of(c->GetTransform()->Parent()))
        top = c;
    return top ? top->WorldCamera() : nullptr;
}

Vec2 UICanvas::ScreenSize() {
    if (UISystem* ui = UISystem::Current())
        return ui->ScreenSize();
    return {static_cast<float>(Renderer::kReferenceWidth), static_cast<float>(Renderer::kReferenceHeight)};
}

RectF UICanvas::SafeArea() {
    if (UISystem* ui = UISystem::Current())
        return ui->SafeArea();
    Vec2 size = ScreenSize();
    return {0, 0, size.x, size.y};
}

}  // namespace engine
