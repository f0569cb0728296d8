#include "engine/core/Engine.h"

#include <algorithm>

#include "engine/core/Copy.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
Engine* current = nullptr;
}

Engine::Engine() {
    if (current) Log::Warning("Engine: a second engine replaces the current one");
    current = this;
    persistentStorage = std::make_unique<Scene>("DontDestroyOnLoad", -1);
    persistent = persistentStorage.get();
}

Engine::~Engine() {
    // Objects of a load still under way are prototypes that no scene owns yet.
    sceneLoadingSlice = nullptr;
    sceneLoading.reset();
    // Scenes go first, while systems (physics, audio) still exist for the components' hooks.
    while (!scenes.empty()) UnloadScene(scenes.back().get());
    for (auto& object : persistent->objects) {
        if (!object->IsDestroying() && !object->GetTransform()->Parent()) DestroyNow(object.get());
    }
    persistent->RemoveDestroyed();
    for (auto& entry : routines) entry.handle.destroy();
    routines.clear();
    invokes.clear();
    assets.reset();
    settings.reset();
    systemsByType.clear();
    while (!systems.empty()) systems.pop_back();
    if (current == this) current = nullptr;
}

Engine& Engine::Current() { return *current; }
bool Engine::HasCurrent() { return current != nullptr; }

std::size_t Engine::ObjectCount() const {
    std::size_t n = persistent->objects.size();
    for (const auto& scene : scenes) n += scene->objects.size();
    return n;
}

// ---- scenes ---------------------------------------------------------------------------------

Scene& Engine::CreateScene(const std::string& name, int buildIndex) {
    scenes.push_back(std::make_unique<Scene>(name, buildIndex));
    if (!active) active = scenes.back().get();
    return *scenes.back();
}

std::vector<Scene*> Engine::LoadedScenes() const {
    std::vector<Scene*> out;
    for (const auto& scene : scenes) out.push_back(scene.get());
    out.push_back(persistent);
    return out;
}

void Engine::UnloadScene(Scene* scene) {
    if (!scene || scene == persistent) return;
    for (std::size_t i = 0; i < scene->objects.size(); ++i) {
        SceneObject* object = scene->objects[i].get();
        if (!object->IsDestroying() && !object->GetTransform()->Parent()) DestroyNow(object);
    }
    scene->RemoveDestroyed();
    auto it = std::find_if(scenes.begin(), scenes.end(), [&](const auto& s) { return s.get() == scene; });
    std::unique_ptr<Scene> doomed = std::move(*it);
    scenes.erase(it);
    if (active == scene) active = scenes.empty() ? nullptr : scenes.front().get();
}

void Engine::DontDestroyOnLoad(SceneObject* object) {
    if (!object || !object->GetScene()) return;
    Transform* root = object->GetTransform();
    while (root->Parent()) root = root->Parent();
    MoveTree(root->GetSceneObject(), persistent);
}

void Engine::MoveTree(SceneObject* root, Scene* to) {
    Scene* from = root->GetScene();
    if (!from || !to || from == to) return;
    std::vector<SceneObject*> tree;
    std::vector<Transform*> stack{root->GetTransform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        tree.push_back(t->GetSceneObject());
        for (Transform* c : t->Children()) stack.push_back(c);
    }
    for (SceneObject* o : tree) {
        if (auto owned = o->GetScene()->Release(o)) to->Adopt(std::move(owned));
    }
}

// ---- frame ----------------------------------------------------------------------------------

void Engine::Step(float deltaSeconds) {
    inFrame = true;
    time.deltaTime = deltaSeconds;
    time.time += deltaSeconds;
    time.realtimeSinceStartup += deltaSeconds;
    ++time.frameCount;

    // What was made since the last frame starts first, as it did when input came later: what
    // a Start asks of the systems (a service's request) is seen by their input step.
    RunStarts();
    // Input and the updates that react to it come before the physics steps, so a tap's
    // impulse moves its body in the frame that read the tap.
    for (auto& s : systems) s->Input();
    RunStarts();
    RunUpdates(false);
    // What the updates made starts before the physics steps see its bodies (a body made
    // kinematic in Start must not have fallen first).
    RunStarts();
    fixedAccumulator += deltaSeconds;
    int steps = 0;
    while (fixedAccumulator >= time.fixedDeltaTime - 1e-6 && steps < maxFixedStepsPerFrame) {
        for (auto& s : systems) s->FixedStep(time.fixedDeltaTime);
        fixedAccumulator -= time.fixedDeltaTime;
        ++steps;
    }
    if (steps == maxFixedStepsPerFrame) fixedAccumulator = std::min(fixedAccumulator, double(time.fixedDeltaTime));

    RunRoutines(false);
    RunInvokes();
    for (auto& s : systems) s->AfterRoutines(deltaSeconds);
    RunUpdates(true);
    for (auto& s : systems) s->Render();
    RunRoutines(true);
    for (auto& s : systems) s->EndOfFrame();
    FlushDestroyed();
    // A scene activated now is whole before the next frame: what its objects destroyed on
    // creation (a second copy of a singleton) goes before anything of it starts.
    if (sceneLoadingSlice && sceneLoadingSlice()) FlushDestroyed();
    inFrame = false;
}

void Engine::Register(Component* component) {
    component->behaviourSlot = behaviours.size();
    behaviours.push_back(component);
}

void Engine::QueueStart(Component* component) {
    if (component->queuedForStart) return;
    component->queuedForStart = true;
    pendingStart.push_back(component);
}

void Engine::RunStarts() {
    // Components that become ready during Start are started in the same pass.
    while (!pendingStart.empty()) {
        std::vector<Component*> batch;
        batch.swap(pendingStart);
        for (Component* c : batch) {
            if (!c) continue;
            c->queuedForStart = false;
            if (c->started) continue;
            if (!c->live) continue;  // started when it is enabled again
            c->started = true;
            c->Start();
        }
    }
}

void Engine::RunUpdates(bool late) {
    // Components added during this pass wait for their Start next frame.
    std::size_t count = behaviours.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = behaviours[i];
        if (!c || !c->live || !c->started) continue;
        if (late) {
            if (c->hasLateUpdate) c->LateUpdate();
        } else {
            if (c->hasUpdate) c->Update();
        }
    }
}

RoutineHandle Engine::StartRoutine(Component* owner, Routine routine) {
    if (!routine.Valid()) return {};
    if (!owner->GetSceneObject() || !owner->GetSceneObject()->ActiveInHierarchy()) {
        Log::Warning("Routine not started: the object of " + DemangleTypeName(typeid(*owner).name()) + " is inactive");
        return {};
    }
    auto state = std::make_shared<RoutineState>();
    Routine::Handle h = routine.Release();
    RoutineEntry entry{Ref<Component>(owner), owner, h, state};
    // A routine runs until its first wait at once.
    h.resume();
    if (h.done()) {
        h.destroy();
        state->finished = true;
        return RoutineHandle(state);
    }
    routines.push_back(std::move(entry));
    return RoutineHandle(state);
}

void Engine::StopRoutinesOf(Component* owner) {
    for (auto& entry : routines)
        if (entry.ownerRaw == owner) entry.state->stopped = true;
}

bool Engine::TickRoutine(Routine::Handle top, RoutineState& state, bool endOfFrame) {
    for (;;) {
        // The innermost routine of the chain is the one waiting.
        Routine::Handle parent{};
        Routine::Handle h = top;
        while (h.promise().child) {
            parent = h;
            h = h.promise().child;
        }
        auto& p = h.promise();
        bool due = false;
        bool laterFrame = time.frameCount > p.sinceFrame;
        switch (p.wait) {
            case RoutineWait::EndOfFrame: due = endOfFrame; break;
            case RoutineWait::NextFrame: due = !endOfFrame && laterFrame; break;
            case RoutineWait::Seconds: due = !endOfFrame && laterFrame && time.time >= p.resumeAt - 1e-9; break;
            case RoutineWait::Until: due = !endOfFrame && laterFrame && (!p.until || p.until()); break;
            case RoutineWait::None: due = !endOfFrame; break;
            case RoutineWait::Child: due = false; break;
        }
        if (state.stopped) return false;
        if (!due) return true;
        p.wait = RoutineWait::None;
        p.until = nullptr;
        h.resume();
        if (state.stopped) return false;
        if (!h.done()) return true;
        if (!parent) return false;
        // A nested routine ended: its caller goes on in the same step.
        parent.promise().child = {};
        h.destroy();
        parent.promise().wait = RoutineWait::None;
        parent.promise().sinceFrame = -1;
    }
}

void Engine::RunRoutines(bool endOfFrame) {
    // Routines started during this pass run from the next pass on.
    std::size_t count = routines.size();
    bool anyEnded = false;
    for (std::size_t i = 0; i < count; ++i) {
        // Resuming may start routines and move the vector: keep no reference across it.
        RoutineState* state = routines[i].state.get();
        bool alive = !state->stopped && routines[i].owner &&
                     routines[i].ownerRaw->GetSceneObject()->ActiveInHierarchy();
        if (alive) alive = TickRoutine(routines[i].handle, *state, endOfFrame);
        if (!alive) {
            state->finished = true;
            anyEnded = true;
        }
    }
    if (anyEnded) {
        auto keep = std::stable_partition(routines.begin(), routines.end(),
                                          [](const RoutineEntry& e) { return !e.state->finished; });
        for (auto it = keep; it != routines.end(); ++it) it->handle.destroy();
        routines.erase(keep, routines.end());
    }
}

void Engine::RunInvokes() {
    std::size_t count = invokes.size();
    bool anyDone = false;
    for (std::size_t i = 0; i < count; ++i) {
        InvokeEntry& entry = invokes[i];
        if (entry.cancelled || !entry.owner) {
            entry.cancelled = true;
            anyDone = true;
            continue;
        }
        if (time.frameCount <= entry.sinceFrame && entry.dueAt > time.time) continue;
        if (time.time < entry.dueAt - 1e-9) continue;
        entry.cancelled = true;
        anyDone = true;
        auto call = std::move(entry.call);
        if (call) call();  // may add invokes: `entry` is not used after this
    }
    if (anyDone) std::erase_if(invokes, [](const InvokeEntry& e) { return e.cancelled; });
}

void Engine::SendApplicationPause(bool paused) {
    std::size_t count = behaviours.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = behaviours[i];
        if (c && c->live) c->OnApplicationPause(paused);
    }
    for (auto& system : systems)
        system->ApplicationPause(paused);
    // After the components, which may write on their way out.
    if (paused) PauseSettings();
}

// ---- destruction ----------------------------------------------------------------------------

void Engine::Destroy(Object* object) {
    if (!object || object->destroying) return;
    if (auto* so = dynamic_cast<SceneObject*>(object); so && so->IsPrototype()) {
        Log::Error("Destroy: '" + so->Name() + "' belongs to a template and cannot be destroyed");
        return;
    }
    if (auto* c = dynamic_cast<Component*>(object)) {
        if (c->GetSceneObject() && c == c->GetSceneObject()->GetTransform()) {
            Log::Error("Destroy: a transform goes only with its object");
            return;
        }
    }
    object->destroying = true;
    destroyQueue.push_back(object);
}

void Engine::DestroyImmediate(Object* object) {
    if (!object) return;
    DestroyNow(object);
    for (auto& scene : scenes) scene->RemoveDestroyed();
    persistent->RemoveDestroyed();
}

void Engine::FlushDestroyed() {
    // Queued objects are still alive: a destroyed parent takes its children along, so keep
    // handles, not pointers.
    while (!destroyQueue.empty()) {
        std::vector<std::shared_ptr<ObjectHandle>> batch;
        for (Object* o : destroyQueue) batch.push_back(o->Handle());
        destroyQueue.clear();
        for (auto& h : batch)
            if (h->object) DestroyNow(h->object);
        for (auto& scene : scenes) scene->RemoveDestroyed();
        persistent->RemoveDestroyed();
    }
    if (destroyedBehaviours > 64 && destroyedBehaviours * 4 > behaviours.size()) {
        std::erase(behaviours, nullptr);
        for (std::size_t i = 0; i < behaviours.size(); ++i) behaviours[i]->behaviourSlot = i;
        destroyedBehaviours = 0;
    }
}

void Engine::DestroyNow(Object* object) {
    if (auto* so = dynamic_cast<SceneObject*>(object)) {
        if (Transform* parent = so->GetTransform()->Parent()) {
            auto& siblings = parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), so->GetTransform()), siblings.end());
            so->GetTransform()->parent = nullptr;
        }
        DestroyObjectTree(so);
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        SceneObject* owner = c->GetSceneObject();
        DestroyComponent(c);
        auto& list = owner->components;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == c; }), list.end());
    }
}

void Engine::DestroyObjectTree(SceneObject* object) {
    object->destroying = true;
    std::vector<Transform*> children = object->GetTransform()->Children();
    for (Transform* child : children) DestroyObjectTree(child->GetSceneObject());
    bool wasActive = object->activeInHierarchy;
    object->activeInHierarchy = false;
    for (std::size_t i = object->components.size(); i-- > 0;) {
        if (i < object->components.size()) DestroyComponent(object->components[i].get());
    }
    (void)wasActive;
    object->GetTransform()->children.clear();
    if (object->scene) object->scene->hasDestroyed = true;
    object->Handle()->object = nullptr;
}

void Engine::DestroyComponent(Component* c) {
    c->destroying = true;
    if (c->live) {
        c->live = false;
        c->OnDisable();
    }
    if (c->awoken) {
        c->awoken = false;
        c->OnDestroy();
    }
    StopRoutinesOf(c);
    c->CancelInvoke();
    if (c->behaviourSlot < behaviours.size() && behaviours[c->behaviourSlot] == c) {
        behaviours[c->behaviourSlot] = nullptr;
        ++destroyedBehaviours;
    }
    for (auto& p : pendingStart)
        if (p == c) p = nullptr;
    // The handle reads empty from now on, even before the memory goes.
    c->Handle()->object = nullptr;
}

}  // namespace engine

// ---- copies -----------------------------------------------------------------------------------

namespace engine {

SceneObject* Engine::AdoptCopy(const SceneObject& original, Transform* parent) {
    Scene* scene = parent ? parent->GetSceneObject()->GetScene() : active;
    if (!scene) scene = parent ? nullptr : &CreateScene("Untitled");
    if (!scene) {
        Log::Error("Instantiate: the parent of '" + original.Name() + "' is not in a scene");
        return nullptr;
    }
    std::vector<std::unique_ptr<SceneObject>> made;
    TreeCopy::Clone(original, made);
    SceneObject* root = made.front().get();
    for (auto& o : made) scene->Adopt(std::move(o));
    return root;
}

SceneObject* Engine::Instantiate(const SceneObject& original, Transform* parent) {
    SceneObject* root = AdoptCopy(original, parent);
    if (!root) return nullptr;
    if (parent) root->GetTransform()->SetParent(parent, false);
    else root->UpdateActiveInHierarchy(true);
    return root;
}

SceneObject* Engine::Instantiate(const SceneObject& original, Vec3 position, Vec3 eulerDegrees, Transform* parent) {
    SceneObject* root = AdoptCopy(original, parent);
    if (!root) return nullptr;
    // Placed before it wakes, so Awake sees where it is.
    root->GetTransform()->SetLocalPosition(position);
    root->GetTransform()->SetLocalEulerAngles(eulerDegrees);
    if (parent) root->GetTransform()->SetParent(parent, true);
    else root->UpdateActiveInHierarchy(true);
    return root;
}

}  // namespace engine
