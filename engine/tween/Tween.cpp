/*
 * Runs tweens and sequences from one pool of slots, which handles name by system serial, index and
 * generation. Advance walks the top-level slots, and Render turns a new position into a play
 * number and a fraction, which ApplyAt eases and Apply writes to the target; a sequence instead
 * moves a playhead that renders its children. Start values are read when a tween first plays,
 * except that instant tweens write at once. Killing only marks a slot: Sweep frees it at the end
 * of Advance, so references held across callbacks during a pass stay valid.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace engine {

namespace detail {
// Capture picks the property to read by this and Apply the one to write, so a new kind needs a
// case in both, and a place in IsRotation if it is an angle that should turn the nearest way.
enum class TweenKind : std::uint8_t {
    RotateLocal,
    RotateWorld,
    Move,
    MoveLocal,
    MoveLocalY,
    Scale,
    Custom,
    Sequence
};
}  // namespace detail

using detail::TweenKind;

namespace {

// Float frame steps never add up exactly to a duration; a boundary this close counts as reached,
// so a 1 s tween stepped 60 times at 1/60 s ends on the 60th step, not the 61st.
constexpr double kEps = 1e-5;
constexpr std::uint32_t kNone = 0xffffffffu;
constexpr std::uint32_t kBlockSize = 256;
// Callbacks per frame for a tween whose plays are far shorter than a frame.
constexpr std::int64_t kMaxPlaysPerFrame = 1000;

// SystemFor turns away system 0, so no TweenSystem may get that serial; the constructor skips it
// when the counter wraps.
std::uint32_t nextSerial = 1;

// Brings an angle into [0, 360). fmod keeps the sign, so -30 stays -30 there and then becomes 330.
float PositiveAngle(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a < 0)
        a += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360 in float, which has to become 0.
    if (a >= 360.0f)
        a -= 360.0f;
    return a;
}

// The nearest way round; an exact half turn goes against the sign of the difference asked for.
float NearestTurn(float difference) {
    // fmod leaves a value strictly between -360 and 360, so one correction is enough: 270 becomes
    // -90.
    float r = std::fmod(difference, 360.0f);
    if (r > 180.0f)
        r -= 360.0f;
    if (r < -180.0f)
        r += 360.0f;
    // With the tolerance, 179.9995 and 180.0005 count as the same half turn, so rounding in the
    // angles does not pick the direction.
    if (std::fabs(std::fabs(r) - 180.0f) < 1e-3f)
        r = difference > 0 ? -180.0f : 180.0f;
    return r;
}

float NonNegative(float seconds) {
    return seconds > 0 ? seconds : 0.0f;
}  // NaN too

// Finds the current engine's system only; whether the handle belongs to it is settled by the
// serial check in Lookup, so the two go together.
TweenSystem* SystemFor(const TweenId& id) {
    if (id.system == 0 || !Engine::HasCurrent())
        return nullptr;
    return Engine::Current().GetSystem<TweenSystem>();
}

}  // namespace

struct SequenceItem {
    // Seconds into one play of the sequence, whose own delay is not counted.
    double start = 0;
    double length = 0;            // delay and every play of the child
    std::uint32_t child = kNone;  // a nested tween or sequence; kNone for a callback
    std::function<void()> call;
};

// One tween or sequence. What a running tween reads every frame sits in its first two cache
// lines; callbacks that are not set are not even looked at.
struct alignas(64) TweenSlot {
    // Raised each time the slot is freed, which makes handles to its earlier tenants fail in
    // Lookup.
    std::uint32_t generation = 1;
    std::uint32_t self = 0;
    std::uint32_t parent = kNone;  // the sequence that drives it
    bool used = false;
    // Set by MarkDead. The slot keeps its data until Sweep, so code that goes on after a callback
    // must test this first.
    bool dead = false;
    bool paused = false;
    bool bound = false;    // made with a scene object
    bool guarded = false;  // made with a component
    bool entered = false;  // started (OnStart ran) in the current play-through
    // For a tween, start and change are filled in; for a sequence, the items are sorted. Rewind
    // leaves it set, so a replay uses the same start values.
    bool captured = false;
    // The last play has reached its end. Advance then kills a top-level slot, while a child keeps
    // its slot so that its sequence can replay it.
    bool done = false;
    // ApplyNowIfInstant has already written the end value, so the first RenderTween skips its
    // write.
    bool appliedAtCreation = false;
    bool relative = false;
    bool hasFrom = false;
    bool rendering = false;
    bool completeRequested = false;
    // These two mirror whether onUpdate and onStep are set; SetCallbackImpl keeps them in step,
    // and RenderTween tests them without touching the function objects.
    bool hasUpdate = false;
    bool hasStep = false;
    TweenKind kind = TweenKind::Custom;
    Ease ease = Ease::OutQuad;
    LoopType loopType = LoopType::Restart;
    // How many of the four floats in start, change, end and from are in use.
    std::uint8_t dims = 1;
    int loops = 1;
    float duration = 0;
    double perSecond = 0;  // 1 / duration, or 0
    float delay = 0;
    float overshoot = kBackOvershoot;
    double pos = 0;  // seconds since creation, delay included; paused time not counted
    float start[4] = {};
    float change[4] = {};
    Ref<SceneObject> target;
    std::shared_ptr<const AnimationCurve> curve;

    Ref<Object> guard;
    float end[4] = {};  // as given: a target, or an offset when relative
    float from[4] = {};
    detail::RawGetter getter;
    detail::RawSetter setter;
    std::function<void()> onStart, onUpdate, onStep, onComplete;
    // Sequences.
    std::vector<SequenceItem> items;
    double length = 0;     // one play
    double lastStart = 0;  // where Join puts its item
    // The play a sequence is in, counted from 0. A tween works its own out from pos instead.
    std::int64_t cycle = 0;
    double head = -1;  // playhead within the current play; -1 before the play's first frame
};

namespace {

bool IsSequence(const TweenSlot& s) {
    return s.kind == TweenKind::Sequence;
}
double PlayLength(const TweenSlot& s) {
    return IsSequence(s) ? s.length : s.duration;
}
// A zero-length play is not endless whatever its loops, since any step would contain infinitely
// many of them.
bool Endless(const TweenSlot& s) {
    return s.loops < 0 && PlayLength(s) > 0;
}
// A play of length zero cannot repeat.
std::int64_t Plays(const TweenSlot& s) {
    return PlayLength(s) <= 0 || s.loops < 0 ? 1 : s.loops;
}
// In a ping-pong the odd plays run backwards: 0 out, 1 back, 2 out.
bool Forward(const TweenSlot& s, std::int64_t cycle) {
    return !(s.loopType == LoopType::Yoyo && (cycle & 1));
}

bool IsRotation(TweenKind k) {
    return k == TweenKind::RotateLocal || k == TweenKind::RotateWorld;
}

// Plays started before `seconds` into the tween (delay excluded; never negative, so truncation
// is floor).
std::int64_t PlayIndex(const TweenSlot& s, double seconds) {
    // For 0.5 s plays, 0.999995 s gives 1.000005 * 2 = 2.00001, so play 2 has begun although the
    // time is just short of 1 s.
    return static_cast<std::int64_t>((seconds + kEps) * s.perSecond);
}

// RenderTween compares this count for the old position with the new play to learn how many onStep
// calls are due.
std::int64_t CompletedPlays(const TweenSlot& s, double position) {
    if (s.duration <= 0)
        return 0;
    double q = position - s.delay;
    if (q < 0)
        return 0;
    std::int64_t c = PlayIndex(s, q);
    return Endless(s) ? c : std::min(c, Plays(s));
}

}  // namespace

// ---- targets ---------------------------------------------------------------------------------

TweenTarget::TweenTarget(SceneObject* o) : object(o) {}

// The component adds a second lifetime check: TargetAlive fails once either it or its scene object
// is gone.
TweenTarget::TweenTarget(Component* component) {
    if (!component)
        return;
    object = component->GetSceneObject();
    guard = component;
}

// ---- system ----------------------------------------------------------------------------------

TweenSystem::TweenSystem() : serial(nextSerial++) {
    if (nextSerial == 0)
        nextSerial = 1;
}

// Defined here because freeing the blocks needs the full type of TweenSlot.
TweenSystem::~TweenSystem() = default;

TweenSystem* TweenSystem::Find() {
    TweenSystem* sys = Engine::HasCurrent() ? Engine::Current().GetSystem<TweenSystem>() : nullptr;
    if (!sys) {
        // Static, so the error appears once in the process rather than at every tween made.
        static bool logged = false;
        if (!logged) {
            logged = true;
            Log::Error("Tween: the engine has no TweenSystem; tweens do nothing");
        }
    }
    return sys;
}

// Index 300 is entry 44 of block 1. Blocks are added but not moved, so a TweenSlot reference
// survives the creation of more tweens by a callback.
TweenSlot& TweenSystem::At(std::uint32_t index) const {
    return blocks[index / kBlockSize][index % kBlockSize];
}

// The range test must come before At. The generation turns away a handle whose slot has since been
// freed or given to another tween.
TweenSlot* TweenSystem::Lookup(const TweenId& id) const {
    if (id.system != serial || id.index >= capacity)
        return nullptr;
    TweenSlot& s = At(id.index);
    return s.used && s.generation == id.generation ? &s : nullptr;
}

TweenId TweenSystem::IdOf(std::uint32_t index) const {
    return {serial, index, At(index).generation};
}

// Reuses a freed slot before growing the pool. Free has put such a slot back to its defaults, so
// the fields not set here can be relied on to be fresh.
TweenId TweenSystem::Create(TweenKind kind, const TweenTarget& target, float duration) {
    std::uint32_t index;
    if (!freeSlots.empty()) {
        index = freeSlots.back();
        freeSlots.pop_back();
    } else {
        if (capacity % kBlockSize == 0)
            blocks.push_back(std::make_unique<TweenSlot[]>(kBlockSize));
        index = capacity++;
    }
    TweenSlot& s = At(index);
    s.used = true;
    s.self = index;
    s.kind = kind;
    s.duration = NonNegative(duration);
    s.perSecond = s.duration > 0 ? 1.0 / s.duration : 0.0;
    s.target = target.object;
    s.guard = target.guard;
    // Recorded now because later an absent target and a destroyed one would look alike, and
    // TargetAlive must pass the first and fail the second.
    s.bound = static_cast<bool>(s.target);
    s.guarded = s.guard.GetObject() != nullptr;
    order.push_back(index);
    return IdOf(index);
}

// An object already being destroyed counts as gone, so nothing is written to it during its
// teardown. A tween made with neither object nor component passes.
bool TweenSystem::TargetAlive(const TweenSlot& s) const {
    if (s.bound) {
        SceneObject* o = s.target.Get();
        if (!o || o->IsDestroying())
            return false;
    }
    if (s.guarded) {
        Object* g = s.guard.GetObject();
        if (!g || g->IsDestroying())
            return false;
    }
    return true;
}

// Reaches down through nested sequences, so handles to the children turn inactive at once.
void TweenSystem::MarkDead(TweenSlot& s) {
    s.dead = true;
    for (const SequenceItem& item : s.items)
        if (item.child != kNone)
            MarkDead(At(item.child));
}

void TweenSystem::KillSlot(TweenSlot& s) {
    // Without this a second kill would queue the slot twice, and Free would then hand out its
    // index twice.
    if (s.dead)
        return;
    MarkDead(s);
    // Nested ones stay allocated until their sequence goes: its items still name them.
    if (s.parent == kNone) {
        pendingFree.push_back(s.self);
        orderDirty = true;
    }
}

void TweenSystem::Free(std::uint32_t index) {
    TweenSlot& s = At(index);
    // Moved out first, because the reset below would destroy the list that names the children
    // still to be freed.
    std::vector<SequenceItem> items = std::move(s.items);
    // Worked out before the reset, which would put the generation back to 1 and let old handles
    // match again.
    std::uint32_t generation = s.generation + 1;
    s = TweenSlot{};
    s.generation = generation == 0 ? 1 : generation;
    freeSlots.push_back(index);
    for (const SequenceItem& item : items)
        if (item.child != kNone)
            Free(item.child);
}

void TweenSystem::Sweep() {
    // Freeing runs the destructors of callbacks; they may kill more, so index, do not iterate.
    for (std::size_t i = 0; i < pendingFree.size(); ++i)
        Free(pendingFree[i]);
    pendingFree.clear();
    // Slots just freed read as unused and slots adopted by a sequence have a parent; neither may
    // stay. The rest keep their order, so tweens go on being rendered in the order they were
    // created.
    if (orderDirty) {
        std::erase_if(order, [this](std::uint32_t i) {
            const TweenSlot& s = At(i);
            return !s.used || s.dead || s.parent != kNone;
        });
        orderDirty = false;
    }
}

void TweenSystem::Advance(float dt) {
    // A callback that calls this gets nothing done: a nested pass would render slots twice and
    // free some that the outer pass still refers to.
    if (inPass)
        return;
    // Catches NaN as well. A step of 0 still renders, so a new tween can start and an instant one
    // can finish.
    if (!(dt > 0))
        dt = 0;
    inPass = true;
    // Tweens made by callbacks during the pass land beyond n and wait for the next frame.
    const std::size_t n = order.size();
    for (std::size_t i = 0; i < n; ++i) {
        TweenSlot& s = At(order[i]);
        // Killed and adopted slots can remain in the list until Sweep; an adopted one is rendered
        // by its sequence.
        if (!s.used || s.dead || s.parent != kNone)
            continue;
        if (!TargetAlive(s)) {
            KillSlot(s);
            continue;
        }
        if (s.paused)
            continue;
        Render(s, s.pos + dt, true, false);
        if (s.completeRequested && !s.dead && !s.done) {
            s.completeRequested = false;
            CompleteSlot(s);
        }
        if (s.done)
            KillSlot(s);
    }
    inPass = false;
    Sweep();
}

// A sequence counts as one, without its children, and slots that are dead but not yet swept do not
// count.
std::size_t TweenSystem::ActiveCount() const {
    std::size_t count = 0;
    for (std::uint32_t i : order) {
        const TweenSlot& s = At(i);
        if (s.used && !s.dead && s.parent == kNone && !s.done)
            ++count;
    }
    return count;
}

// KillSlot reaches the children through their sequence. The slots themselves are freed by Sweep,
// at the end of the current or the next Advance.
void TweenSystem::KillAll() {
    for (std::size_t i = 0; i < order.size(); ++i) {
        TweenSlot& s = At(order[i]);
        if (s.used && s.parent == kNone)
            KillSlot(s);
    }
}

// Matches by scene object alone, so a target built from a component also reaches tweens that other
// components made on the same object. Children of sequences are passed over.
template <class F>
void TweenSystem::ForEachTopLevelOf(const TweenTarget& target, F&& f) {
    SceneObject* object = target.GetSceneObject();
    if (!object)
        return;
    // Tweens started by f (from callbacks) are beyond n and left alone.
    const std::size_t n = order.size();
    for (std::size_t i = 0; i < n; ++i) {
        TweenSlot& s = At(order[i]);
        if (s.used && !s.dead && s.parent == kNone && s.bound && s.target.Get() == object)
            f(s);
    }
}

// ---- values ----------------------------------------------------------------------------------

bool TweenSystem::Capture(TweenSlot& s) {
    if (!TargetAlive(s)) {
        KillSlot(s);
        return false;
    }
    // Only Custom tweens and sequences can be without a scene object, and neither uses t below;
    // MakeTransform refuses the other kinds without one.
    Transform* t = s.bound ? s.target->GetTransform() : nullptr;
    float current[4] = {};
    switch (s.kind) {
        case TweenKind::RotateLocal:
            current[0] = t->LocalEulerAngles().z;
            break;
        case TweenKind::RotateWorld:
            current[0] = t->Rotation();
            break;
        case TweenKind::Move:
            detail::TweenValueTraits<Vec3>::Write(t->Position(), current);
            break;
        case TweenKind::MoveLocal:
            detail::TweenValueTraits<Vec3>::Write(t->LocalPosition(), current);
            break;
        case TweenKind::MoveLocalY:
            current[0] = t->LocalPosition().y;
            break;
        case TweenKind::Scale:
            detail::TweenValueTraits<Vec3>::Write(t->LocalScale(), current);
            break;
        case TweenKind::Custom:
            if (!s.hasFrom && s.getter)
                s.getter(current);
            break;
        case TweenKind::Sequence:
            break;
    }
    // The getter is the caller's code and may have killed this tween.
    if (s.dead)
        return false;
    s.captured = true;
    for (int i = 0; i < s.dims; ++i)
        s.start[i] = s.hasFrom ? s.from[i] : current[i];
    if (IsRotation(s.kind)) {
        // From 350 to 10 degrees, 10 - 350 = -340 becomes a turn of +20, so the angle runs from
        // 350 to 370. A relative rotation is not shortened: an offset of 720 makes two full turns.
        s.change[0] = s.relative ? s.end[0] : NearestTurn(s.end[0] - PositiveAngle(s.start[0]));
    } else {
        for (int i = 0; i < s.dims; ++i)
            s.change[i] = s.relative ? s.end[i] : s.end[i] - s.start[i];
    }
    return true;
}

// False means the tween is dead, because its target has gone or because the setter killed it, and
// the caller must stop working on it.
bool TweenSystem::Apply(TweenSlot& s, const float* v) {
    if (!TargetAlive(s)) {
        KillSlot(s);
        return false;
    }
    Transform* t = s.bound ? s.target->GetTransform() : nullptr;
    switch (s.kind) {
        case TweenKind::RotateLocal: {
            Vec3 e = t->LocalEulerAngles();
            e.z = v[0];
            t->SetLocalEulerAngles(e);
            break;
        }
        case TweenKind::RotateWorld: {
            Vec3 e = t->LocalEulerAngles();
            // Turns a world angle into a local one: 90 under a parent at 30 gives a local z of 60.
            e.z = v[0] - (t->Parent() ? t->Parent()->Rotation() : 0.0f);
            t->SetLocalEulerAngles(e);
            break;
        }
        case TweenKind::Move:
            t->SetPosition(detail::TweenValueTraits<Vec3>::Read(v));
            break;
        case TweenKind::MoveLocal:
            t->SetLocalPosition(detail::TweenValueTraits<Vec3>::Read(v));
            break;
        case TweenKind::MoveLocalY: {
            Vec3 p = t->LocalPosition();
            p.y = v[0];
            t->SetLocalPosition(p);
            break;
        }
        case TweenKind::Scale:
            t->SetLocalScale(detail::TweenValueTraits<Vec3>::Read(v));
            break;
        case TweenKind::Custom:
            if (s.setter)
                s.setter(v);
            break;
        case TweenKind::Sequence:
            break;
    }
    return !s.dead;
}

// With a built-in ease, fraction 1 of an odd ping-pong play is the start value, so a Yoyo tween
// with two plays finishes where it began.
bool TweenSystem::ApplyAt(TweenSlot& s, std::int64_t cycle, float fraction) {
    // The way back of a ping-pong replays the way out backwards, ease included.
    float f = Forward(s, cycle) ? fraction : 1 - fraction;
    float eased = s.curve ? s.curve->Evaluate(f) : EaseValue(s.ease, f, s.overshoot);
    // Shifts the play by one whole change for each play before it: with start 0, change 10 and a
    // linear ease, halfway through play 2 gives 10 * 2.5 = 25.
    if (s.loopType == LoopType::Incremental)
        eased += static_cast<float>(cycle);
    float v[4];
    for (int i = 0; i < s.dims; ++i)
        v[i] = s.start[i] + s.change[i] * eased;
    return Apply(s, v);
}

// With no duration and no delay the end value is written straight away, while onStart and
// onComplete wait for Advance, by which time the caller can have set them.
void TweenSystem::ApplyNowIfInstant(TweenSlot& s) {
    if (IsSequence(s) || s.duration > 0 || s.delay > 0 || s.parent != kNone || s.entered || s.dead)
        return;
    if (!s.captured && !Capture(s))
        return;
    if (ApplyAt(s, 0, 1))
        s.appliedAtCreation = true;
}

void TweenSystem::AfterOptionChange(TweenSlot& s) {
    if (s.appliedAtCreation) {
        // The option may change the end value or hold the tween back: undo and redo.
        s.appliedAtCreation = false;
        // Cleared so that ApplyNowIfInstant captures afresh once the old start value is back. If a
        // delay is now set, it returns early and the tween captures when it starts.
        s.captured = false;
        if (!Apply(s, s.start))
            return;
    }
    ApplyNowIfInstant(s);
}

// ---- playing ---------------------------------------------------------------------------------

void TweenSystem::Render(TweenSlot& s, double position, bool fire, bool force) {
    bool wasRendering = s.rendering;
    // Covers callbacks run anywhere below, those of children included, so a Complete called from
    // one of them is put off by CompleteSlot.
    s.rendering = true;
    if (IsSequence(s))
        RenderSequence(s, position, fire, force);
    else
        RenderTween(s, position, fire, force);
    s.rendering = wasRendering;
}

// `fire` is false while a ping-pong sequence plays backwards: values only, no callbacks.
void TweenSystem::RenderTween(TweenSlot& s, double position, bool fire, bool force) {
    if (!s.entered) {
        // The position includes the delay. With force the rest of the wait is skipped, so
        // completing a waiting tween still captures, starts and ends it.
        if (position + kEps < s.delay && !force) {
            s.pos = position;
            return;
        }
        if (!s.captured && !Capture(s))
            return;
        s.entered = true;
        // Makes previous below equal to the delay, so no play counts as finished yet.
        s.pos = s.delay;
        if (fire && s.onStart) {
            s.onStart();
            if (s.dead)
                return;
        }
    } else if (!fire && position + kEps < s.delay) {
        // The playhead has gone back past the end of the delay: restore the start value and leave
        // the tween ready to start again.
        Rewind(s);
        return;
    }

    const double play = s.duration;
    const std::int64_t plays = Plays(s);
    const double previous = s.pos;
    std::int64_t cycle;
    float fraction = 1;
    bool finishing = true;
    if (force) {
        // Completing an endless tween stops it at the end of the play it is in; any other goes to
        // the end of its last play.
        cycle = Endless(s) ? CompletedPlays(s, previous) : plays - 1;
        position = s.delay + play * static_cast<double>(cycle + 1);
    } else if (play <= 0) {
        cycle = 0;
        position = s.delay;
    } else {
        // With delay 1, duration 2 and 3 plays, position 4.5 gives q = 3.5, cycle 1 and f = (3.5 -
        // 2) * 0.5 = 0.75. Position 7 gives q = 6 and cycle 3, which is past the last play, so it
        // is pinned to cycle 2 at fraction 1.
        double q = std::max(position - s.delay, 0.0);
        cycle = PlayIndex(s, q);
        if (!Endless(s) && cycle >= plays) {
            cycle = plays - 1;
            position = s.delay + play * static_cast<double>(plays);
        } else {
            double f = (q - static_cast<double>(cycle) * play) * s.perSecond;
            // PlayIndex may already count a play that is a hair short of beginning, which makes f
            // slightly negative.
            fraction = static_cast<float>(std::clamp(f, 0.0, 1.0));
            finishing = false;
        }
    }
    s.pos = position;

    if (s.appliedAtCreation)
        s.appliedAtCreation = false;  // the value is already there
    else if (!ApplyAt(s, cycle, fraction))
        return;
    if (!fire) {
        // Silent rendering can move the tween either way, so done may go back to false here.
        s.done = finishing;
        return;
    }
    if (s.hasUpdate) {
        s.onUpdate();
        if (s.dead)
            return;
    }
    if (s.hasStep) {
        std::int64_t now = finishing ? cycle + 1 : cycle;
        // One call for each play finished since the previous position: 0.1 s plays and a frame
        // from 0 to 0.25 s give k = 0 and 1. After a very long frame only the latest
        // kMaxPlaysPerFrame are reported.
        for (std::int64_t k = std::max(CompletedPlays(s, previous), now - kMaxPlaysPerFrame); k < now; ++k) {
            s.onStep();
            if (s.dead)
                return;
        }
    }
    if (finishing && !s.done) {
        s.done = true;
        if (s.onComplete)
            s.onComplete();
    }
}

void TweenSystem::RenderSequence(TweenSlot& s, double position, bool fire, bool force) {
    if (!s.entered) {
        if (position + kEps < s.delay && !force) {
            s.pos = position;
            return;
        }
        if (!s.captured) {
            // PlayHead relies on items being in order of start. The stable sort keeps those with
            // equal starts in the order they were added.
            std::stable_sort(s.items.begin(), s.items.end(),
                             [](const SequenceItem& a, const SequenceItem& b) { return a.start < b.start; });
            s.captured = true;
        }
        s.entered = true;
        s.cycle = 0;
        // Lies below 0 so that a callback at the very start of the play still counts as crossed.
        s.head = -1;
        s.pos = s.delay;
        if (fire && s.onStart) {
            s.onStart();
            if (s.dead)
                return;
        }
    } else if (!fire && position + kEps < s.delay) {
        Rewind(s);
        return;
    }

    const double play = s.length;
    const std::int64_t plays = Plays(s);
    std::int64_t cycle;
    double local = play;
    bool finishing = true;
    if (force) {
        cycle = Endless(s) ? s.cycle : plays - 1;
        position = s.delay + play * static_cast<double>(cycle + 1);
    } else if (play <= 0) {
        cycle = 0;
        position = s.delay;
    } else {
        double q = std::max(position - s.delay, 0.0);
        // A sequence is created with duration 0, which leaves perSecond at 0, so PlayIndex cannot
        // be used here.
        cycle = static_cast<std::int64_t>(std::floor((q + kEps) / play));
        if (!Endless(s) && cycle >= plays) {
            cycle = plays - 1;
            position = s.delay + play * static_cast<double>(plays);
        } else {
            local = std::clamp(q - static_cast<double>(cycle) * play, 0.0, play);
            finishing = false;
        }
    }
    // In a 3 s ping-pong, 1 s into an odd play puts the playhead at 2.
    auto headAt = [&](std::int64_t c, double l) { return Forward(s, c) ? l : play - l; };

    if (!fire) {
        // Driven backwards by a parent: set every child for this moment, no callbacks.
        s.cycle = cycle;
        PlayHead(s, headAt(cycle, local), false, false);
        s.pos = position;
        s.done = finishing;
        return;
    }

    // Prepares the play that s.cycle has just moved to. Restart and Incremental both put the
    // children back to their start values; a ping-pong needs no rewind, since its backward play
    // has already taken them there. Resetting head lets the callbacks fire again.
    auto startPlay = [&] {
        if (Forward(s, s.cycle)) {
            if (s.loopType != LoopType::Yoyo)
                for (std::size_t i = s.items.size(); i-- > 0;)
                    if (s.items[i].child != kNone && !At(s.items[i].child).dead)
                        Rewind(At(s.items[i].child));
            s.head = -1;
        }
    };
    // After a huge step only the last kMaxPlaysPerFrame full plays are run through, and the
    // callbacks of earlier ones are dropped.
    if (cycle - s.cycle > kMaxPlaysPerFrame) {
        s.cycle = cycle - kMaxPlaysPerFrame;
        startPlay();
    }
    // Runs every play the frame has passed to its end, so what lies in between is not skipped. A
    // restarting 1 s sequence going from 0.9 to 1.2 plays to 1.0, calls onStep, rewinds and then
    // plays to 0.2.
    while (s.cycle < cycle) {
        PlayHead(s, headAt(s.cycle, play), Forward(s, s.cycle), true);
        if (s.dead)
            return;
        if (s.onStep) {
            s.onStep();
            if (s.dead)
                return;
        }
        ++s.cycle;
        startPlay();
    }
    PlayHead(s, headAt(cycle, local), Forward(s, cycle), true);
    if (s.dead)
        return;
    s.pos = position;
    if (finishing && !s.done) {
        s.done = true;
        // The loop above stops before the last play, so its onStep is called here, ahead of
        // onComplete.
        if (s.onStep) {
            s.onStep();
            if (s.dead)
                return;
        }
        if (s.onComplete)
            s.onComplete();
    }
}

// Children get fire only on the way forward; a backward play sets values and runs no callbacks at
// all.
void TweenSystem::PlayHead(TweenSlot& s, double head, bool forward, bool fire) {
    const double before = s.head;
    s.head = head;
    // Items cannot be added once the sequence has started, so the vector stays put.
    const std::size_t n = s.items.size();
    if (forward) {
        for (std::size_t i = 0; i < n; ++i) {
            SequenceItem& item = s.items[i];
            if (item.child == kNone) {
                // A callback at 1.0 fires once: moving from 0.98 to 1.0 passes both tests, and the
                // next frame fails the first, because 1.0 + kEps is not below 1.0.
                if (fire && item.call && before + kEps < item.start && item.start <= head + kEps) {
                    item.call();
                    if (s.dead)
                        return;
                }
                continue;
            }
            TweenSlot& c = At(item.child);
            // A finished child is left alone, so it does not overwrite a later child that drives
            // the same property.
            if (c.dead || c.done)
                continue;
            double u = head - item.start;
            if (u + kEps < 0)
                continue;
            if (!TargetAlive(c)) {
                KillSlot(c);
                continue;
            }
            // Limited to the item's length, so a child the frame has overshot lands exactly on its
            // end. The value counts from the item's start and so includes the child's own delay,
            // as Render expects.
            Render(c, std::min(u, item.length), fire, false);
            if (s.dead)
                return;
        }
        return;
    }
    // Backwards, latest first, so the earliest child's start value is the one left standing.
    for (std::size_t i = n; i-- > 0;) {
        SequenceItem& item = s.items[i];
        if (item.child == kNone)
            continue;
        TweenSlot& c = At(item.child);
        if (c.dead)
            continue;
        double u = head - item.start;
        // The playhead is at or before this child's start, so a child that has run gets its start
        // value back.
        if (u <= kEps) {
            if (c.entered || c.done)
                Rewind(c);
            continue;
        }
        // The playhead is still past this child's end, so its final value stands.
        if (c.done && u + kEps >= item.length)
            continue;
        if (!TargetAlive(c)) {
            KillSlot(c);
            continue;
        }
        Render(c, std::min(u, item.length), false, false);
        if (s.dead)
            return;
    }
}

// Restores the captured start values without capturing again, so a replay repeats the same
// movement even if something else has moved the target.
void TweenSystem::Rewind(TweenSlot& s) {
    if (IsSequence(s)) {
        for (std::size_t i = s.items.size(); i-- > 0;) {
            std::uint32_t child = s.items[i].child;
            if (child == kNone)
                continue;
            TweenSlot& c = At(child);
            if (!c.dead && (c.entered || c.done))
                Rewind(c);
        }
    } else if (s.captured) {
        if (!Apply(s, s.start))
            return;
    }
    s.entered = false;
    s.done = false;
    s.pos = 0;
    s.cycle = 0;
    s.head = -1;
}

void TweenSystem::CompleteSlot(TweenSlot& s) {
    // A child is not completed on its own, since its sequence decides its position.
    if (s.dead || s.parent != kNone)
        return;
    if (s.rendering) {
        // Asked from one of its own callbacks: finish once the current frame of it is done.
        s.completeRequested = true;
        return;
    }
    if (!TargetAlive(s)) {
        KillSlot(s);
        return;
    }
    // The old position lets RenderTween count the plays still to be reported, while force supplies
    // the end: a tween with 3 plays completed during its first calls onStep three times.
    Render(s, s.pos, true, true);
    KillSlot(s);
}

// ---- handles ---------------------------------------------------------------------------------

bool TweenHandle::IsActive() const {
    TweenSystem* sys = SystemFor(id);
    TweenSlot* s = sys ? sys->Lookup(id) : nullptr;
    // A finished child stays active because its sequence may play it again; a finished top-level
    // tween is only waiting to be killed or swept.
    return s && !s->dead && (s->parent != kNone || !s->done) && sys->TargetAlive(*s);
}

bool TweenHandle::IsPlaying() const {
    if (!IsActive())
        return false;
    // IsActive has just shown that both lookups succeed.
    return !SystemFor(id)->Lookup(id)->paused;
}

void TweenHandle::Kill() const {
    TweenSystem* sys = SystemFor(id);
    if (TweenSlot* s = sys ? sys->Lookup(id) : nullptr)
        sys->KillSlot(*s);
}

void TweenHandle::Complete() const {
    TweenSystem* sys = SystemFor(id);
    if (TweenSlot* s = sys ? sys->Lookup(id) : nullptr)
        sys->CompleteSlot(*s);
}

// Covers one play, without the delay or the loops.
float TweenHandle::Duration() const {
    TweenSystem* sys = SystemFor(id);
    TweenSlot* s = sys ? sys->Lookup(id) : nullptr;
    return s ? static_cast<float>(PlayLength(*s)) : 0.0f;
}

void TweenHandle::SetDelayImpl(float seconds) const {
    TweenSystem* sys = SystemFor(id);
    TweenSlot* s = sys ? sys->Lookup(id) : nullptr;
    if (!s || s->dead)
        return;
    s->delay = NonNegative(seconds);
    // A delay turns an instant tween into a waiting one, so the value already written has to be
    // taken back.
    sys->AfterOptionChange(*s);
}

void TweenHandle::SetLoopsImpl(int cycles, LoopType type) const {
    TweenSystem* sys = SystemFor(id);
    TweenSlot* s = sys ? sys->Lookup(id) : nullptr;
    if (!s || s->dead)
        return;
    // A count of 0 becomes one play, and any negative count means endless. An instant tween needs
    // no redo, because it applies play 0 whatever its loops.
    s->loops = cycles < 0 ? -1 : std::max(cycles, 1);
    s->loopType = type;
}

void TweenHandle::SetCallbackImpl(int which, std::function<void()> fn) const {
    TweenSystem* sys = SystemFor(id);
    TweenSlot* s = sys ? sys->Lookup(id) : nullptr;
    if (!s || s->dead)
        return;
    // The parameter indexes this array, so the order here must match the numbers the callers pass.
    std::function<void()>* slots[] = {&s->onStart, &s->onUpdate, &s->onStep, &s->onComplete};
    *slots[which] = std::move(fn);
    s->hasUpdate = static_cast<bool>(s->onUpdate);
    s->hasStep = static_cast<bool>(s->onStep);
}

void TweenHandle::SetPausedImpl(bool paused) const {
    TweenSystem* sys = SystemFor(id);
    TweenSlot* s = sys ? sys->Lookup(id) : nullptr;
    // Advance tests paused for top-level slots alone, so a child can only be held by pausing its
    // sequence.
    if (s && s->parent == kNone)
        s->paused = paused;
}

Tween Tween::MakeTransform(TweenKind kind, TweenTarget target, const float* end, int dims, float duration,
                           const char* what) {
    TweenSystem* sys = TweenSystem::Find();
    if (!sys)
        return {};
    // Capture and Apply use the object's Transform without a null test, so these kinds must have
    // an object.
    if (!target.GetSceneObject()) {
        Log::Warning(std::string("Tween::") + what + ": no scene object to tween");
        return {};
    }
    TweenId id = sys->Create(kind, target, duration);
    TweenSlot& s = sys->At(id.index);
    s.dims = static_cast<std::uint8_t>(dims);
    std::copy(end, end + dims, s.end);
    // Has to come last, since it may capture and write at once, using dims and end.
    sys->ApplyNowIfInstant(s);
    return Tween(id);
}

Tween Tween::RotateZ(TweenTarget target, float degrees, float duration, TweenSpace space) {
    return MakeTransform(space == TweenSpace::World ? TweenKind::RotateWorld : TweenKind::RotateLocal,
                         std::move(target), &degrees, 1, duration, "RotateZ");
}

Tween Tween::Move(TweenTarget target, Vec3 position, float duration) {
    float v[4];
    detail::TweenValueTraits<Vec3>::Write(position, v);
    return MakeTransform(TweenKind::Move, std::move(target), v, 3, duration, "Move");
}

Tween Tween::MoveLocal(TweenTarget target, Vec3 position, float duration) {
    float v[4];
    detail::TweenValueTraits<Vec3>::Write(position, v);
    return MakeTransform(TweenKind::MoveLocal, std::move(target), v, 3, duration, "MoveLocal");
}

Tween Tween::MoveLocalY(TweenTarget target, float y, float duration) {
    return MakeTransform(TweenKind::MoveLocalY, std::move(target), &y, 1, duration, "MoveLocalY");
}

Tween Tween::Scale(TweenTarget target, Vec3 scale, float duration) {
    float v[4];
    detail::TweenValueTraits<Vec3>::Write(scale, v);
    return MakeTransform(TweenKind::Scale, std::move(target), v, 3, duration, "Scale");
}

Tween Tween::MakeCustom(TweenTarget target, int dims, detail::RawGetter get, detail::RawSetter set,
                        const float* to, const float* from, float duration) {
    TweenSystem* sys = TweenSystem::Find();
    if (!sys)
        return {};
    TweenId id = sys->Create(TweenKind::Custom, target, duration);
    TweenSlot& s = sys->At(id.index);
    s.dims = static_cast<std::uint8_t>(dims);
    s.getter = std::move(get);
    s.setter = std::move(set);
    std::copy(to, to + dims, s.end);
    // Without this the getter supplies the start value when the tween first plays.
    if (from) {
        s.hasFrom = true;
        std::copy(from, from + dims, s.from);
    }
    sys->ApplyNowIfInstant(s);
    return Tween(id);
}

engine::Sequence Tween::Sequence(TweenTarget target) {
    TweenSystem* sys = TweenSystem::Find();
    if (!sys)
        return {};
    // The duration stays 0 for a sequence; its play time is length, which grows as items are
    // added.
    return engine::Sequence(sys->Create(TweenKind::Sequence, target, 0));
}

Tween& Tween::SetEase(Ease ease, float overshoot) {
    TweenSystem* sys = SystemFor(id);
    TweenSlot* s = sys ? sys->Lookup(id) : nullptr;
    if (!s || s->dead)
        return *this;
    s->ease = ease;
    s->overshoot = overshoot;
    s->curve.reset();
    return *this;
}

Tween& Tween::SetEase(const AnimationCurve& curve) {
    TweenSystem* sys = SystemFor(id);
    TweenSlot* s = sys ? sys->Lookup(id) : nullptr;
    if (!s || s->dead)
        return *this;
    s->curve = std::make_shared<const AnimationCurve>(curve);
    // A curve need not end at 1, so an instant tween may have to write a different value.
    sys->AfterOptionChange(*s);
    return *this;
}

Tween& Tween::SetRelative(bool relative) {
    TweenSystem* sys = SystemFor(id);
    TweenSlot* s = sys ? sys->Lookup(id) : nullptr;
    if (!s || s->dead)
        return *this;
    s->relative = relative;
    sys->AfterOptionChange(*s);
    return *this;
}

void Tween::SetFromImpl(const float* v, int dims) const {
    TweenSystem* sys = SystemFor(id);
    TweenSlot* s = sys ? sys->Lookup(id) : nullptr;
    if (!s || s->dead)
        return;
    // The copy below takes dims floats, so a different count would leave components unset or fill
    // ones the tween does not use.
    if (dims != s->dims) {
        Log::Warning("Tween: From() was given " + std::to_string(dims) + " components for a value of " +
                     std::to_string(s->dims));
        return;
    }
    s->hasFrom = true;
    std::copy(v, v + dims, s->from);
    sys->AfterOptionChange(*s);
}

void Tween::Kill(TweenTarget target, bool complete) {
    TweenSystem* sys = TweenSystem::Find();
    if (!sys)
        return;
    sys->ForEachTopLevelOf(target, [&](TweenSlot& s) {
        if (complete)
            sys->CompleteSlot(s);
        else
            sys->KillSlot(s);
    });
}

void Tween::Pause(TweenTarget target) {
    if (TweenSystem* sys = TweenSystem::Find())
        sys->ForEachTopLevelOf(target, [](TweenSlot& s) { s.paused = true; });
}

void Tween::Resume(TweenTarget target) {
    if (TweenSystem* sys = TweenSystem::Find())
        sys->ForEachTopLevelOf(target, [](TweenSlot& s) { s.paused = false; });
}

bool Tween::IsTweening(TweenTarget target, bool playingOnly) {
    TweenSystem* sys = TweenSystem::Find();
    bool found = false;
    if (sys)
        sys->ForEachTopLevelOf(target, [&](TweenSlot& s) {
            // A tween that has just finished can still be in the list, so done is tested as well.
            if (!s.done && !(playingOnly && s.paused))
                found = true;
        });
    return found;
}

// ---- sequences -------------------------------------------------------------------------------

void Sequence::AddItem(int mode, float at, const TweenHandle& item) {
    TweenSystem* sys = SystemFor(id);
    TweenSlot* s = sys ? sys->Lookup(id) : nullptr;
    if (!s || s->dead)
        return;
    // Looked up in the sequence's own system, so an item made by another one is refused.
    TweenSlot* c = sys->Lookup(item.id);
    if (!c || c->dead) {
        Log::Warning("Sequence: the item to add has ended or does not exist");
        return;
    }
    if (s->entered) {
        Log::Warning("Sequence: items must be added before the sequence starts");
        return;
    }
    // Walks up from the sequence: adding it to itself, or an ancestor to its descendant, would
    // make MarkDead and Free recurse without end.
    bool cycle = c == s;
    for (std::uint32_t p = s->parent; p != kNone && !cycle; p = sys->At(p).parent)
        cycle = p == c->self;
    if (cycle || c->parent != kNone || c->entered) {
        Log::Warning("Sequence: the item is already playing or belongs to a sequence");
        return;
    }
    if (c->loops < 0) {
        Log::Warning("Sequence: an endless item plays once inside a sequence");
        // Without a finite number of plays the item would have no length, and Append could not
        // place what follows it.
        c->loops = 1;
    }
    if (c->appliedAtCreation) {
        // An instant tween now waits for its turn in the sequence.
        c->appliedAtCreation = false;
        // Captured again when its turn comes, as earlier items may have moved the target by then.
        c->captured = false;
        if (!sys->Apply(*c, c->start))
            return;
    }
    // A 0.5 s delay and 3 plays of 2 s give 0.5 + 2 * 3 = 6.5. The figure is fixed here, so a
    // delay or loops set on the child later do not shift other items.
    double length = c->delay + PlayLength(*c) * static_cast<double>(Plays(*c));
    // Append a 2 s and a 3 s tween, then Join a 1 s one: they start at 0, 2 and 2, and the length
    // is 5. Insert with a negative or NaN time starts at 0.
    double start = mode == 0 ? s->length : mode == 1 ? s->lastStart : std::max(0.0, static_cast<double>(at));
    s->lastStart = start;
    s->length = std::max(s->length, start + length);
    c->parent = s->self;
    // SetPausedImpl ignores children, so a flag left set here would make IsPlaying false for good.
    c->paused = false;
    // Lets Sweep drop the child from the list that Advance walks.
    sys->orderDirty = true;
    s->items.push_back({start, length, c->self, {}});
}

Sequence& Sequence::Append(const TweenHandle& item) {
    AddItem(0, 0, item);
    return *this;
}

Sequence& Sequence::Join(const TweenHandle& item) {
    AddItem(1, 0, item);
    return *this;
}

Sequence& Sequence::Insert(float atSeconds, const TweenHandle& item) {
    AddItem(2, atSeconds, item);
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    TweenSystem* sys = SystemFor(id);
    TweenSlot* s = sys ? sys->Lookup(id) : nullptr;
    // Only the length grows, so the next Append starts later while a Join still lines up with the
    // last item.
    if (s && !s->dead && !s->entered)
        s->length += NonNegative(seconds);
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> call) {
    TweenSystem* sys = SystemFor(id);
    TweenSlot* s = sys ? sys->Lookup(id) : nullptr;
    // Sits at the current end and takes no time. A Join after it still starts with the last tween,
    // because lastStart is left alone.
    if (s && !s->dead && !s->entered)
        s->items.push_back({s->length, 0, kNone, std::move(call)});
    return *this;
}

Sequence& Sequence::InsertCallback(float atSeconds, std::function<void()> call) {
    TweenSystem* sys = SystemFor(id);
    TweenSlot* s = sys ? sys->Lookup(id) : nullptr;
    if (!s || s->dead || s->entered)
        return *this;
    double at = NonNegative(atSeconds);
    // Stretches the sequence as far as the callback; otherwise the playhead would stop short of it
    // and it would not fire.
    s->length = std::max(s->length, at);
    s->items.push_back({at, 0, kNone, std::move(call)});
    return *this;
}

}  // namespace engine
