#pragma once

// Tweens bound to scene objects, with eases and sequences.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/tween/Ease.h"
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

// Value tweening bound to scene objects: turn, move and scale transforms, or drive any value
// through a getter and setter (sizes, anchored positions, alpha of sprites and fade groups),
// chain them in sequences, and pause, resume or cancel everything running on an object.
//
//   Tween::RotateZ(target, 360, 2.0f).SetEase(Ease::Linear).SetRelative().OnComplete([] { ... });
//   Tween::MoveLocalY(target, 0.1f, 0.05f).SetLoops(2, LoopType::Yoyo);   // out and back
//   auto s = Tween::Sequence(popup);
//   s.Append(Tween::Value(popup, 0, 1, 0.25f, [bar](float v) { ... })).Join(fade).AppendInterval(0.5f)
//    .AppendCallback([] { ... });
//
// Rules every caller can rely on:
// - Time is the engine's game time: the TweenSystem advances tweens once a frame, after routines
//   and scheduled calls, by the frame's deltaTime. A tween made before that point of a frame
//   moves in the same frame; one made inside a tween callback first moves in the next frame.
//   Paused tweens do not advance.
// - A tween reads its start value when it starts (after its delay; inside a sequence, when the
//   sequence reaches it), so "from where it is" means where it is at that moment. From() gives an
//   explicit start. Options that shape start and end (From, SetRelative) act only before start.
// - Loops count plays: SetLoops(1) plays once, SetLoops(2, LoopType::Yoyo) goes out and back once,
//   -1 never ends. Restart jumps back to the start each play, Yoyo reverses every other play (the
//   way back is the way out replayed backwards, ease included), Incremental adds the change again
//   on each play. A tween or sequence of length 0 plays once whatever its loops.
// - Rotation about Z, in degrees, counter-clockwise positive:
//     absolute (the default): turns the nearest way from the current angle to the given one, so
//       at most half a turn; 360 or 720 away means no turn at all. At exactly half a turn the
//       turn goes against the sign of (end - start), start read as an angle in [0, 360): to
//       start + 180 turns -180, to start - 180 turns +180.
//     relative (SetRelative): turns by exactly the amount given, full turns included (360 is
//       one whole turn).
//   The stored local Euler angle continues from where it was (it is not wrapped).
// - Duration 0: the end value is applied at once, inside the call that makes the tween (also the
//   setter of a generic tween runs there). Its OnStart, OnUpdate and OnComplete run at the next
//   tween pass, as for any tween. With a delay, or once added to a sequence, it waits like any
//   other tween instead.
// - Bound to an object: a tween stops silently, without any callback, once its object (or the
//   component it was made for) is destroyed or is being destroyed. Tweens keep running on
//   inactive objects.
// - Callbacks may kill, pause or complete any tween (their own included) and start new ones.
//   A tween killed inside its own callback runs no further callback.
// - Inside a sequence a tween is driven by the sequence: pause, play and complete on its own
//   handle are ignored, and by-object control (Tween::Kill/Pause/Resume/IsTweening) sees only
//   top-level tweens and sequences by their own target. Configure a tween before adding it.
//   A Yoyo sequence replays values on its way back but runs callbacks only going forward.
//
// Needs a TweenSystem in the engine (`engine.AddSystem<engine::TweenSystem>()`); without one the
// factories log once and return inert handles.

namespace engine {

class Component;
class SceneObject;
class Sequence;
class Tween;
class TweenSystem;

enum class LoopType { Restart, Yoyo, PingPong = Yoyo, Incremental };

// Which Z angle a rotate tween turns: the local Euler angle, or the world angle (the local one
// is then set so the world angle follows, even if the parent turns meanwhile).
enum class TweenSpace { Local, World };

// What a tween belongs to: a scene object, or a component (the tween belongs to its object and
// also dies with the component). Null for free-standing value tweens.
class TweenTarget {
public:
    TweenTarget() = default;
    TweenTarget(std::nullptr_t) {}
    TweenTarget(SceneObject* object);
    TweenTarget(const Ref<SceneObject>& o) : TweenTarget(o.Get()) {}
    TweenTarget(Component* component);
    template <class C>
    requires std::derived_from<C, Component> TweenTarget(const Ref<C>& component)
        : TweenTarget(static_cast<Component*>(component.Get())) {}

    SceneObject* GetSceneObject() const { return object.Get(); }

private:
    friend class TweenSystem;
    Ref<SceneObject> object;
    Ref<Object> guard;  // the component, when made from one
};

// A small generation-checked id; stays safe to use after its tween has ended.
struct TweenId {
    std::uint32_t system = 0;  // 0: no tween
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
};

namespace detail {

template <class T>
struct TweenValueTraits;
template <>
struct TweenValueTraits<float> {
    static constexpr int dims = 1;
    static void Write(float v, float* out) { out[0] = v; }
    static float Read(const float* in) { return in[0]; }
};
template <>
struct TweenValueTraits<Vec2> {
    static constexpr int dims = 2;
    static void Write(Vec2 v, float* out) { out[0] = v.x, out[1] = v.y; }
    static Vec2 Read(const float* in) { return {in[0], in[1]}; }
};
template <>
struct TweenValueTraits<Vec3> {
    static constexpr int dims = 3;
    static void Write(Vec3 v, float* out) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
    static Vec3 Read(const float* in) { return {in[0], in[1], in[2]}; }
};
template <>
struct TweenValueTraits<Color> {
    static constexpr int dims = 4;
    static void Write(const Color& v, float* out) { out[0] = v.r, out[1] = v.g, out[2] = v.b, out[3] = v.a; }
    static Color Read(const float* in) { return {in[0], in[1], in[2], in[3]}; }
};

template <class T>
concept TweenValue = requires {
    TweenValueTraits<T>::dims;
};

template <class Get>
using GetterValue = std::decay_t<std::invoke_result_t<Get&>>;

enum class TweenKind : std::uint8_t;
using RawGetter = std::function<void(float* out)>;
using RawSetter = std::function<void(const float* in)>;

}  // namespace detail

// What every handle offers: state queries and control. Copies refer to the same tween.
class TweenHandle {
public:
    TweenHandle() = default;

    // Still to finish: not completed, not killed, its object not destroyed. Paused counts.
    bool IsActive() const;
    // Active and not paused.
    bool IsPlaying() const;
    // Stops where it is; no callback runs.
    void Kill() const;
    // Jumps to the end (an endless tween to the end of its current play), runs the callbacks
    // that the jump passes (OnUpdate, OnStepComplete, OnComplete), then ends.
    void Complete() const;
    // One play, delay excluded (a sequence: its length).
    float Duration() const;
    TweenId Id() const { return id; }

protected:
    friend class Sequence;
    void SetDelayImpl(float seconds) const;
    void SetLoopsImpl(int cycles, LoopType type) const;
    void SetCallbackImpl(int which, std::function<void()> fn) const;
    void SetPausedImpl(bool paused) const;

    TweenId id;
};

// Chainable options shared by tweens and sequences.
template <class Self>
class TweenOptions : public TweenHandle {
public:
    // Seconds before the start; the start value is read after it.
    Self& SetDelay(float seconds) {
        SetDelayImpl(seconds);
        return Me();
    }
    // Plays in all (-1: endless); see the loop rules at the top of this file.
    Self& SetLoops(int cycles, LoopType type = LoopType::Restart) {
        SetLoopsImpl(cycles, type);
        return Me();
    }
    Self& OnStart(std::function<void()> fn) {
        SetCallbackImpl(0, std::move(fn));
        return Me();
    }
    // After each frame's value is applied.
    Self& OnUpdate(std::function<void()> fn) {
        SetCallbackImpl(1, std::move(fn));
        return Me();
    }
    // At the end of each play, the last one included (before OnComplete).
    Self& OnStepComplete(std::function<void()> fn) {
        SetCallbackImpl(2, std::move(fn));
        return Me();
    }
    Self& OnComplete(std::function<void()> fn) {
        SetCallbackImpl(3, std::move(fn));
        return Me();
    }
    Self& Pause() {
        SetPausedImpl(true);
        return Me();
    }
    Self& Play() {
        SetPausedImpl(false);
        return Me();
    }

private:
    Self& Me() { return static_cast<Self&>(*this); }
};

// A single tween. Made by the factories below; the default handle refers to nothing.
class Tween : public TweenOptions<Tween> {
public:
    Tween() = default;

    // Z angle in degrees (absolute by default; see the rotation rule at the top of this file).
    static Tween RotateZ(TweenTarget target, float degrees, float duration,
                         TweenSpace space = TweenSpace::Local);
    // World position.
    static Tween Move(TweenTarget target, Vec3 position, float duration);
    static Tween MoveLocal(TweenTarget target, Vec3 position, float duration);
    // Local y only; x and z stay free for others to change meanwhile.
    static Tween MoveLocalY(TweenTarget target, float y, float duration);
    // Local scale.
    static Tween Scale(TweenTarget target, Vec3 scale, float duration);

    // Any value with a getter and a setter (float, Vec2, Vec3 or Color); the getter gives the
    // start value when the tween starts. For widgets of other modules:
    //   Tween::To(group, [g = Ref<FadeGroup>(group)] { return g->Alpha(); },
    //             [g = Ref<FadeGroup>(group)](float a) { g->SetAlpha(a); }, 1.0f, 0.5f);
    template <class Get, class Set>
    requires detail::TweenValue<detail::GetterValue<Get>> && std::invocable<Set&, detail::GetterValue<Get>>
    static Tween To(TweenTarget target, Get get, Set set, std::type_identity_t<detail::GetterValue<Get>> end,
                    float duration) {
        using T = detail::GetterValue<Get>;
        using Traits = detail::TweenValueTraits<T>;
        float to[4] = {};
        Traits::Write(end, to);
        return MakeCustom(
            std::move(target), Traits::dims,
            [get = std::move(get)](float* out) mutable { Traits::Write(get(), out); },
            [set = std::move(set)](const float* in) mutable { set(Traits::Read(in)); }, to, nullptr,
            duration);
    }

    // A value from `from` to `to`, handed to `onValue` every frame. `owner` (may be null) ends
    // the tween when it is destroyed.
    static Tween Value(TweenTarget owner, float from, float to, float duration,
                       std::function<void(float)> onValue) {
        return MakeValue<float>(std::move(owner), from, to, duration, std::move(onValue));
    }
    static Tween Value(TweenTarget owner, Vec2 from, Vec2 to, float duration,
                       std::function<void(Vec2)> onValue) {
        return MakeValue<Vec2>(std::move(owner), from, to, duration, std::move(onValue));
    }
    static Tween Value(TweenTarget owner, Vec3 from, Vec3 to, float duration,
                       std::function<void(Vec3)> onValue) {
        return MakeValue<Vec3>(std::move(owner), from, to, duration, std::move(onValue));
    }
    static Tween Value(TweenTarget owner, Color from, Color to, float duration,
                       std::function<void(Color)> onValue) {
        return MakeValue<Color>(std::move(owner), from, to, duration, std::move(onValue));
    }

    // An empty sequence; `target` (may be null) is what by-object control and destruction see.
    static engine::Sequence Sequence(TweenTarget target = nullptr);

    Tween& SetEase(Ease ease, float overshoot = kBackOvershoot);
    // The curve maps normalised time [0, 1] to the fraction done; it may overshoot.
    Tween& SetEase(const AnimationCurve& curve);
    // The end value is an offset from the start (for rotations: an exact turn).
    Tween& SetRelative(bool relative = true);
    // Starts from this value instead of the current one.
    template <detail::TweenValue T>
    Tween& From(const T& start) {
        float v[4] = {};
        detail::TweenValueTraits<T>::Write(start, v);
        SetFromImpl(v, detail::TweenValueTraits<T>::dims);
        return *this;
    }

    // Every top-level tween and sequence whose target is this object (the object of a component).
    // With complete, each jumps to its end and runs its callbacks first; tweens started by
    // those callbacks are not killed.
    static void Kill(TweenTarget target, bool complete = false);
    static void Pause(TweenTarget target);
    static void Resume(TweenTarget target);
    // True while any tween of the object is active (paused ones too unless playingOnly).
    static bool IsTweening(TweenTarget target, bool playingOnly = false);

    using TweenHandle::Kill;
    using TweenOptions<Tween>::Pause;

private:
    friend class TweenSystem;
    explicit Tween(TweenId i) { id = i; }
    static Tween MakeTransform(detail::TweenKind kind, TweenTarget target, const float* end, int dims,
                               float duration, const char* what);
    static Tween MakeCustom(TweenTarget target, int dims, detail::RawGetter get, detail::RawSetter set,
                            const float* to, const float* from, float duration);
    template <class T, class F>
    static Tween MakeValue(TweenTarget owner, const T& from, const T& to, float duration, F onValue) {
        using Traits = detail::TweenValueTraits<T>;
        float a[4] = {}, b[4] = {};
        Traits::Write(from, a);
        Traits::Write(to, b);
        detail::RawSetter set;
        if (onValue)
            set = [f = std::move(onValue)](const float* in) { f(Traits::Read(in)); };
        return MakeCustom(std::move(owner), Traits::dims, nullptr, std::move(set), b, a, duration);
    }
    void SetFromImpl(const float* v, int dims) const;
};

// Tweens and callbacks on one timeline. Append puts an item after everything so far, Join starts
// it with the last appended or inserted tween, Insert at a time from the start. Items are
// added before the sequence starts playing (its first tween pass).
class Sequence : public TweenOptions<Sequence> {
public:
    Sequence() = default;

    Sequence& Append(const TweenHandle& item);
    Sequence& Join(const TweenHandle& item);
    Sequence& Insert(float atSeconds, const TweenHandle& item);
    Sequence& AppendInterval(float seconds);
    // Runs when the playhead reaches the end of what was appended so far.
    Sequence& AppendCallback(std::function<void()> call);
    Sequence& InsertCallback(float atSeconds, std::function<void()> call);

private:
    friend class Tween;
    explicit Sequence(TweenId i) { id = i; }
    void AddItem(int mode, float at, const TweenHandle& item);
};

struct TweenSlot;

// Owns and advances every tween of one engine (after routines, once a frame). Tweens live in
// fixed blocks that never move, so callbacks can run in place while new tweens are made.
class TweenSystem : public EngineSystem {
public:
    TweenSystem();
    ~TweenSystem() override;
    TweenSystem(const TweenSystem&) = delete;
    TweenSystem& operator=(const TweenSystem&) = delete;

    void AfterRoutines(float dt) override { Advance(dt); }
    void Advance(float dt);

    // Top-level tweens and sequences still active.
    std::size_t ActiveCount() const;
    void KillAll();

    // The current engine's system, or null (logged once).
    static TweenSystem* Find();

private:
    friend class TweenHandle;
    friend class Tween;
    friend class Sequence;

    TweenSlot* Lookup(const TweenId& id) const;
    TweenSlot& At(std::uint32_t index) const;
    TweenId Create(detail::TweenKind kind, const TweenTarget& target, float duration);
    TweenId IdOf(std::uint32_t index) const;
    bool TargetAlive(const TweenSlot& s) const;
    void AfterOptionChange(TweenSlot& s);
    void ApplyNowIfInstant(TweenSlot& s);
    bool Capture(TweenSlot& s);
    bool Apply(TweenSlot& s, const float* v);
    bool ApplyAt(TweenSlot& s, std::int64_t cycle, float fraction);
    void Render(TweenSlot& s, double position, bool fire, bool force);
    void RenderTween(TweenSlot& s, double position, bool fire, bool force);
    void RenderSequence(TweenSlot& s, double position, bool fire, bool force);
    void PlayHead(TweenSlot& s, double head, bool forward, bool fire);
    void Rewind(TweenSlot& s);
    void CompleteSlot(TweenSlot& s);
    void KillSlot(TweenSlot& s);
    void MarkDead(TweenSlot& s);
    void Free(std::uint32_t index);
    void Sweep();
    template <class F>
    void ForEachTopLevelOf(const TweenTarget& target, F&& f);

    std::uint32_t serial;
    std::vector<std::unique_ptr<TweenSlot[]>> blocks;
    std::uint32_t capacity = 0;
    std::vector<std::uint32_t> freeSlots;
    std::vector<std::uint32_t> order;        // top-level slots in creation order
    std::vector<std::uint32_t> pendingFree;  // killed or finished top-level slots
    bool orderDirty = false;
    bool inPass = false;
};

}  // namespace engine
