#include "engine/physics/Physics2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/physics/Collider2D.h"
#include "engine/core/Log.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {

// Box2D welds points closer than half a slop and would fall back to a unit box, so a shape
// scaled below this has no fixture until it grows again (a target popping up from nothing).
constexpr float kMinEdge = 2 * b2_linearSlop;
constexpr float kMinRadius = 0.5f * b2_linearSlop;
// Shape placements closer than this count as unchanged: the transform round trip of a moving
// body leaves float noise that must not rebuild fixtures every step.
constexpr float kShapeTolerance = 1e-4f;

// Collider handles: slot index in the low bits, generation above, never 0.
constexpr std::uint32_t kSlotBits = 20;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr std::uint32_t kGenerationMask = (1u << (32 - kSlotBits)) - 1;

b2Vec2 ToB2(Vec2 v) {
    return {v.x, v.y};
}
Vec2 FromB2(b2Vec2 v) {
    return {v.x, v.y};
}

bool SameMatrix(const Affine2D& m, const Affine2D& n) {
    return m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d && m.tx == n.tx && m.ty == n.ty;
}

bool NearMatrix(const Affine2D& m, const Affine2D& n) {
    auto near = [](float x, float y) { return std::abs(x - y) <= kShapeTolerance; };
    return near(m.a, n.a) && near(m.b, n.b) && near(m.c, n.c) && near(m.d, n.d) && near(m.tx, n.tx) &&
           near(m.ty, n.ty);
}

float AngleOf(const Affine2D& m) {
    return std::atan2(m.b, m.a);
}

// World-to-body of the body placed at `m` (position and rotation; its scale goes into shapes).
Affine2D InverseFrame(const Affine2D& m) {
    float len = std::sqrt(m.a * m.a + m.b * m.b);
    float c = len > 0 ? m.a / len : 1, s = len > 0 ? m.b / len : 0;
    return {c, -s, s, c, -(c * m.tx + s * m.ty), s * m.tx - c * m.ty};
}

// The position and rotation of `m` without its scale: the frame of a body placed at `m`.
Affine2D Frame(const Affine2D& m) {
    float len = std::sqrt(m.a * m.a + m.b * m.b);
    float c = len > 0 ? m.a / len : 1, s = len > 0 ? m.b / len : 0;
    return {c, s, -s, c, m.tx, m.ty};
}

std::pair<std::uint32_t, std::uint32_t> PairOf(std::uint32_t a, std::uint32_t b) {
    return {std::min(a, b), std::max(a, b)};
}

std::uint32_t HandleOf(b2Fixture* f) {
    return static_cast<std::uint32_t>(f->GetUserData().pointer);
}

float ColumnScale(const Affine2D& m) {
    return std::max(std::sqrt(m.a * m.a + m.b * m.b), std::sqrt(m.c * m.c + m.d * m.d));
}

// Removes `item` from an unordered list whose elements know their index (`hint`).
template <class T, class SetIndex>
void SwapRemove(std::vector<Ref<T>>& list, T& item, std::size_t hint, SetIndex setIndex) {
    std::size_t index = hint;
    if (index >= list.size() || list[index].Get() != &item)
        index = static_cast<std::size_t>(std::find(list.begin(), list.end(), &item) - list.begin());
    if (index >= list.size())
        return;
    list[index] = list.back();
    list.pop_back();
    if (index < list.size())
        if (T* moved = list[index].Get())
            setIndex(*moved, index);
}

struct PendingContact {
    std::uint32_t a = 0, b = 0;  // collider handles
    bool trigger = false;
    int pointCount = 0;
    b2Vec2 points[b2_maxManifoldPoints];
    float separations[b2_maxManifoldPoints] = {};
    b2Vec2 normal{0, 0};  // from A to B
    b2Vec2 velocityA{0, 0}, velocityB{0, 0};
};

struct ColliderSlot {
    Ref<Collider2D> collider;
    std::uint32_t generation = 1;
    bool used = false;
};

bool warnedMissing = false;

}  // namespace

// A kinematic body of the physics' own carrying the shapes of a parent's still kinematic
// children. Box2D costs per moving body (an island, its timers, its integration), not per shape,
// so one carrier for the knives stuck in a turning target keeps a crowded target cheap.
struct CarrierBody {
    Ref<Transform> parent;
    b2Body* body = nullptr;
    Affine2D synced{};  // the parent's world placement it was last matched with
    bool following = false;
    bool reshaped = false;  // the parent's scale changed this step: the members' shapes need checking
    float reach = 0;        // farthest member origin from the carrier's
    // A shape was added, rebuilt or made a trigger on it since the last search for still trigger
    // overlaps; until then its shapes keep their places relative to each other.
    bool rearranged = true;
    bool refresh = false;  // shapes changed while matching: its broad-phase boxes are due
    std::vector<Rigidbody2D*> members;
};

namespace {

CarrierBody* CarrierOf(b2Body* body) {
    return reinterpret_cast<CarrierBody*>(body->GetUserData().pointer);
}

void Rearranged(b2Body* body) {
    if (CarrierBody* k = CarrierOf(body))
        k->rearranged = true;
}

}  // namespace

struct Physics2D::Impl : b2ContactListener {
    explicit Impl(b2Vec2 gravity) : world(gravity) { world.SetContactListener(this); }
    ~Impl() override { world.SetContactListener(nullptr); }

    b2World world;
    std::vector<Ref<Rigidbody2D>> bodies;
    std::vector<Ref<Collider2D>> colliders;
    std::vector<Ref<Collider2D>> triggers;  // colliders whose fixture is a sensor
    std::vector<ColliderSlot> slots;
    std::vector<std::uint32_t> freeSlots;
    std::vector<PendingContact> pending;
    // Trigger pairs known to overlap (smaller handle first): each is entered once.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> touching;
    std::vector<Rigidbody2D*> massDirty;
    bool anySleeping = false;  // some dynamic body slept after the last step
    std::vector<std::unique_ptr<CarrierBody>> carriers;
    // Touching pairs whose fixture moved between bodies since the last step: their new contact is
    // the same touch and is not entered again.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> carried;
    // Dynamic bodies without shapes, taken out of this step with where it takes them.
    struct BareStep {
        Rigidbody2D* rb;
        b2Vec2 c;  // centre of mass
        float a;
        b2Vec2 v;
        float w;
    };
    std::vector<BareStep> bare;
    // While matching shapes to objects: a carrier's broad-phase boxes are refreshed and what they
    // touch woken once for all its shapes (a target shrinking with dozens of knives in it).
    bool batching = false;

    bool AddTouching(std::uint32_t a, std::uint32_t b) {
        std::pair<std::uint32_t, std::uint32_t> pair = PairOf(a, b);
        if (std::find(touching.begin(), touching.end(), pair) != touching.end())
            return false;
        touching.emplace_back(pair);
        return true;
    }

    // Inside the step (the world is locked): only record what happened.
    void BeginContact(b2Contact* contact) override {
        b2Fixture* fa = contact->GetFixtureA();
        b2Fixture* fb = contact->GetFixtureB();
        PendingContact p;
        p.a = static_cast<std::uint32_t>(fa->GetUserData().pointer);
        p.b = static_cast<std::uint32_t>(fb->GetUserData().pointer);
        if (!p.a || !p.b)
            return;
        p.trigger = fa->IsSensor() || fb->IsSensor();
        if (p.trigger) {
            if (AddTouching(p.a, p.b))
                pending.push_back(p);
            return;
        }
        if (!carried.empty()) {
            auto it = std::find(carried.begin(), carried.end(), PairOf(p.a, p.b));
            if (it != carried.end()) {
                *it = carried.back();
                carried.pop_back();
                return;
            }
        }
        b2WorldManifold manifold;
        contact->GetWorldManifold(&manifold);
        p.pointCount = contact->GetManifold()->pointCount;
        p.normal = manifold.normal;
        for (int i = 0; i < p.pointCount; ++i) {
            p.points[i] = manifold.points[i];
            p.separations[i] = manifold.separations[i];
        }
        b2Vec2 at = p.pointCount > 0
                        ? manifold.points[0]
                        : 0.5f * (fa->GetBody()->GetWorldCenter() + fb->GetBody()->GetWorldCenter());
        p.velocityA = fa->GetBody()->GetLinearVelocityFromWorldPoint(at);
        p.velocityB = fb->GetBody()->GetLinearVelocityFromWorldPoint(at);
        pending.push_back(p);
    }
};

Physics2D::Physics2D(Vec2 gravity) : impl(std::make_unique<Impl>(ToB2(gravity))) {}

Physics2D::~Physics2D() {
    // Components that outlive the system (it normally goes after the scenes) forget it.
    for (auto& ref : impl->bodies) {
        if (Rigidbody2D* rb = ref.Get()) {
            rb->body = nullptr;
            rb->carrier = nullptr;
            rb->system = nullptr;
        }
    }
    for (auto& slot : impl->slots) {
        if (Collider2D* c = slot.used ? slot.collider.Get() : nullptr) {
            c->fixture = nullptr;
            c->tracked = false;
            c->body = c->ownBody = nullptr;
            c->attached.Reset();
            c->registered = false;
            c->handle = 0;
            c->system = nullptr;
        }
    }
}

Vec2 Physics2D::Gravity() const {
    return FromB2(impl->world.GetGravity());
}
void Physics2D::SetGravity(Vec2 gravity) {
    impl->world.SetGravity(ToB2(gravity));
}
int Physics2D::BodyCount() const {
    return impl->world.GetBodyCount() - CarrierCount();
}
int Physics2D::CarrierCount() const {
    return static_cast<int>(impl->carriers.size());
}

Physics2D* Physics2D::Find(const Component& asking) {
    if (Engine::HasCurrent())
        if (auto* system = Engine::Current().GetSystem<Physics2D>())
            return system;
    if (!warnedMissing) {
        warnedMissing = true;
        std::string name = asking.GetSceneObject() ? asking.GetSceneObject()->Name() : "?";
        Log::Warning("Physics2D: the engine has no physics system; bodies and colliders (first on '" + name +
                     "') do nothing");
    }
    return nullptr;
}

// ---- bodies -------------------------------------------------------------------------------

void Physics2D::AddBody(Rigidbody2D& rb) {
    if (rb.body)
        return;
    const Affine2D& m = rb.GetTransform()->LocalToWorld();
    b2BodyDef def;
    def.type = static_cast<b2BodyType>(rb.Box2DType());
    def.position = {m.tx, m.ty};
    def.angle = AngleOf(m);
    def.linearVelocity = ToB2(rb.velocity);
    def.angularVelocity = rb.angularVelocity * kDegToRad;
    def.gravityScale = rb.gravityScale;
    def.fixedRotation = rb.freezeRotation;
    def.bullet = rb.bullet;
    def.enabled = rb.simulated;
    rb.body = impl->world.CreateBody(&def);
    rb.system = this;
    rb.following = false;
    rb.carrier = nullptr;
    rb.seenValid = false;
    rb.synced = m;
    rb.listIndex = impl->bodies.size();
    impl->bodies.emplace_back(&rb);
    ApplyMass(rb);
    // The shapes on this object and below it (down to the next body) are now this body's.
    for (Collider2D* c : rb.GetSceneObject()->GetComponentsInChildren<Collider2D>())
        if (c->registered && c->system == this && OwnerBodyOf(*c) != c->attached.Get())
            Attach(*c);
}

void Physics2D::RemoveBody(Rigidbody2D& rb, bool reattach) {
    if (!rb.body)
        return;
    if (rb.carrier)
        Uncarry(rb);
    // The motion is kept for when the body comes back.
    rb.velocity = FromB2(rb.body->GetLinearVelocity());
    rb.angularVelocity = rb.body->GetAngularVelocity() * kRadToDeg;
    std::vector<Collider2D*> orphans;
    for (auto& ref : impl->colliders) {
        Collider2D* c = ref.Get();
        if (c && c->attached.Get() == &rb) {
            Detach(*c);
            orphans.push_back(c);
        }
    }
    impl->world.DestroyBody(rb.body);
    rb.body = nullptr;
    SwapRemove(impl->bodies, rb, rb.listIndex, [](Rigidbody2D& r, std::size_t i) { r.listIndex = i; });
    rb.system = nullptr;
    if (!reattach)
        return;
    // Colliders that stay in the world fall back to an ancestor's body or become static;
    // the ones going away with the object are left for their own OnDisable.
    for (Collider2D* c : orphans) {
        bool live = c->registered && c->Enabled() && !c->IsDestroying();
        for (const Transform* t = c->GetTransform(); live && t; t = t->Parent()) {
            const SceneObject* o = t->GetSceneObject();
            live = o->ActiveSelf() && !o->IsDestroying();
        }
        if (live)
            Attach(*c);
    }
}

void Physics2D::ApplyMass(Rigidbody2D& rb) {
    b2Body* b = rb.body;
    if (!b || b->GetType() != b2_dynamicBody)
        return;
    // Box2D derives mass from the shapes' areas; the authored mass replaces it, keeping the
    // centre and scaling the inertia to match.
    b->ResetMassData();
    b2MassData data;
    b->GetMassData(&data);
    float k = data.mass > 0 ? rb.mass / data.mass : 1.0f;
    data.I *= k;
    data.mass = rb.mass;
    b->SetMassData(&data);
}

// ---- colliders ----------------------------------------------------------------------------

void Physics2D::AddCollider(Collider2D& c) {
    if (c.registered)
        return;
    if (!c.handle) {
        std::uint32_t index;
        if (!impl->freeSlots.empty()) {
            index = impl->freeSlots.back();
            impl->freeSlots.pop_back();
        } else {
            index = static_cast<std::uint32_t>(impl->slots.size());
            impl->slots.emplace_back();
        }
        ColliderSlot& slot = impl->slots[index];
        slot.collider = &c;
        slot.used = true;
        c.handle = (slot.generation << kSlotBits) | index;
        c.system = this;
    }
    c.registered = true;
    c.listIndex = impl->colliders.size();
    impl->colliders.emplace_back(&c);
    Attach(c);
}

void Physics2D::RemoveCollider(Collider2D& c) {
    if (!c.registered)
        return;
    Detach(c);
    c.registered = false;
    SwapRemove(impl->colliders, c, c.listIndex, [](Collider2D& k, std::size_t i) { k.listIndex = i; });
}

void Physics2D::ReleaseHandle(Collider2D& c) {
    RemoveCollider(c);
    if (!c.handle)
        return;
    DropTouching(c.handle);
    std::uint32_t index = c.handle & kSlotMask;
    ColliderSlot& slot = impl->slots[index];
    slot.collider.Reset();
    slot.used = false;
    slot.generation = (slot.generation + 1) & kGenerationMask;
    if (!slot.generation)
        slot.generation = 1;
    impl->freeSlots.push_back(index);
    c.handle = 0;
    c.system = nullptr;
}

void Physics2D::TrackTrigger(Collider2D& c) {
    bool want = c.fixture && c.fixture->IsSensor();
    if (want == c.tracked)
        return;
    c.tracked = want;
    if (want) {
        Rearranged(c.body);
        c.triggerIndex = impl->triggers.size();
        impl->triggers.emplace_back(&c);
    } else {
        SwapRemove(impl->triggers, c, c.triggerIndex,
                   [](Collider2D& k, std::size_t i) { k.triggerIndex = i; });
    }
}

Collider2D* Physics2D::Lookup(std::uint32_t handle) const {
    std::uint32_t index = handle & kSlotMask;
    if (!handle || index >= impl->slots.size())
        return nullptr;
    const ColliderSlot& slot = impl->slots[index];
    if (!slot.used || slot.generation != handle >> kSlotBits)
        return nullptr;
    return slot.collider.Get();
}

void Physics2D::DropTouching(std::uint32_t handle) {
    std::erase_if(impl->touching, [&](const auto& p) { return p.first == handle || p.second == handle; });
}

Rigidbody2D* Physics2D::OwnerBodyOf(const Collider2D& c) const {
    for (const Transform* t = c.GetTransform(); t; t = t->Parent()) {
        auto* rb = t->GetSceneObject()->GetComponent<Rigidbody2D>();
        if (rb && rb->body && rb->system == this)
            return rb;
    }
    return nullptr;
}

bool Physics2D::ChainChanged(const Collider2D& c) const {
    const Transform* t = c.GetTransform();
    for (const Transform* expected : c.chain) {
        if (t != expected)
            return true;
        t = t->Parent();
    }
    return c.chainToRoot && t != nullptr;
}

void Physics2D::Detach(Collider2D& c) {
    if (c.fixture) {
        b2Body* b = c.fixture->GetBody();
        b->DestroyFixture(c.fixture);
        c.fixture = nullptr;
        TrackTrigger(c);
        if (Rigidbody2D* rb = c.attached.Get(); rb && rb->body == b)
            ApplyMass(*rb);
    }
    if (c.ownBody)
        impl->world.DestroyBody(c.ownBody);
    c.ownBody = nullptr;
    c.body = nullptr;
    c.attached.Reset();
    c.builtValid = false;
    c.chain.clear();
    DropTouching(c.handle);
}

void Physics2D::Attach(Collider2D& c) {
    Detach(c);
    Rigidbody2D* rb = OwnerBodyOf(c);
    const Transform* stop = rb ? rb->GetTransform() : nullptr;
    for (const Transform* t = c.GetTransform(); t; t = t->Parent()) {
        c.chain.push_back(t);
        if (t == stop)
            break;
    }
    c.chainToRoot = rb == nullptr;
    const Affine2D& world = c.GetTransform()->LocalToWorld();
    if (rb) {
        c.attached = rb;
        c.body = rb->carrier ? rb->carrier->body : rb->body;
    } else {
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = {world.tx, world.ty};
        def.angle = AngleOf(world);
        c.ownBody = c.body = impl->world.CreateBody(&def);
        c.synced = world;
    }
    if (BuildFixture(c, InverseFrame(FrameOf(c)) * world) && rb)
        ApplyMass(*rb);
}

void Physics2D::RebuildShape(Collider2D& c) {
    if (!c.registered || !c.body)
        return;
    const Affine2D& world = c.GetTransform()->LocalToWorld();
    Rigidbody2D* rb = c.attached.Get();
    if (BuildFixture(c, InverseFrame(FrameOf(c)) * world) && rb)
        ApplyMass(*rb);
}

b2Shape* Physics2D::MakeShape(const Collider2D& c, const Affine2D& toBody, b2PolygonShape& polygon,
                              b2CircleShape& circle) const {
    Collider2D::Shape s = c.Describe();
    if (s.kind == Collider2D::Shape::Box) {
        Vec2 ex = toBody.ApplyVector({s.size.x, 0});
        Vec2 ey = toBody.ApplyVector({0, s.size.y});
        float area = std::abs(ex.x * ey.y - ex.y * ey.x);
        if (ex.Length() < kMinEdge || ey.Length() < kMinEdge || area < kMinEdge * kMinEdge)
            return nullptr;
        Vec2 h = s.size * 0.5f;
        b2Vec2 corners[4] = {
            ToB2(toBody.Apply(s.offset + Vec2{-h.x, -h.y})), ToB2(toBody.Apply(s.offset + Vec2{h.x, -h.y})),
            ToB2(toBody.Apply(s.offset + Vec2{h.x, h.y})), ToB2(toBody.Apply(s.offset + Vec2{-h.x, h.y}))};
        polygon.Set(corners, 4);
        return &polygon;
    }
    float radius = std::abs(s.radius) * ColumnScale(toBody);
    if (radius < kMinRadius)
        return nullptr;
    circle.m_p = ToB2(toBody.Apply(s.offset));
    circle.m_radius = radius;
    return &circle;
}

void Physics2D::CreateFixture(Collider2D& c, const b2Shape& shape) {
    b2FixtureDef def;
    def.shape = &shape;
    def.density = 1;  // only for the centre and inertia; the mass is the body's authored one
    def.friction = 0.4f;
    def.isSensor = c.isTrigger;
    def.userData.pointer = c.handle;
    c.fixture = c.body->CreateFixture(&def);
}

bool Physics2D::BuildFixture(Collider2D& c, const Affine2D& toBody) {
    c.built = toBody;
    c.builtValid = true;
    b2PolygonShape polygon;
    b2CircleShape circle;
    b2Shape* shape = MakeShape(c, toBody, polygon, circle);
    Rearranged(c.body);
    CarrierBody* batch = impl->batching ? CarrierOf(c.body) : nullptr;
    if (batch)
        batch->refresh = true;

    if (c.fixture && !batch)
        Disturb(c.body);
    if (!shape) {
        if (!c.fixture)
            return false;
        c.body->DestroyFixture(c.fixture);
        c.fixture = nullptr;
        TrackTrigger(c);
        DropTouching(c.handle);
        return true;
    }
    if (c.fixture) {
        // Same kind of shape: changed in place, so contacts in progress carry on and are not
        // entered again.
        if (shape == &polygon)
            *static_cast<b2PolygonShape*>(c.fixture->GetShape()) = polygon;
        else
            *static_cast<b2CircleShape*>(c.fixture->GetShape()) = circle;
        if (batch)
            return true;
        // Placing the body refreshes the fixtures' broad-phase boxes.
        c.body->SetTransform(c.body->GetPosition(), c.body->GetAngle());
        Disturb(c.body);
        return true;
    }
    CreateFixture(c, *shape);
    TrackTrigger(c);
    if (!batch)
        Disturb(c.body);
    return true;
}

void Physics2D::MoveFixture(Collider2D& c, b2Body* to, const Affine2D& toBody) {
    if (c.fixture) {
        b2Body* from = c.fixture->GetBody();
        // Trigger pairs stay in `touching`; a solid touch is remembered until its new contact begins.
        for (b2ContactEdge* e = from->GetContactList(); e; e = e->next) {
            b2Fixture* fa = e->contact->GetFixtureA();
            b2Fixture* fb = e->contact->GetFixtureB();
            if ((fa == c.fixture || fb == c.fixture) && e->contact->IsTouching() && !fa->IsSensor() &&
                !fb->IsSensor() && HandleOf(fa) && HandleOf(fb))
                impl->carried.push_back(PairOf(HandleOf(fa), HandleOf(fb)));
        }
        from->DestroyFixture(c.fixture);
        c.fixture = nullptr;
    }
    c.body = to;
    c.built = toBody;
    c.builtValid = true;
    Rearranged(to);
    b2PolygonShape polygon;
    b2CircleShape circle;
    if (b2Shape* shape = MakeShape(c, toBody, polygon, circle))
        CreateFixture(c, *shape);
    TrackTrigger(c);
    if (!c.fixture)
        DropTouching(c.handle);
    // Awake, so that the contacts of the shape (which has not moved) are found again next step.
    to->SetAwake(true);
}

void Physics2D::Disturb(b2Body* body) {
    for (b2ContactEdge* e = body->GetContactList(); e; e = e->next)
        if (e->other->GetType() == b2_dynamicBody)
            e->other->SetAwake(true);
    if (body->GetType() == b2_dynamicBody) {
        // An awake body finds what it now overlaps by itself.
        body->SetAwake(true);
        return;
    }
    // Kinematic and static bodies are left asleep: a kinematic one kept awake costs an island
    // of its own every step. What they now overlap is woken instead, when anything sleeps.
    if (!impl->anySleeping)
        return;
    struct Waker : b2QueryCallback {
        b2Body* self = nullptr;
        bool ReportFixture(b2Fixture* f) override {
            b2Body* b = f->GetBody();
            if (b != self && b->GetType() == b2_dynamicBody && !b->IsAwake())
                b->SetAwake(true);
            return true;
        }
    } waker;
    waker.self = body;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        impl->world.QueryAABB(&waker, f->GetAABB(0));
}

// ---- the step -----------------------------------------------------------------------------

void Physics2D::FixedStep(float dt) {
    MatchBodiesToObjects(dt);
    MatchCollidersToObjects();
    RecheckTouching();
    TakeOutBareBodies(dt);
    impl->world.Step(dt, kVelocityIterations, kPositionIterations);
    impl->carried.clear();
    PutBackBareBodies();
    MoveObjectsOfBodies();
    FindStillTriggerOverlaps();
    Deliver();
}

// ---- carriers ---------------------------------------------------------------------------

const Affine2D& Physics2D::FrameOf(const Collider2D& c) const {
    if (Rigidbody2D* rb = c.attached.Get())
        return rb->carrier ? rb->carrier->synced : rb->synced;
    return c.synced;
}

Vec2 Physics2D::CarriedPosition(const Rigidbody2D& rb) const {
    return FromB2(b2Mul(rb.carrier->body->GetTransform(), ToB2(rb.carriedOrigin)));
}

float Physics2D::CarriedAngle(const Rigidbody2D& rb) const {
    return rb.carrier->body->GetAngle() + rb.carriedAngle;
}

bool Physics2D::CarrierIsAwake(const Rigidbody2D& rb) const {
    return rb.carrier->body->IsAwake();
}

void Physics2D::MatchCarriers(float dt) {
    auto& carriers = impl->carriers;
    std::erase_if(carriers, [&](const std::unique_ptr<CarrierBody>& k) {
        if (!k->members.empty())
            return false;
        impl->world.DestroyBody(k->body);
        return true;
    });
    for (auto& k : carriers) {
        k->reshaped = false;
        Transform* parent = k->parent.Get();
        for (std::size_t i = k->members.size(); i-- > 0;) {
            Rigidbody2D* rb = k->members[i];
            const Transform* t = rb->GetTransform();
            if (!parent || t->Parent() != parent || t->LocalPosition() != rb->seenPosition ||
                t->LocalEulerAngles() != rb->seenEuler || t->LocalScale() != rb->seenScale)
                Uncarry(*rb);  // moved under its parent or left it: a body of its own again
        }
        if (!k->members.empty()) {
            const Affine2D& m = parent->LocalToWorld();
            if (!SameMatrix(m, k->synced))
                SteerCarrier(*k, m, dt);
        }
    }
}

void Physics2D::SteerCarrier(CarrierBody& k, const Affine2D& to, float dt) {
    if (!k.reshaped)
        k.reshaped = !NearMatrix(InverseFrame(to) * to, InverseFrame(k.synced) * k.synced);
    k.synced = to;
    b2Body* b = k.body;
    b2Vec2 p{to.tx, to.ty};
    float angle = AngleOf(to);
    b2Vec2 dp = p - b->GetPosition();
    float da = angle - b->GetAngle();
    if (std::abs(da) > b2_pi)
        da = std::remainder(da, 2 * b2_pi);
    // The members move as each would on a body of its own: by velocity, unless one would jump.
    bool small = std::abs(da) < 0.5f;
    float bound = dp.Length() + 2 * std::abs(std::sin(0.5f * da)) * k.reach;
    if (small && bound * bound >= 0.25f) {
        b2Transform from = b->GetTransform();
        b2Transform dest(p, b2Rot(b->GetAngle() + da));
        for (const Rigidbody2D* rb : k.members) {
            b2Vec2 r = ToB2(rb->carriedOrigin);
            if ((b2Mul(dest, r) - b2Mul(from, r)).LengthSquared() >= 0.25f) {
                small = false;
                break;
            }
        }
    }
    if (small) {
        b->SetLinearVelocity((1 / dt) * dp);
        b->SetAngularVelocity(da / dt);
        b->SetAwake(true);
        k.following = true;
        return;
    }
    b->SetTransform(p, angle);
    Disturb(b);
}

void Physics2D::Carry(Rigidbody2D& rb, Transform& parent, float dt) {
    CarrierBody* k = nullptr;
    for (auto& each : impl->carriers)
        if (each->parent.Get() == &parent && !each->members.empty())  // an empty one is not matched
            k = each.get();
    const Affine2D& to = parent.LocalToWorld();
    bool created = !k;
    if (created) {
        // Placed so that the body's shapes stay where they are until the step moves them.
        const Affine2D& w = rb.GetTransform()->LocalToWorld();
        b2Transform objectFrame({w.tx, w.ty}, b2Rot(AngleOf(w)));
        b2Transform parentFrame({to.tx, to.ty}, b2Rot(AngleOf(to)));
        auto owned = std::make_unique<CarrierBody>();
        b2BodyDef def;
        def.type = b2_kinematicBody;
        def.position = b2Mul(rb.body->GetTransform(), b2MulT(objectFrame, parentFrame)).p;
        def.angle = rb.body->GetAngle() + AngleOf(to) - AngleOf(w);
        def.userData.pointer = reinterpret_cast<uintptr_t>(owned.get());
        owned->body = impl->world.CreateBody(&def);
        owned->parent = &parent;
        owned->synced = to;
        k = owned.get();
        impl->carriers.push_back(std::move(owned));
    }
    rb.carriedOrigin = FromB2(b2MulT(k->body->GetTransform(), rb.body->GetPosition()));
    rb.carriedAngle = rb.body->GetAngle() - k->body->GetAngle();
    k->reach = std::max(k->reach, rb.carriedOrigin.Length());
    k->members.push_back(&rb);
    rb.carrier = k;
    rb.following = false;
    Affine2D toCarrier = InverseFrame(k->synced);
    for (auto& ref : impl->colliders)
        if (Collider2D* c = ref.Get(); c && c->attached.Get() == &rb && c->body == rb.body)
            MoveFixture(*c, k->body, toCarrier * c->GetTransform()->LocalToWorld());
    rb.body->SetEnabled(false);
    if (created)
        SteerCarrier(*k, to, dt);
}

void Physics2D::Uncarry(Rigidbody2D& rb) {
    CarrierBody* k = rb.carrier;
    b2Body* from = k->body;
    // Back on its own body where the carrier has it, matched with the placement it rode at.
    b2Vec2 p = b2Mul(from->GetTransform(), ToB2(rb.carriedOrigin));
    float angle = from->GetAngle() + rb.carriedAngle;
    rb.synced = k->synced * Affine2D::Make(rb.seenPosition.XY(), rb.seenEuler.z, rb.seenScale.XY());
    rb.carrier = nullptr;
    rb.seenValid = false;
    auto& members = k->members;
    members.erase(std::find(members.begin(), members.end(), &rb));
    if (members.empty())
        k->reach = 0;
    rb.body->SetEnabled(true);
    rb.body->SetTransform(p, angle);
    rb.body->SetAwake(true);
    Affine2D toBody = InverseFrame(rb.synced) * Frame(k->synced);
    for (auto& ref : impl->colliders)
        if (Collider2D* c = ref.Get(); c && c->attached.Get() == &rb && c->body == from)
            MoveFixture(*c, rb.body, toBody * c->built);
}

// ---- the step, continued -----------------------------------------------------------------

void Physics2D::MatchBodiesToObjects(float dt) {
    MatchCarriers(dt);
    for (auto& ref : impl->bodies) {
        Rigidbody2D* rb = ref.Get();
        if (!rb || rb->carrier || !rb->body->IsEnabled())
            continue;
        b2Body* b = rb->body;
        bool still = b->GetType() == b2_kinematicBody && b->GetLinearVelocity().LengthSquared() == 0 &&
                     b->GetAngularVelocity() == 0;
        if (still) {
            // Still under its parent since the last step: it rides on the parent's carrier.
            Transform* t = rb->GetTransform();
            Transform* parent = t->Parent();
            if (parent && rb->seenValid && rb->seenParent == parent &&
                rb->seenPosition == t->LocalPosition() && rb->seenEuler == t->LocalEulerAngles() &&
                rb->seenScale == t->LocalScale()) {
                Carry(*rb, *parent, dt);
                continue;
            }
            rb->seenParent = parent;
            rb->seenPosition = t->LocalPosition();
            rb->seenEuler = t->LocalEulerAngles();
            rb->seenScale = t->LocalScale();
            rb->seenValid = parent != nullptr;
        } else {
            rb->seenValid = false;
        }
        const Affine2D& m = rb->GetTransform()->LocalToWorld();
        if (SameMatrix(m, rb->synced))
            continue;
        // Moved by its parent, a tween or code: the body goes where the object is.
        rb->synced = m;
        b2Vec2 to{m.tx, m.ty};
        float angle = AngleOf(m);
        if (still) {
            b2Vec2 dp = to - b->GetPosition();
            float da = angle - b->GetAngle();  // the body's angle is not wrapped
            if (std::abs(da) > b2_pi)
                da = std::remainder(da, 2 * b2_pi);
            if (dp.LengthSquared() < 0.25f && std::abs(da) < 0.5f) {
                b->SetLinearVelocity((1 / dt) * dp);
                b->SetAngularVelocity(da / dt);
                b->SetAwake(true);
                rb->following = true;
                continue;
            }
        }
        b->SetTransform(to, angle);
        Disturb(b);
    }
}

// A dynamic body without shapes touches nothing, yet Box2D solves each as an island of its own,
// with its profiling timers (released knives and apples fall like this by the dozen). Such a
// body sits this step out and is moved here by Box2D's own integration, to the same bits. One
// that would count as still is left to Box2D, which keeps the time it has been still.
void Physics2D::TakeOutBareBodies(float dt) {
    impl->bare.clear();
    const b2Vec2 gravity = impl->world.GetGravity();
    for (auto& ref : impl->bodies) {
        Rigidbody2D* rb = ref.Get();
        if (!rb || rb->carrier)
            continue;
        b2Body* b = rb->body;
        if (b->GetFixtureList() || b->GetType() != b2_dynamicBody || !b->IsEnabled() || !b->IsAwake())
            continue;
        Impl::BareStep s{rb, b->GetWorldCenter(), b->GetAngle(), b->GetLinearVelocity(),
                         b->GetAngularVelocity()};
        float mass = b->GetMass();
        s.v += dt * (1.0f / mass) * (b->GetGravityScale() * mass * gravity + ToB2(rb->pendingForce));
        b2Vec2 translation = dt * s.v;
        if (b2Dot(translation, translation) > b2_maxTranslationSquared)
            s.v *= b2_maxTranslation / translation.Length();
        float rotation = dt * s.w;
        if (rotation * rotation > b2_maxRotationSquared)
            s.w *= b2_maxRotation / std::abs(rotation);
        s.c += dt * s.v;
        s.a += dt * s.w;
        if (b->IsSleepingAllowed() && s.w * s.w <= b2_angularSleepTolerance * b2_angularSleepTolerance &&
            b2Dot(s.v, s.v) <= b2_linearSleepTolerance * b2_linearSleepTolerance)
            continue;
        b->SetEnabled(false);
        impl->bare.push_back(s);
    }
}

void Physics2D::PutBackBareBodies() {
    for (const Impl::BareStep& s : impl->bare) {
        b2Body* b = s.rb->body;
        b->SetEnabled(true);
        b->SetTransform(s.c - b2Mul(b2Rot(s.a), b->GetLocalCenter()), s.a);
        b->SetLinearVelocity(s.v);
        b->SetAngularVelocity(s.w);
        b->SetAwake(true);  // as Box2D leaves a moving body: its still time starts again
    }
    impl->bare.clear();
}

void Physics2D::MatchCollidersToObjects() {
    auto& dirty = impl->massDirty;
    dirty.clear();
    impl->batching = true;
    for (std::size_t i = 0; i < impl->colliders.size(); ++i) {
        Collider2D* c = impl->colliders[i].Get();
        if (!c || !c->body)
            continue;
        Rigidbody2D* rb = c->attached.Get();
        // A shape on a carried body's own object keeps its place on the carrier while the body
        // keeps still under its parent (the carriers check that).
        if (rb && rb->carrier && c->chain.size() == 1 && c->builtValid && !rb->carrier->reshaped)
            continue;
        if (ChainChanged(*c)) {
            // Moved under another body (or out of one).
            Attach(*c);
            continue;
        }
        const Affine2D& world = c->GetTransform()->LocalToWorld();
        if (c->ownBody && !SameMatrix(world, c->synced)) {
            c->synced = world;
            c->ownBody->SetTransform({world.tx, world.ty}, AngleOf(world));
            Disturb(c->ownBody);
        }
        // Against where the body is being put this step (a following body is still on its way).
        Affine2D toBody = InverseFrame(FrameOf(*c)) * world;
        if (!c->builtValid || !NearMatrix(toBody, c->built)) {
            // Scaled, or a child collider moved relative to its body.
            if (BuildFixture(*c, toBody) && rb)
                dirty.push_back(rb);
        }
    }
    impl->batching = false;
    for (auto& k : impl->carriers) {
        if (!k->refresh)
            continue;
        k->refresh = false;
        Disturb(k->body);  // what the old boxes touched
        k->body->SetTransform(k->body->GetPosition(), k->body->GetAngle());
        Disturb(k->body);
    }
    if (dirty.empty())
        return;
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    for (Rigidbody2D* rb : dirty)
        ApplyMass(*rb);
}

void Physics2D::RecheckTouching() {
    // A trigger pair stays entered while it overlaps, whatever Box2D does with its contact
    // (a body type change destroys contacts; it must not enter again).
    std::erase_if(impl->touching, [&](const auto& pair) {
        Collider2D* a = Lookup(pair.first);
        Collider2D* b = Lookup(pair.second);
        if (!a || !b || !a->fixture || !b->fixture)
            return true;
        if (!a->fixture->IsSensor() && !b->fixture->IsSensor())
            return true;
        b2Body* ba = a->fixture->GetBody();
        b2Body* bb = b->fixture->GetBody();
        if (!ba->IsEnabled() || !bb->IsEnabled())
            return true;
        return !b2TestOverlap(a->fixture->GetShape(), 0, b->fixture->GetShape(), 0, ba->GetTransform(),
                              bb->GetTransform());
    });
}

void Physics2D::MoveObjectsOfBodies() {
    impl->anySleeping = false;
    for (auto& k : impl->carriers) {
        if (k->following) {
            k->following = false;
            k->body->SetLinearVelocity({0, 0});
            k->body->SetAngularVelocity(0);
        }
    }
    for (auto& ref : impl->bodies) {
        Rigidbody2D* rb = ref.Get();
        if (!rb)
            continue;
        rb->pendingForce = {0, 0};
        b2Body* b = rb->body;
        if (!b->IsEnabled())
            continue;
        if (rb->following) {
            rb->following = false;
            b->SetLinearVelocity({0, 0});
            b->SetAngularVelocity(0);
            continue;
        }
        if (!b->IsAwake()) {
            impl->anySleeping |= b->GetType() == b2_dynamicBody;
            continue;
        }
        if (b->GetType() == b2_staticBody)
            continue;
        if (b->GetType() == b2_kinematicBody && b->GetLinearVelocity().LengthSquared() == 0 &&
            b->GetAngularVelocity() == 0)
            continue;
        Transform* t = rb->GetTransform();
        b2Vec2 p = b->GetPosition();
        t->SetPosition({p.x, p.y, t->Position().z});
        Vec3 euler = t->LocalEulerAngles();
        float parentRotation = t->Parent() ? t->Parent()->Rotation() : 0.0f;
        euler.z = WrapAngle(b->GetAngle() * kRadToDeg - parentRotation);
        t->SetLocalEulerAngles(euler);
        rb->synced = t->LocalToWorld();
    }
}

void Physics2D::FindStillTriggerOverlaps() {
    // Box2D pairs nothing without a dynamic body; triggers on kinematic and static bodies are
    // matched here against kinematic and static shapes (never static with static).
    struct Finder : b2QueryCallback {
        Impl* impl = nullptr;
        const Physics2D* physics = nullptr;
        b2Fixture* self = nullptr;
        b2AABB selfBox;
        bool ReportFixture(b2Fixture* f) override {
            b2Body* own = self->GetBody();
            b2Body* other = f->GetBody();
            if (f == self || other->GetType() == b2_dynamicBody || !other->IsEnabled())
                return true;
            // Shapes of one body never touch; a carrier holds the shapes of many bodies.
            if (other == own && (!CarrierOf(own) || !CarrierOf(own)->rearranged))
                return true;
            if (own->GetType() == b2_staticBody && other->GetType() == b2_staticBody)
                return true;
            std::uint32_t a = HandleOf(self);
            std::uint32_t b = HandleOf(f);
            if (!a || !b)
                return true;
            if (other == own) {
                Collider2D* ca = physics->Lookup(a);
                Collider2D* cb = physics->Lookup(b);
                if (!ca || !cb || ca->attached.Get() == cb->attached.Get())
                    return true;
            }
            std::pair<std::uint32_t, std::uint32_t> key{std::min(a, b), std::max(a, b)};
            if (std::find(impl->touching.begin(), impl->touching.end(), key) != impl->touching.end())
                return true;
            // The broad phase reports fattened boxes: the exact box rejects most cheaply.
            b2AABB box;
            f->GetShape()->ComputeAABB(&box, other->GetTransform(), 0);
            if (!b2TestOverlap(box, selfBox))
                return true;
            if (!b2TestOverlap(self->GetShape(), 0, f->GetShape(), 0, own->GetTransform(),
                               other->GetTransform()))
                return true;
            if (impl->AddTouching(a, b)) {
                PendingContact p;
                p.a = a;
                p.b = b;
                p.trigger = true;
                impl->pending.push_back(p);
            }
            return true;
        }
    } finder;
    finder.impl = impl.get();
    finder.physics = this;
    for (auto& ref : impl->triggers) {
        Collider2D* c = ref.Get();
        if (!c || !c->fixture)
            continue;
        b2Body* b = c->fixture->GetBody();
        if (b->GetType() == b2_dynamicBody || !b->IsEnabled())
            continue;
        c->fixture->GetShape()->ComputeAABB(&finder.selfBox, b->GetTransform(), 0);
        finder.self = c->fixture;
        impl->world.QueryAABB(&finder, finder.selfBox);
    }
    for (auto& k : impl->carriers)
        k->rearranged = false;
}

void Physics2D::Deliver() {
    if (impl->pending.empty())
        return;
    std::vector<PendingContact> batch;
    batch.swap(impl->pending);
    std::vector<Ref<Component>> receivers;
    for (const PendingContact& p : batch) {
        for (int side = 0; side < 2; ++side) {
            std::uint32_t selfHandle = side == 0 ? p.a : p.b;
            std::uint32_t otherHandle = side == 0 ? p.b : p.a;
            Collider2D* self = Lookup(selfHandle);
            Collider2D* other = Lookup(otherHandle);
            if (!self || !other)
                break;

            // Every component of the collider's object, and of its body's object when that is
            // an ancestor, in component order.
            receivers.clear();
            SceneObject* objects[2] = {self->GetSceneObject(), nullptr};
            if (Rigidbody2D* rb = self->attached.Get(); rb && rb->GetSceneObject() != objects[0])
                objects[1] = rb->GetSceneObject();
            for (SceneObject* o : objects)
                if (o)
                    for (const auto& comp : o->Components())
                        receivers.emplace_back(comp.get());

            Collision2D collision;
            if (!p.trigger) {
                collision.collider = other;
                collision.rigidbody = other->attached;
                collision.sceneObject = other->GetSceneObject();
                collision.ownCollider = self;
                collision.ownRigidbody = self->attached;
                collision.contactCount = p.pointCount;
                // Box2D's normal points from A to B; each side gets the one pointing at itself.
                b2Vec2 normal = side == 0 ? -p.normal : p.normal;
                for (int i = 0; i < p.pointCount; ++i)
                    collision.contacts[i] = {FromB2(p.points[i]), FromB2(normal), p.separations[i]};
                b2Vec2 relative = side == 0 ? p.velocityB - p.velocityA : p.velocityA - p.velocityB;
                collision.relativeVelocity = FromB2(relative);
            }

            for (const auto& ref : receivers) {
                // An earlier handler may have destroyed either side or this receiver.
                self = Lookup(selfHandle);
                other = Lookup(otherHandle);
                if (!self || !other)
                    break;
                Component* comp = ref.Get();
                if (!comp || !comp->IsActiveAndEnabled() || comp->IsDestroying() ||
                    comp->GetSceneObject()->IsDestroying())
                    continue;
                if (p.trigger)
                    comp->OnTriggerEnter2D(*other);
                else
                    comp->OnCollisionEnter2D(collision);
            }
        }
    }
}

}  // namespace engine
