#pragma once

#include <functional>
#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {

class SceneObject;
class Transform;
class Collider2D;
struct Collision2D;

// Base of everything attached to a scene object. The engine calls the hooks in the usual
// order: Awake when the object first becomes active, OnEnable, Start just before the first
// Update, Update and LateUpdate every frame, the contact hooks, OnApplicationPause, OnDisable
// and OnDestroy. Authored fields are declared once in VisitFields.
class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    SceneObject* GetSceneObject() const { return owner; }
    Transform* GetTransform() const;
    template <class T>
    T* GetComponent() const;

    // The component's own flag; hooks run only while it and its object are active.
    bool Enabled() const { return enabled; }
    void SetEnabled(bool value);
    bool IsActiveAndEnabled() const { return live; }

    virtual void VisitFields(FieldVisitor&) {}

    // Frame routines: run until their first wait now, then by the engine. They stop when the
    // component is destroyed or its object deactivated.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    // Scheduled calls by name; the name is what CancelInvoke and IsInvoking match.
    void Invoke(const std::string& name, float delaySeconds, std::function<void()> call);
    void CancelInvoke(const std::string& name);
    void CancelInvoke();
    bool IsInvoking(const std::string& name) const;

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The base versions mark the component as having no such hook so the engine skips it.
    virtual void Update() { hasUpdate = false; }
    virtual void LateUpdate() { hasLateUpdate = false; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

public:
    // Called by the engine and by physics; public so systems outside the core can send them.
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}
    virtual void OnTriggerEnter2D(Collider2D& /*other*/) {}

private:
    friend class SceneObject;
    friend class Engine;
    friend class ContentLoader;
    friend class TreeCopy;
    void RefreshLive();

    SceneObject* owner = nullptr;
    bool enabled = true;
    bool awoken = false;
    bool started = false;
    bool live = false;  // enabled, awake and its object active in the hierarchy
    bool queuedForStart = false;
    bool hasUpdate = true;
    bool hasLateUpdate = true;
    std::size_t behaviourSlot = static_cast<std::size_t>(-1);
};

}  // namespace engine
