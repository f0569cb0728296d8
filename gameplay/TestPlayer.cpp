#include "gameplay/TestPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/physics/Collider2D.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Registry.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/core/SceneObject.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIEvents.h"
#include "gameplay/GameController.h"
#include "gameplay/GameManager.h"
#include "gameplay/KnifeBehavior.h"
#include "gameplay/TargetBehaviour.h"
#include "services/Services.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(TestPlayer);

namespace {

// The box around a knife's colliders, in world units (they exist while it waits, only off).
engine::Bounds2D CollidersOf(const engine::SceneObject& knife) {
    engine::Bounds2D box{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (const engine::BoxCollider2D* collider : knife.GetComponents<engine::BoxCollider2D>()) {
        const engine::Bounds2D b = collider->Bounds();
        box.min = {std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y)};
        box.max = {std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y)};
    }
    if (box.min.x > box.max.x) {
        const engine::Vec2 p = knife.GetTransform()->Position().XY();
        box = {p, p};
    }
    return box;
}

// Half the width of a knife's widest collider across its own axis, in world units.
float HalfWidth(const engine::SceneObject& knife) {
    float half = 0;
    for (const engine::BoxCollider2D* collider : knife.GetComponents<engine::BoxCollider2D>())
        half = std::max(half, collider->Size().x * 0.5f);
    return half * std::abs(knife.GetTransform()->LossyScale().x);
}

// Beyond this the program is not being followed (a pause, a step turned the other way).
constexpr float kModelToleranceDegrees = 0.2f;
// A throw meant to fail must overlap a stuck knife by at least this much (world units).
constexpr float kCertainOverlap = 0.05f;
// How long a clear way is watched for the moment it closes before the knife goes anyway.
constexpr int kPatienceFrames = 90;

}  // namespace

void TestPlayer::VisitFields(engine::FieldVisitor& v) {
    v.Field("failOnPurpose", failOnPurpose);
    v.Field("safeAngle", safeAngle, engine::Range(0, 90));
    v.Field("tapPoint", tapPoint);
}

float TestPlayer::AngleAfter(int passes) const {
    const TargetBehaviour* target = trackedTarget.Get();
    if (!target || target->Rotations().empty())
        return lastAngle;
    const auto& steps = target->Rotations();
    const float dt = std::max(engine::Time().deltaTime, 1e-4f);
    std::size_t index = static_cast<std::size_t>(stepIndex) % steps.size();
    int pass = stepPasses + passes;
    float start = stepStart;
    // A step of T seconds ends on the pass that reaches T; its successor, made in that pass's
    // callback, first moves on the pass after.
    for (int guard = 0; guard < 256; ++guard) {
        const Rotation& step = steps[index];
        const bool instant = step.Time() <= 0;
        const int length = instant ? 1 : std::max(1, static_cast<int>(std::ceil(step.Time() / dt - 1e-3f)));
        if (pass < length)
            return start + step.Z() * (instant ? 1.0f : step.Curve().Evaluate(pass * dt / step.Time()));
        pass -= length;
        start += step.Z();
        index = (index + 1) % steps.size();
    }
    return start;
}

void TestPlayer::Track(TargetBehaviour* target) {
    if (target != trackedTarget.Get()) {
        trackedTarget = target;
        steadyFrames = 0;
        angularSpeed = 0;
        if (!target)
            return;
        // A new target starts unturned, in the program's first step.
        stepIndex = target->CurrentRotationIndex();
        stepPasses = 0;
        stepStart = 0;
        lastAngle = target->GetTransform()->LocalEulerAngles().z;
        lastScale = target->GetTransform()->LossyScale().x;
    }
    if (!target)
        return;
    const engine::Transform* t = target->GetTransform();
    const float angle = t->LocalEulerAngles().z;
    const float dt = engine::Time().deltaTime;
    if (dt > 0)
        angularSpeed = (angle - lastAngle) / dt;
    lastAngle = angle;
    const float scale = t->LossyScale().x;
    // The target pops up over its first frames; a knife stuck then would grow with it.
    steadyFrames = std::abs(scale - lastScale) < 1e-5f ? steadyFrames + 1 : 0;
    lastScale = scale;

    const auto& steps = target->Rotations();
    if (steps.empty()) {
        modelValid = true;
        return;
    }
    if (target->CurrentRotationIndex() != stepIndex) {
        stepIndex = target->CurrentRotationIndex();
        stepPasses = 0;
        const Rotation& step = steps[static_cast<std::size_t>(stepIndex) % steps.size()];
        stepStart = angle - (step.Time() <= 0 ? step.Z() : 0.0f);
    } else if (engine::Tween::IsTweening(target->GetSceneObject(), true)) {
        ++stepPasses;
    }
    // Checked against the angle reached; a frame or two of drift is taken up here.
    int best = stepPasses;
    float bestError = std::abs(engine::WrapAngle(AngleAfter(0) - angle));
    const int counted = stepPasses;
    for (int k = std::max(0, counted - 3); k <= counted + 3 && bestError > kModelToleranceDegrees; ++k) {
        stepPasses = k;
        const float error = std::abs(engine::WrapAngle(AngleAfter(0) - angle));
        if (error < bestError) {
            bestError = error;
            best = k;
        }
    }
    stepPasses = best;
    modelValid = bestError <= kModelToleranceDegrees;
}

float TestPlayer::Clearance(const TargetBehaviour& target, const KnifeBehavior& knife, int delay) {
    const engine::Transform* t = target.GetTransform();
    const auto* circle = target.GetComponent<engine::CircleCollider2D>();
    const engine::Rigidbody2D* body = knife.Body();
    if (!circle || !body)
        return -1;
    const engine::Bounds2D rim = circle->Bounds();
    const engine::Vec2 centre = rim.Center();
    const float radius = (rim.max.x - rim.min.x) * 0.5f;

    // The flying knife, relative to the centre: straight up at its throw speed until its blade
    // meets the rim. The tap is read on the next frame; the throw's first step the one after.
    const float dt = engine::Time().fixedDeltaTime;
    const float step = knife.speed / std::max(body->Mass(), 1e-4f) * dt;
    const engine::Bounds2D flying = CollidersOf(*knife.GetSceneObject());
    const float top0 = flying.max.y - centre.y;
    const float length = flying.max.y - flying.min.y;
    const float x0 = flying.Center().x - centre.x;
    const float halfWidth = HalfWidth(*knife.GetSceneObject());
    const int stick = step > 0 ? std::max(1, static_cast<int>(std::ceil((-radius - top0) / step))) : 1;

    // Step s of the flight runs while the target moves from pass s to pass s + 1 ahead.
    const float parent = t->Parent() ? t->Parent()->Rotation() : 0.0f;
    angles.resize(static_cast<std::size_t>(stick) + 3);
    for (std::size_t q = 0; q < angles.size(); ++q) {
        const int passes = static_cast<int>(q) + delay;
        angles[q] = parent + (modelValid ? AngleAfter(passes) : lastAngle + angularSpeed * dt * passes);
    }

    float best = std::numeric_limits<float>::infinity();
    const float scale = std::abs(t->LossyScale().x);
    for (const engine::Transform* child : t->Children()) {
        const engine::SceneObject* object = child->GetSceneObject();
        if (!object->CompareTag("Knife") || object->IsDestroying())
            continue;
        const auto* stuck = object->GetComponent<KnifeBehavior>();
        if (!stuck || stuck->IsFading())
            continue;
        const engine::Vec3 p = child->LocalPosition();
        const float rimAngle = std::atan2(-p.y, p.x) * engine::kRadToDeg;
        const float distance = std::sqrt(p.x * p.x + p.y * p.y) * scale;
        const auto* sprite = stuck->GetSpriteRenderer();
        const float half = sprite && sprite->sprite ? sprite->sprite->Size().y * 0.5f *
                                                          std::abs(object->GetTransform()->LossyScale().y)
                                                    : 0.0f;
        const float outer = distance + half;
        const float reach = halfWidth + HalfWidth(*object);
        // Once stuck the knife turns with the target and meets no other knife.
        for (int s = 1; s <= stick; ++s) {
            const float top = std::min(top0 + step * s, -radius);
            for (int q : {s, s + 1}) {
                const float worldRim = (rimAngle - angles[static_cast<std::size_t>(q)]) * engine::kDegToRad;
                const float cx = std::cos(worldRim), cy = -std::sin(worldRim);
                for (float r = radius; r <= outer + 1e-4f; r += 0.1f) {
                    const float y = r * cy;
                    if (y > top + 0.02f || y < top - length - 0.02f)
                        continue;
                    best = std::min(best, std::abs(r * cx - x0) - reach);
                }
            }
        }
    }
    return best;
}

void TestPlayer::Tap() {
    const engine::Vec2 screen = engine::UICanvas::ScreenSize();
    engine::Input::InjectPointerDown({screen.x * tapPoint.x, screen.y * tapPoint.y});
    releasePending = true;
    ++throws;
}

void TestPlayer::Update() {
    if (releasePending) {
        const engine::Vec2 screen = engine::UICanvas::ScreenSize();
        engine::Input::InjectPointerUp({screen.x * tapPoint.x, screen.y * tapPoint.y});
        releasePending = false;
    }
    const GameController* controller = GameController::Exists() ? GameController::Instance() : nullptr;
    const GameManager* manager = GameManager::Instance();
    TargetBehaviour* target = controller ? controller->CurrentTarget() : nullptr;
    Track(target);
    if (!manager || !manager->PlayOn() || !target || services::Services::BlocksInput())
        return;
    KnifeBehavior* knife = controller->CurrentKnife();
    if (!knife || knife->IsFire() || knife == tappedKnife.Get())
        return;
    // Only a knife at rest and a target at full size: the flight is then known exactly.
    if (engine::Tween::IsTweening(knife->GetSceneObject()) || steadyFrames < 2)
        return;
    // A press on a widget (a screen or popup still fading out there) is the UI's, not a throw.
    const engine::Vec2 screen = engine::UICanvas::ScreenSize();
    if (engine::UIEvents::Raycast({screen.x * tapPoint.x, screen.y * tapPoint.y}))
        return;

    const float clearance = Clearance(*target, *knife, 0);
    const auto* circle = target->GetComponent<engine::CircleCollider2D>();
    const float radius = circle ? (circle->Bounds().max.x - circle->Bounds().min.x) * 0.5f : 1.0f;
    // The safe angle, and without the program a frame of turn either way, as a gap at the rim.
    float margin = safeAngle;
    if (!modelValid)
        margin += 2 * std::abs(angularSpeed) * engine::Time().deltaTime;
    const float gap = radius * std::sin(std::min(margin, 89.0f) * engine::kDegToRad);

    bool go = false;
    if (failOnPurpose) {
        bool anyKnife = false;
        for (const engine::Transform* child : target->GetTransform()->Children())
            anyKnife |= child->GetSceneObject()->CompareTag("Knife");
        go = anyKnife ? clearance < -kCertainOverlap : clearance > gap;
    } else {
        // Thrown when the way is about to close, the knife lands right beside the one coming
        // round; a way that stays open (a still target, a bare rim) is taken after a while.
        const bool clear = clearance > gap;
        clearFrames = clear ? clearFrames + 1 : 0;
        go = clear &&
             (std::isinf(clearance) || Clearance(*target, *knife, 1) <= gap || clearFrames > kPatienceFrames);
    }
    if (!go)
        return;
    tappedKnife = knife;
    clearFrames = 0;
    Tap();
}

}  // namespace Corvane
