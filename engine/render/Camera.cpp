/*
 * Maps between world units and pixels of the game area, and keeps the list of enabled cameras.
 * Every mapping is computed on demand from the object's position, orthographicSize and the
 * renderer's current area, so a resize or a move shows in the next call.
 */
#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Registry.h"
#include "engine/render/Renderer.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Camera);

namespace {
std::vector<Camera*>& Cameras() {
    static std::vector<Camera*> list;
    return list;
}

GameViewport CurrentArea() {
    if (Engine::HasCurrent())
        if (Renderer* r = Engine::Current().GetSystem<Renderer>(); r && r->Ok())
            return r->Area();
    return {0, 0, Renderer::kReferenceWidth, Renderer::kReferenceHeight};
}
}  // namespace

void Camera::VisitFields(FieldVisitor& v) {
    v.Field("orthographicSize", orthographicSize, Range(0.001, 100000));
    v.Field("backgroundColor", backgroundColor);
}

void Camera::OnEnable() {
    Cameras().push_back(this);
}

void Camera::OnDisable() {
    std::erase(Cameras(), this);
}

const std::vector<Camera*>& Camera::AllCameras() {
    return Cameras();
}

// The list is in enabling order, so with several tagged cameras the one enabled first wins.
Camera* Camera::Main() {
    for (Camera* c : Cameras())
        if (c->GetSceneObject()->CompareTag("MainCamera"))
            return c;
    return Cameras().empty() ? nullptr : Cameras().front();
}

// At least 1, so Aspect never divides by zero and the matrix can be inverted.
int Camera::PixelWidth() const {
    return std::max(CurrentArea().width, 1);
}
int Camera::PixelHeight() const {
    return std::max(CurrentArea().height, 1);
}
float Camera::Aspect() const {
    return float(PixelWidth()) / float(PixelHeight());
}
float Camera::PixelsPerUnit() const {
    return PixelHeight() / (2 * std::max(orthographicSize, 1e-6f));
}

Affine2D Camera::WorldToScreen() const {
    Vec3 centre = GetTransform()->Position();
    float ppu = PixelsPerUnit();
    // With a height of 1920 and a size of 5, a unit is 192 pixels; in a 1080 wide area a camera at
    // x = 1 puts world x = 1 at 540.
    return {ppu, 0, 0, ppu, PixelWidth() * 0.5f - centre.x * ppu, PixelHeight() * 0.5f - centre.y * ppu};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    Vec2 p = WorldToScreen().Apply(world.XY());
    return {p.x, p.y, world.z};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    Vec2 p = WorldToScreen().Inverse().Apply(screen.XY());
    return {p.x, p.y, screen.z};
}

}  // namespace engine
