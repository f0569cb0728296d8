/*
 * Keeps a component's live state in step with its own flag and its object's activity, and passes
 * routines and named calls to the current engine, which holds their lists. RefreshLive sends
 * Awake, OnEnable and OnDisable and queues Start.
 */
#include "engine/core/Component.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"

namespace engine {

Component::~Component() = default;

Transform* Component::GetTransform() const { return owner ? owner->GetTransform() : nullptr; }

void Component::SetEnabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    RefreshLive();
}

void Component::RefreshLive() {
    auto objectActive = [this] { return owner && owner->ActiveInHierarchy() && !IsDestroying(); };
    // The enabled flag plays no part here: a disabled component on an active object still gets
    // Awake. The flag awoken is set first, so a nested RefreshLive can't call Awake twice.
    if (objectActive() && !awoken) {
        awoken = true;
        Engine::Current().Register(this);
        Awake();
    }
    // Asked again because Awake may have deactivated or destroyed the object.
    bool shouldLive = objectActive() && enabled && awoken;
    if (shouldLive == live) return;
    live = shouldLive;
    if (live) {
        OnEnable();
        if (!started) Engine::Current().QueueStart(this);
    } else {
        OnDisable();
    }
}

RoutineHandle Component::StartRoutine(Routine routine) { return Engine::Current().StartRoutine(this, std::move(routine)); }

void Component::StopRoutine(const RoutineHandle& handle) {
    // Only a mark; the engine frees the routine in a later pass, so a routine may stop itself
    // while running.
    if (handle.state) handle.state->stopped = true;
}

void Component::StopAllRoutines() { Engine::Current().StopRoutinesOf(this); }

void Component::Invoke(const std::string& name, float delaySeconds, std::function<void()> call) {
    Engine& e = Engine::Current();
    e.invokes.push_back({Ref<Component>(this), this, name, e.time.time + delaySeconds, e.time.frameCount,
                         std::move(call)});
}

void Component::CancelInvoke(const std::string& name) {
    for (auto& entry : Engine::Current().invokes)
        if (entry.ownerRaw == this && entry.name == name) entry.cancelled = true;
}

void Component::CancelInvoke() {
    for (auto& entry : Engine::Current().invokes)
        if (entry.ownerRaw == this) entry.cancelled = true;
}

bool Component::IsInvoking(const std::string& name) const {
    for (const auto& entry : Engine::Current().invokes)
        if (entry.ownerRaw == this && entry.name == name && !entry.cancelled) return true;
    return false;
}

}  // namespace engine
