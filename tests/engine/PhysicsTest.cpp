#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/physics/Collider2D.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"

using namespace engine;

namespace {

constexpr float kDt = 1 / 60.0f;
constexpr float kG = 9.81f;

// Records the contact messages its object receives and runs optional reactions.
class ContactLog : public Component {
public:
    std::vector<Collision2D> collisions;
    std::vector<Ref<Collider2D>> triggers;
    std::function<void(const Collision2D&)> onCollision;
    std::function<void(Collider2D&)> onTrigger;

    void OnCollisionEnter2D(const Collision2D& c) override {
        collisions.push_back(c);
        if (onCollision)
            onCollision(c);
    }
    void OnTriggerEnter2D(Collider2D& other) override {
        triggers.emplace_back(&other);
        if (onTrigger)
            onTrigger(other);
    }
};

// Names every receiver called, so a test can tell that a destroyed one never was.
std::vector<std::string> calls;
class NamedReceiver : public Component {
public:
    std::string name;
    std::function<void()> react;
    void OnCollisionEnter2D(const Collision2D&) override {
        calls.push_back(name);
        if (react)
            react();
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }

    void Steps(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.Step(kDt);
    }

    SceneObject* Object(const std::string& name, Vec2 position, Transform* parent = nullptr) {
        SceneObject* o = scene.CreateObject(name);
        if (parent)
            o->GetTransform()->SetParent(parent, false);
        o->GetTransform()->SetLocalPosition(position);
        return o;
    }
    Rigidbody2D* Body(SceneObject* o, BodyType2D type = BodyType2D::Dynamic, float gravityScale = 1) {
        auto* rb = o->AddComponent<Rigidbody2D>();
        rb->SetBodyType(type);
        rb->SetGravityScale(gravityScale);
        return rb;
    }
    CircleCollider2D* Circle(SceneObject* o, float radius, bool trigger = false) {
        auto* c = o->AddComponent<CircleCollider2D>();
        c->SetRadius(radius);
        c->SetTrigger(trigger);
        return c;
    }
    BoxCollider2D* Box(SceneObject* o, Vec2 size, bool trigger = false) {
        auto* c = o->AddComponent<BoxCollider2D>();
        c->SetSize(size);
        c->SetTrigger(trigger);
        return c;
    }
    // A falling ball of radius 0.1 with a contact log.
    SceneObject* Ball(Vec2 position, float radius = 0.1f) {
        SceneObject* o = Object("Ball", position);
        Body(o);
        Circle(o, radius);
        o->AddComponent<ContactLog>();
        return o;
    }
    SceneObject* Ground(Vec2 position, Vec2 size) {
        SceneObject* o = Object("Ground", position);
        Box(o, size);
        o->AddComponent<ContactLog>();
        return o;
    }

    Engine engine;
    Physics2D* physics = engine.AddSystem<Physics2D>();
    Scene& scene = engine.CreateScene("Physics");
};

class GravityScaleTest : public PhysicsTest, public ::testing::WithParamInterface<float> {};

TEST_P(GravityScaleTest, DroppedBodyFallsByGravityTimesScale) {
    float scale = GetParam();
    SceneObject* ball = Ball({0, 10});
    auto* rb = ball->GetComponent<Rigidbody2D>();
    rb->SetGravityScale(scale);
    const int n = 30;
    Steps(n);
    float t = n * kDt;
    EXPECT_NEAR(rb->Velocity().y, -kG * scale * t, 1e-3f);
    // Semi-implicit Euler: each step moves by the velocity at its end.
    float fallen = kG * scale * kDt * kDt * n * (n + 1) / 2;
    EXPECT_NEAR(ball->GetTransform()->Position().y, 10 - fallen, 1e-3f);
    EXPECT_NEAR(ball->GetTransform()->Position().x, 0, 1e-6f);
}
INSTANTIATE_TEST_SUITE_P(Scales, GravityScaleTest, ::testing::Values(1.0f, 0.5f, 2.5f, 0.0f));

TEST_F(PhysicsTest, DynamicBodyDrivesWorldPlacementUnderTurnedParent) {
    SceneObject* holder = Object("Holder", {3, 1});
    holder->GetTransform()->SetLocalEulerAngles({0, 0, 30});
    holder->GetTransform()->SetLocalScale({2, 2, 1});
    SceneObject* ball = Ball({1, 0}, 0.1f);
    ball->GetTransform()->SetParent(holder->GetTransform(), false);
    ball->GetTransform()->SetLocalPosition({1, 0, 0});
    Vec3 start = ball->GetTransform()->Position();
    auto* rb = ball->GetComponent<Rigidbody2D>();
    rb->SetAngularVelocity(90);
    Steps(60);
    // Straight down in world space, whatever the parent's turn; the spin shows in world space.
    Vec3 now = ball->GetTransform()->Position();
    EXPECT_NEAR(now.x, start.x, 1e-4f);
    EXPECT_LT(now.y, start.y - 4);
    EXPECT_NEAR(now.x, rb->Position().x, 1e-4f);
    EXPECT_NEAR(now.y, rb->Position().y, 1e-4f);
    EXPECT_NEAR(ball->GetTransform()->Rotation(), 30 + 90, 0.05f);
    EXPECT_NEAR(rb->AngularVelocity(), 90, 1e-3f);
}

struct PushCase {
    const char* name;
    float mass;
    ForceMode2D mode;
    Vec2 push;
    Vec2 expected;  // velocity after one step
};

void PrintTo(const PushCase& c, std::ostream* os) {
    *os << c.name;
}

class PushTest : public PhysicsTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(PushTest, VelocityChangesByPushOverAuthoredMass) {
    const PushCase& c = GetParam();
    SceneObject* o = Object("Box", {0, 0});
    auto* rb = Body(o, BodyType2D::Dynamic, 0);
    Box(o, {1, 3});  // area 3: the authored mass must win over the shape's
    rb->SetMass(c.mass);
    rb->AddForce(c.push, c.mode);
    Steps(1);
    EXPECT_NEAR(rb->Velocity().x, c.expected.x, 1e-4f) << c.name;
    EXPECT_NEAR(rb->Velocity().y, c.expected.y, 1e-4f) << c.name;
    Steps(1);  // a force acts for one step only
    EXPECT_NEAR(rb->Velocity().y, c.expected.y, 1e-4f) << c.name;
}
INSTANTIATE_TEST_SUITE_P(Cases, PushTest,
                         ::testing::Values(PushCase{"impulse", 2, ForceMode2D::Impulse, {0, 10}, {0, 5}},
                                           PushCase{
                                               "light impulse", 0.5f, ForceMode2D::Impulse, {3, 0}, {6, 0}},
                                           PushCase{"force", 2, ForceMode2D::Force, {0, 120}, {0, 1}}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == ' ')
                                     ch = '_';
                             return n;
                         });

TEST_F(PhysicsTest, TriggerReportsEnterOnceAndLetsTheBodyThrough) {
    SceneObject* gate = Object("Gate", {0, 0});
    Box(gate, {4, 0.5f}, true);
    auto* gateLog = gate->AddComponent<ContactLog>();
    SceneObject* ball = Ball({0, 1});
    auto* rb = ball->GetComponent<Rigidbody2D>();
    const int n = 45;
    Steps(n);
    EXPECT_LT(ball->GetTransform()->Position().y, -1.0f);
    EXPECT_NEAR(rb->Velocity().y, -kG * n * kDt, 1e-3f);  // no response slowed it
    auto* ballLog = ball->GetComponent<ContactLog>();
    ASSERT_EQ(ballLog->triggers.size(), 1u);
    EXPECT_EQ(ballLog->triggers[0].Get(), gate->GetComponent<BoxCollider2D>());
    ASSERT_EQ(gateLog->triggers.size(), 1u);
    EXPECT_EQ(gateLog->triggers[0].Get(), ball->GetComponent<CircleCollider2D>());
    EXPECT_TRUE(ballLog->collisions.empty());
    EXPECT_TRUE(gateLog->collisions.empty());
}

TEST_F(PhysicsTest, KinematicChildOfTurningParentFollowsAndCollides) {
    SceneObject* wheel = Object("Wheel", {0, 2});
    Circle(wheel, 0.5f);
    SceneObject* spoke = Object("Spoke", {0, -1.5f}, wheel->GetTransform());
    auto* spokeBody = Body(spoke, BodyType2D::Kinematic);
    Box(spoke, {0.2f, 1});
    auto* spokeLog = spoke->AddComponent<ContactLog>();

    for (int i = 0; i < 30; ++i) {
        wheel->GetTransform()->SetLocalEulerAngles({0, 0, 3.0f * (i + 1)});
        Steps(1);
    }
    // A quarter turn counter-clockwise carries the spoke from below the centre to its right.
    EXPECT_NEAR(spokeBody->Position().x, 1.5f, 1e-4f);
    EXPECT_NEAR(spokeBody->Position().y, 2, 1e-4f);
    EXPECT_NEAR(spokeBody->Rotation(), 90, 1e-3f);

    SceneObject* ball = Ball({1.6f, 3}, 0.2f);
    Steps(60);
    // It rests on the spoke (half its width, 0.1, above y = 2) instead of falling through.
    EXPECT_NEAR(ball->GetTransform()->Position().y, 2.3f, 0.03f);
    auto* ballLog = ball->GetComponent<ContactLog>();
    ASSERT_EQ(ballLog->collisions.size(), 1u);
    ASSERT_EQ(spokeLog->collisions.size(), 1u);
    const Collision2D& seen = ballLog->collisions[0];
    EXPECT_EQ(seen.collider.Get(), spoke->GetComponent<BoxCollider2D>());
    EXPECT_EQ(seen.rigidbody.Get(), spokeBody);
    EXPECT_EQ(seen.sceneObject.Get(), spoke);
    EXPECT_EQ(seen.ownCollider.Get(), ball->GetComponent<CircleCollider2D>());
    ASSERT_GE(seen.contactCount, 1);
    EXPECT_NEAR(seen.contacts[0].point.y, 2.1f, 0.05f);
    EXPECT_NEAR(seen.contacts[0].normal.y, 1, 1e-3f);  // from the spoke towards the ball
    EXPECT_GT(seen.relativeVelocity.y, 3);             // the spoke comes up at the falling ball
    const Collision2D& felt = spokeLog->collisions[0];
    EXPECT_EQ(felt.sceneObject.Get(), ball);
    EXPECT_EQ(felt.rigidbody.Get(), ball->GetComponent<Rigidbody2D>());
    ASSERT_GE(felt.contactCount, 1);
    EXPECT_NEAR(felt.contacts[0].normal.y, -1, 1e-3f);
    EXPECT_LT(felt.relativeVelocity.y, -3);
}

// The game's throw: a fast knife sticks in a turning wheel, turns with it, and the next knife
// strikes the stuck one.
class StickyKnife : public Component {
public:
    bool stuck = false;
    Ref<SceneObject> struckKnife;
    void OnCollisionEnter2D(const Collision2D& c) override {
        if (stuck)
            return;
        if (c.sceneObject->CompareTag("Wheel")) {
            auto* rb = GetComponent<Rigidbody2D>();
            rb->SetBodyType(BodyType2D::Kinematic);
            rb->SetVelocity({0, 0});
            GetTransform()->SetParent(c.sceneObject->GetTransform());
            stuck = true;
        } else if (c.sceneObject->CompareTag("Knife")) {
            struckKnife = c.sceneObject;
            stuck = true;
        }
    }
};

TEST_F(PhysicsTest, ThrownKnifeSticksTurnsWithWheelAndIsStruckByTheNext) {
    SceneObject* wheel = Object("Wheel", {0, 2});
    wheel->SetTag("Wheel");
    Circle(wheel, 1);
    auto throwKnife = [&] {
        SceneObject* knife = Object("Knife", {0, -4});
        knife->SetTag("Knife");
        auto* rb = Body(knife, BodyType2D::Dynamic, 0);
        rb->SetBullet(true);
        rb->SetFreezeRotation(true);
        Box(knife, {0.2f, 1.6f});
        auto* k = knife->AddComponent<StickyKnife>();
        rb->AddForce({0, 50}, ForceMode2D::Impulse);  // 50 units/s
        return k;
    };
    float angle = 0;
    auto turn = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            angle += 6;
            wheel->GetTransform()->SetLocalEulerAngles({0, 0, angle});
            Steps(1);
        }
    };

    StickyKnife* first = throwKnife();
    turn(20);
    ASSERT_TRUE(first->stuck);
    EXPECT_EQ(first->GetTransform()->Parent(), wheel->GetTransform());
    // Stuck below the rim: its centre 0.8 under the wheel's bottom edge, at y = 2 - 1 - 0.8.
    Vec3 local = first->GetTransform()->LocalPosition();
    float stuckAngle = std::atan2(local.y, local.x) * kRadToDeg;
    EXPECT_NEAR(std::sqrt(local.x * local.x + local.y * local.y), 1.8f, 0.05f);

    // Half a turn later it points up, its body with it.
    turn(30);
    auto* rb = first->GetComponent<Rigidbody2D>();
    float worldAngle = (stuckAngle + angle) * kDegToRad;
    EXPECT_NEAR(rb->Position().x, 1.8f * std::cos(worldAngle), 0.06f);
    EXPECT_NEAR(rb->Position().y, 2 + 1.8f * std::sin(worldAngle), 0.06f);

    // Bring it back to the bottom and throw again: the second knife meets the first.
    angle = -90 - stuckAngle;
    wheel->GetTransform()->SetLocalEulerAngles({0, 0, angle});
    Steps(1);
    StickyKnife* second = throwKnife();
    for (int i = 0; i < 20 && !second->stuck; ++i)
        Steps(1);
    EXPECT_EQ(second->struckKnife.Get(), first->GetSceneObject());
    EXPECT_EQ(second->GetTransform()->Parent(), nullptr);
}

// A turning wheel with a knife stuck in it, as the game has them: the knife is a kinematic body
// on a child of the wheel's object, so it rides on the wheel's carrier.
class CarriedTest : public PhysicsTest {
public:
    using PhysicsTest::engine;
    using PhysicsTest::physics;

    void SetUp() override {
        PhysicsTest::SetUp();
        wheel = Object("Wheel", {0, 2});
        wheel->SetTag("Wheel");
        Circle(wheel, 1);
        knife = StuckKnife(0);
        knifeBody = knife->GetComponent<Rigidbody2D>();
        holder = Object("Holder", {4, 0});
    }

    // A knife stuck `degrees` counter-clockwise from the bottom of the rim, its tip 2.2 from the centre.
    SceneObject* StuckKnife(float degrees) {
        SceneObject* k = Object("Stuck", {0, 0}, wheel->GetTransform());
        float a = (degrees - 90) * kDegToRad;
        k->GetTransform()->SetLocalPosition({1.6f * std::cos(a), 1.6f * std::sin(a), 0});
        k->GetTransform()->SetLocalEulerAngles({0, 0, degrees});
        k->SetTag("Knife");
        Body(k, BodyType2D::Kinematic);
        Box(k, {0.4f, 1.2f});
        k->AddComponent<ContactLog>();
        return k;
    }

    void Turn(int frames, float degreesPerFrame = 6) {
        Ref<SceneObject> turning(wheel);
        for (int i = 0; i < frames; ++i) {
            angle += degreesPerFrame;
            if (turning)
                turning->GetTransform()->SetLocalEulerAngles({0, 0, angle});
            Steps(1);
        }
    }

    // After a step a carried body reads where its object is, as a body of its own would.
    static void ExpectBodyAtObject(const Rigidbody2D* rb, const std::string& what) {
        const Transform* t = rb->GetTransform();
        EXPECT_NEAR(rb->Position().x, t->Position().x, 1e-4f) << what;
        EXPECT_NEAR(rb->Position().y, t->Position().y, 1e-4f) << what;
        EXPECT_NEAR(WrapAngle(rb->Rotation() - t->Rotation()), 0, 1e-3f) << what;
    }

    SceneObject* wheel = nullptr;
    SceneObject* knife = nullptr;
    Rigidbody2D* knifeBody = nullptr;
    SceneObject* holder = nullptr;  // a still object to move knives under
    float angle = 0;
};

TEST_F(CarriedTest, StuckKnifeTurnsWithTheWheelAndStillStopsAThrownOne) {
    auto* listener = knife->AddComponent<NamedReceiver>();
    listener->name = "stuck";
    Turn(60);  // a full turn, back at the bottom
    EXPECT_EQ(physics->CarrierCount(), 1);
    EXPECT_EQ(physics->BodyCount(), 2);
    ExpectBodyAtObject(knifeBody, "after a turn");
    EXPECT_NEAR(knifeBody->Position().x, 0, 1e-3f);
    EXPECT_NEAR(knifeBody->Position().y, 0.4f, 1e-3f);

    // Thrown from below at 50 units/s while the wheel goes on turning.
    SceneObject* thrown = Object("Thrown", {0, -4});
    auto* rb = Body(thrown, BodyType2D::Dynamic, 0);
    rb->SetBullet(true);
    rb->SetFreezeRotation(true);
    Box(thrown, {0.2f, 1.2f});
    auto* thrownLog = thrown->AddComponent<ContactLog>();
    rb->SetVelocity({0, 50});
    for (int i = 0; i < 30 && thrownLog->collisions.empty(); ++i)
        Turn(1, 1);

    ASSERT_EQ(thrownLog->collisions.size(), 1u);
    const Collision2D& seen = thrownLog->collisions[0];
    EXPECT_EQ(seen.sceneObject.Get(), knife);
    EXPECT_EQ(seen.collider.Get(), knife->GetComponent<BoxCollider2D>());
    EXPECT_EQ(seen.rigidbody.Get(), knifeBody);
    auto* stuckLog = knife->GetComponent<ContactLog>();
    ASSERT_EQ(stuckLog->collisions.size(), 1u);
    const Collision2D& felt = stuckLog->collisions[0];
    EXPECT_EQ(felt.sceneObject.Get(), thrown);
    EXPECT_EQ(felt.ownCollider.Get(), knife->GetComponent<BoxCollider2D>());
    EXPECT_EQ(felt.ownRigidbody.Get(), knifeBody);
    EXPECT_EQ(calls, std::vector<std::string>{"stuck"});  // every component of the stuck knife hears it
    // Stopped at the stuck knife's tip (y = -0.2) instead of passing through.
    EXPECT_LT(thrown->GetTransform()->Position().y + 0.6f, -0.2f + 0.02f);
}

struct LeaveCase {
    const char* name;
    std::function<void(CarriedTest&)> act;
    int carriers;  // in use afterwards
    std::function<void(CarriedTest&)> check;
};

void PrintTo(const LeaveCase& c, std::ostream* os) {
    *os << c.name;
}

class CarriedLeaveTest : public CarriedTest, public ::testing::WithParamInterface<LeaveCase> {};

std::vector<LeaveCase> LeaveCases() {
    return {
        {"released_as_at_break_up",
         [](CarriedTest& t) {
             t.knife->GetComponent<BoxCollider2D>()->SetEnabled(false);
             t.knifeBody->SetBodyType(BodyType2D::Dynamic);
             t.knifeBody->SetGravityScale(2.5f);
         },
         0,
         [](CarriedTest& t) {
             // Falls with gravity while still a child of the wheel.
             EXPECT_NEAR(t.knifeBody->Velocity().y, -kG * 2.5f * 20 * kDt, 1e-3f);
             EXPECT_EQ(t.knife->GetTransform()->Parent(), t.wheel->GetTransform());
         }},
        {"moved_under_its_parent",
         [](CarriedTest& t) {
             t.knife->GetTransform()->SetLocalPosition({0, -3, 0});
         },
         1,
         [](CarriedTest& t) {
             // Rides again at its new place: 3 from the centre after a further 120 degrees.
             float a = (-90 + 60 + 120) * kDegToRad;
             EXPECT_NEAR(t.knifeBody->Position().x, 3 * std::cos(a), 1e-3f);
             EXPECT_NEAR(t.knifeBody->Position().y, 2 + 3 * std::sin(a), 1e-3f);
         }},
        {"moved_to_a_still_parent",
         [](CarriedTest& t) { t.knife->GetTransform()->SetParent(t.holder->GetTransform()); }, 1,
         [](CarriedTest& t) {
             // Left where it was when the wheel had turned 60 degrees.
             float a = (-90 + 60) * kDegToRad;
             EXPECT_NEAR(t.knifeBody->Position().x, 1.6f * std::cos(a), 1e-3f);
             EXPECT_NEAR(t.knifeBody->Position().y, 2 + 1.6f * std::sin(a), 1e-3f);
         }},
        {"detached", [](CarriedTest& t) { t.knife->GetTransform()->SetParent(nullptr); }, 0,
         [](CarriedTest& t) {
             float a = (-90 + 60) * kDegToRad;
             EXPECT_NEAR(t.knifeBody->Position().y, 2 + 1.6f * std::sin(a), 1e-3f);
         }},
        {"given_a_velocity",
         [](CarriedTest& t) {
             t.knifeBody->SetVelocity({1, 0});
         },
         0, [](CarriedTest& t) { EXPECT_EQ(t.knifeBody->Velocity(), Vec2(1, 0)); }},
        {"made_static", [](CarriedTest& t) { t.knifeBody->SetBodyType(BodyType2D::Static); }, 0,
         [](CarriedTest& t) {
             float a = (-90 + 180) * kDegToRad;  // still turns with the wheel, by jumps
             EXPECT_NEAR(t.knifeBody->Position().y, 2 + 1.6f * std::sin(a), 1e-3f);
         }},
        {"not_simulated", [](CarriedTest& t) { t.knifeBody->SetSimulated(false); }, 0,
         [](CarriedTest& t) {
             float a = (-90 + 60) * kDegToRad;  // stays where it was
             EXPECT_NEAR(t.knifeBody->Position().y, 2 + 1.6f * std::sin(a), 1e-3f);
             EXPECT_EQ(t.physics->BodyCount(), 2);
         }},
        {"deactivated", [](CarriedTest& t) { t.knife->SetActive(false); }, 0,
         [](CarriedTest& t) { EXPECT_EQ(t.physics->BodyCount(), 1); }},
        {"destroyed_with_the_wheel", [](CarriedTest& t) { t.engine.Destroy(t.wheel); }, 0,
         [](CarriedTest& t) { EXPECT_EQ(t.physics->BodyCount(), 0); }},
    };
}

TEST_P(CarriedLeaveTest, LeavesItsCarrierAndMovesAsABodyOfItsOwn) {
    const LeaveCase& c = GetParam();
    Turn(10);
    ASSERT_EQ(physics->CarrierCount(), 1);
    c.act(*this);
    Turn(20);
    EXPECT_EQ(physics->CarrierCount(), c.carriers) << c.name;
    c.check(*this);
}
INSTANTIATE_TEST_SUITE_P(Cases, CarriedLeaveTest, ::testing::ValuesIn(LeaveCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CarriedTest, TouchesInProgressAreNotEnteredAgainWhenABodyLeavesOrJoinsACarrier) {
    // An apple (a kinematic trigger) on the knife's tip, and a ball resting on a plank.
    SceneObject* apple = Object("Apple", {0, -2.2f}, wheel->GetTransform());
    Body(apple, BodyType2D::Kinematic);
    Circle(apple, 0.3f, true);
    auto* appleLog = apple->AddComponent<ContactLog>();
    SceneObject* plank = Object("Plank", {4, 0}, wheel->GetTransform());
    auto* plankBody = Body(plank, BodyType2D::Kinematic);
    Box(plank, {2, 0.2f});
    SceneObject* ball = Ball({4, 3});
    auto* ballLog = ball->GetComponent<ContactLog>();
    auto* knifeLog = knife->GetComponent<ContactLog>();
    Steps(120);
    ASSERT_EQ(appleLog->triggers.size(), 1u);
    ASSERT_EQ(knifeLog->triggers.size(), 1u);
    ASSERT_EQ(ballLog->collisions.size(), 1u);
    EXPECT_EQ(physics->CarrierCount(), 1);
    // Sleeping works for still bodies: the carrier and the ball on it have gone to sleep.
    EXPECT_FALSE(plankBody->IsAwake());
    EXPECT_FALSE(ball->GetComponent<Rigidbody2D>()->IsAwake());

    // The plank goes under another object (off its carrier, onto that one's a step later) and the
    // knife is set free of its carrier while it still touches the apple.
    plank->GetTransform()->SetParent(holder->GetTransform());
    knifeBody->SetBodyType(BodyType2D::Dynamic);
    knifeBody->SetGravityScale(0);
    Steps(60);
    EXPECT_EQ(physics->CarrierCount(), 2);
    EXPECT_EQ(appleLog->triggers.size(), 1u);
    EXPECT_EQ(knifeLog->triggers.size(), 1u);
    EXPECT_EQ(ballLog->collisions.size(), 1u);
    EXPECT_NEAR(ball->GetTransform()->Position().y, 2.2f, 0.03f);  // still resting on the plank
}

TEST_F(CarriedTest, ShapeSwitchedOnWhileRidingMeetsATriggerOnTheSameCarrier) {
    // An apple on the rim and a second knife stuck over it, its blade still off.
    SceneObject* apple = Object("Apple", {2.2f, 0}, wheel->GetTransform());
    Body(apple, BodyType2D::Kinematic);
    Circle(apple, 0.3f, true);
    auto* appleLog = apple->AddComponent<ContactLog>();
    auto* blade = StuckKnife(90)->GetComponent<BoxCollider2D>();
    blade->SetEnabled(false);
    Turn(10);
    ASSERT_EQ(physics->CarrierCount(), 1);
    EXPECT_TRUE(appleLog->triggers.empty());
    blade->SetEnabled(true);
    Turn(10);
    ASSERT_EQ(appleLog->triggers.size(), 1u);
    EXPECT_EQ(appleLog->triggers[0].Get(), blade);
}

TEST_F(CarriedTest, CarriedShapesFollowTheParentsScale) {
    // A plank riding under the wheel, 1.5 below its centre; the wheel then doubles in size, as a
    // target popping up does.
    SceneObject* plank = Object("Plank", {0, -1.5f}, wheel->GetTransform());
    Body(plank, BodyType2D::Kinematic);
    Box(plank, {3, 0.2f});
    knife->SetActive(false);
    Turn(5, 0);
    ASSERT_EQ(physics->CarrierCount(), 1);
    for (int i = 1; i <= 10; ++i) {
        wheel->GetTransform()->SetLocalScale({1 + 0.1f * i, 1 + 0.1f * i, 1});
        Steps(1);
    }
    // Now 6 wide and 0.4 high, its top at 2 - 3 + 0.2: it holds a ball beyond its old ends.
    SceneObject* ball = Ball({2.5f, 0.5f});
    Steps(60);
    EXPECT_NEAR(ball->GetTransform()->Position().y, -0.8f + 0.1f, 0.03f);
    EXPECT_EQ(ball->GetComponent<ContactLog>()->collisions.size(), 1u);
}

TEST_F(PhysicsTest, BodyWithoutShapesMovesExactlyAsOneWithAShape) {
    // Two pieces flung the same way; one carries a trigger, so Box2D moves it itself.
    auto piece = [&](bool shape) {
        SceneObject* o = Object("Piece", {1, 5});
        auto* rb = Body(o, BodyType2D::Dynamic, 2.5f);
        rb->SetMass(0.4f);
        rb->SetAngularVelocity(700);
        rb->AddForce({3, 6}, ForceMode2D::Impulse);
        if (shape)
            Circle(o, 0.1f, true);
        return rb;
    };
    Rigidbody2D* bare = piece(false);
    Rigidbody2D* solved = piece(true);
    for (int i = 0; i < 90; ++i) {
        if (i % 10 == 0)
            for (Rigidbody2D* rb : {bare, solved})
                rb->AddForce({0, 30});
        if (i == 60)  // and a shape added on the way
            Circle(bare->GetSceneObject(), 0.1f, true);
        Steps(1);
        ASSERT_EQ(bare->Position(), solved->Position()) << "step " << i;
        ASSERT_EQ(bare->Rotation(), solved->Rotation()) << "step " << i;
        ASSERT_EQ(bare->Velocity(), solved->Velocity()) << "step " << i;
        ASSERT_EQ(bare->GetTransform()->Position(), solved->GetTransform()->Position()) << "step " << i;
    }

    // One left still falls asleep as Box2D has it, and a push wakes it.
    SceneObject* o = Object("Still", {0, 0});
    auto* still = Body(o, BodyType2D::Dynamic, 0);
    Steps(40);
    EXPECT_FALSE(still->IsAwake());
    still->SetVelocity({1, 0});
    Steps(30);
    EXPECT_TRUE(still->IsAwake());
    EXPECT_NEAR(o->GetTransform()->Position().x, 0.5f, 1e-5f);
}

struct ScaleCase {
    const char* name;
    bool circle;
    float scale, rescale;    // the ground's scale, then the scale it changes to
    float top, rescaledTop;  // the ground's top edge at each scale
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

class ScaledColliderTest : public PhysicsTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaledColliderTest, CollidesAtItsWorldScaleAndFollowsScaleChanges) {
    const ScaleCase& c = GetParam();
    SceneObject* ground = Object("Ground", {0, 0});
    if (c.circle)
        Circle(ground, 0.5f);
    else
        Box(ground, {1, 1});
    ground->GetTransform()->SetLocalScale({c.scale, c.scale, 1});
    SceneObject* ball = Ball({0, 3});
    Steps(120);
    EXPECT_NEAR(ball->GetTransform()->Position().y, c.top + 0.1f, 0.03f) << c.name;
    // The ball has gone to sleep by now; the change of scale must still reach it.
    ground->GetTransform()->SetLocalScale({c.rescale, c.rescale, 1});
    Steps(120);
    EXPECT_NEAR(ball->GetTransform()->Position().y, c.rescaledTop + 0.1f, 0.03f) << c.name;
    EXPECT_EQ(ball->GetComponent<ContactLog>()->collisions.size(), c.rescale < c.scale ? 2u : 1u) << c.name;
}
INSTANTIATE_TEST_SUITE_P(Cases, ScaledColliderTest,
                         ::testing::Values(ScaleCase{"circle_doubled_then_plain", true, 2, 1, 1, 0.5f},
                                           ScaleCase{"box_doubled_then_halved", false, 2, 0.5f, 1, 0.25f},
                                           ScaleCase{"circle_popping_up", true, 0.2f, 1, 0.1f, 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ScaledToNothingHasNoShapeUntilItGrows) {
    SceneObject* ground = Object("Ground", {0, 0});
    auto* box = Box(ground, {1, 1});
    ground->GetTransform()->SetLocalScale({0, 0, 1});
    Steps(1);
    EXPECT_FALSE(box->HasShape());
    ground->GetTransform()->SetLocalScale({2, 2, 1});
    Steps(1);
    EXPECT_TRUE(box->HasShape());
    Bounds2D b = box->Bounds();
    EXPECT_NEAR(b.min.x, -1, 1e-5f);
    EXPECT_NEAR(b.max.y, 1, 1e-5f);
}

TEST_F(PhysicsTest, SwitchingDynamicToKinematicAndBack) {
    SceneObject* ball = Ball({0, 5});
    auto* rb = ball->GetComponent<Rigidbody2D>();
    rb->SetMass(2);
    Steps(10);
    rb->SetBodyType(BodyType2D::Kinematic);
    rb->SetVelocity({0, 0});
    float held = ball->GetTransform()->Position().y;
    rb->AddForce({0, 100}, ForceMode2D::Impulse);  // ignored by a kinematic body
    Steps(30);
    EXPECT_FLOAT_EQ(ball->GetTransform()->Position().y, held);
    EXPECT_EQ(rb->Velocity(), Vec2(0, 0));

    // Placed by its transform...
    ball->GetTransform()->SetPosition({2, 1, 0});
    Steps(1);
    EXPECT_NEAR(rb->Position().x, 2, 1e-6f);
    EXPECT_NEAR(rb->Position().y, 1, 1e-6f);
    // ...or moved by a velocity, which then drives the transform.
    rb->SetVelocity({1, 0});
    Steps(60);
    EXPECT_NEAR(ball->GetTransform()->Position().x, 3, 1e-3f);
    EXPECT_NEAR(ball->GetTransform()->Position().y, 1, 1e-6f);

    rb->SetVelocity({0, 0});
    rb->SetBodyType(BodyType2D::Dynamic);
    rb->AddForce({0, 10}, ForceMode2D::Impulse);
    EXPECT_NEAR(rb->Velocity().y, 5, 1e-4f);  // the authored mass survives the switches
    Steps(30);
    EXPECT_NEAR(rb->Velocity().y, 5 - kG * 30 * kDt, 1e-3f);
}

class SleeperTest : public PhysicsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SleeperTest, SleepingBodyFallsWhenItsSupportIsMovedAway) {
    SceneObject* shelf = Object("Shelf", {0, 0});
    if (GetParam())
        Body(shelf, BodyType2D::Kinematic);
    Box(shelf, {2, 0.2f});
    SceneObject* ball = Ball({0, 1});
    auto* rb = ball->GetComponent<Rigidbody2D>();
    Steps(120);
    ASSERT_FALSE(rb->IsAwake());
    shelf->GetTransform()->SetPosition({0, -3, 0});
    Steps(30);
    EXPECT_LT(ball->GetTransform()->Position().y, -0.5f);
}
INSTANTIATE_TEST_SUITE_P(Supports, SleeperTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "kinematic" : "static"); });

// A body the game makes kinematic when it starts (a waiting knife, an apple on the rim) must not
// have fallen before that.
class MakeKinematicOnStart : public Component {
protected:
    void Start() override { GetComponent<Rigidbody2D>()->SetBodyType(BodyType2D::Kinematic); }
};

TEST_F(PhysicsTest, BodyMadeKinematicInStartNeverMoves) {
    Steps(3);
    SceneObject* waiting = Ball({0, 1});
    waiting->AddComponent<MakeKinematicOnStart>();
    Steps(30);
    EXPECT_EQ(waiting->GetTransform()->Position().y, 1.0f);
    EXPECT_EQ(waiting->GetComponent<Rigidbody2D>()->Velocity(), Vec2(0, 0));
}

TEST_F(PhysicsTest, DestroyingInsideContactCallbacksIsSafe) {
    auto* groundLog = Ground({0, 0}, {10, 1})->GetComponent<ContactLog>();
    // Two balls land in the same step; the ground's first message destroys the other ball at
    // once, and the first ball's first receiver destroys its second receiver.
    SceneObject* a = Ball({-1, 2});
    SceneObject* b = Ball({1, 2});
    auto* aFirst = a->AddComponent<NamedReceiver>();
    auto* aSecond = a->AddComponent<NamedReceiver>();
    aFirst->name = "a1";
    aSecond->name = "a2";
    aFirst->react = [&] { engine.DestroyImmediate(aSecond); };
    b->AddComponent<NamedReceiver>()->name = "b";
    Ref<SceneObject> refA(a), refB(b);
    groundLog->onCollision = [&](const Collision2D& c) {
        SceneObject* other = c.sceneObject == refA.Get() ? refB.Get() : refA.Get();
        if (other)
            engine.DestroyImmediate(other);
    };
    int bodiesBefore = physics->BodyCount();
    Steps(60);
    EXPECT_EQ(groundLog->collisions.size(), 1u);
    EXPECT_EQ(physics->BodyCount(), bodiesBefore - 1);
    // Exactly one ball survived and heard of its landing; the destroyed receiver never did.
    ASSERT_NE(refA.Get() == nullptr, refB.Get() == nullptr);
    EXPECT_TRUE(calls == std::vector<std::string>{"a1"} || calls == std::vector<std::string>{"b"});

    // A deferred destroy from the handler takes the body out at the end of the frame.
    SceneObject* c = Ball({0, 3});
    Ref<SceneObject> refC(c);
    c->GetComponent<ContactLog>()->onCollision = [&](const Collision2D&) { engine.Destroy(refC.Get()); };
    groundLog->onCollision = nullptr;
    Steps(120);
    EXPECT_FALSE(refC);
    EXPECT_EQ(physics->BodyCount(), bodiesBefore - 1);
}

TEST_F(PhysicsTest, DisabledColliderAndInactiveObjectLeaveTheWorld) {
    SceneObject* ground = Ground({0, 0}, {10, 1});
    auto* box = ground->GetComponent<BoxCollider2D>();
    SceneObject* ball = Ball({0, 2});
    EXPECT_EQ(physics->BodyCount(), 2);
    box->SetEnabled(false);
    EXPECT_EQ(physics->BodyCount(), 1);
    Steps(45);
    EXPECT_LT(ball->GetTransform()->Position().y, 0);  // fell through

    // A body that is not simulated stays where it is.
    auto* rb = ball->GetComponent<Rigidbody2D>();
    rb->SetSimulated(false);
    float y = ball->GetTransform()->Position().y;
    Steps(10);
    EXPECT_EQ(ball->GetTransform()->Position().y, y);
    rb->SetSimulated(true);

    ball->SetActive(false);
    EXPECT_EQ(physics->BodyCount(), 0);
    box->SetEnabled(true);
    ball->GetTransform()->SetPosition({0, 2, 0});
    rb->SetVelocity({0, 0});
    ball->SetActive(true);
    EXPECT_EQ(physics->BodyCount(), 2);
    Steps(90);
    EXPECT_NEAR(ball->GetTransform()->Position().y, 0.6f, 0.03f);
}

TEST_F(PhysicsTest, ChildColliderIsAShapeOfTheAncestorBody) {
    Ground({0, 0}, {10, 1});
    SceneObject* cart = Object("Cart", {0, 3});
    auto* rb = Body(cart);
    SceneObject* wheel = Object("Wheel", {2, -1}, cart->GetTransform());
    auto* wheelShape = Circle(wheel, 0.25f);
    wheel->AddComponent<ContactLog>();
    EXPECT_EQ(wheelShape->AttachedRigidbody(), rb);
    EXPECT_EQ(physics->BodyCount(), 2);
    Steps(90);
    // The cart stops when its child's circle meets the ground.
    EXPECT_NEAR(cart->GetTransform()->Position().y, 0.5f + 0.25f + 1, 0.03f);
    EXPECT_EQ(wheel->GetComponent<ContactLog>()->collisions.size(), 1u);

    // Taken out from under the body it becomes a static collider of its own, and the cart,
    // left without a shape, falls through the ground.
    wheel->GetTransform()->SetParent(nullptr);
    Steps(1);
    EXPECT_EQ(wheelShape->AttachedRigidbody(), nullptr);
    EXPECT_EQ(physics->BodyCount(), 3);
    Steps(60);
    EXPECT_LT(cart->GetTransform()->Position().y, 0);

    // A body added to a static collider's object takes the shape over.
    auto* wheelBody = Body(wheel);
    EXPECT_EQ(wheelShape->AttachedRigidbody(), wheelBody);
    EXPECT_EQ(physics->BodyCount(), 3);
    float wheelX = wheel->GetTransform()->Position().x;
    wheelBody->AddForce({3, 0}, ForceMode2D::Impulse);
    Steps(10);
    EXPECT_GT(wheel->GetTransform()->Position().x, wheelX + 0.2f);
}

TEST_F(PhysicsTest, KinematicTriggerPairsAreEnteredOncePerOverlap) {
    SceneObject* apple = Object("Apple", {0, 0});
    Body(apple, BodyType2D::Kinematic);
    Circle(apple, 0.3f, true);
    auto* appleLog = apple->AddComponent<ContactLog>();

    // A kinematic shape moved in by its transform.
    SceneObject* blade = Object("Blade", {3, 0});
    Body(blade, BodyType2D::Kinematic);
    Box(blade, {0.2f, 1});
    Steps(5);
    blade->GetTransform()->SetPosition({0.2f, 0, 0});
    Steps(10);
    EXPECT_EQ(appleLog->triggers.size(), 1u);
    blade->GetTransform()->SetPosition({3, 0, 0});
    Steps(2);
    blade->GetTransform()->SetPosition({0, 0, 0});
    Steps(2);
    EXPECT_EQ(appleLog->triggers.size(), 2u);
    blade->SetActive(false);

    // A falling body that stops inside the trigger (turning kinematic) enters only once.
    SceneObject* ball = Ball({0, 1.5f});
    auto* ballLog = ball->GetComponent<ContactLog>();
    ballLog->onTrigger = [&](Collider2D&) {
        auto* rb = ball->GetComponent<Rigidbody2D>();
        rb->SetBodyType(BodyType2D::Kinematic);
        rb->SetVelocity({0, 0});
    };
    Steps(60);
    EXPECT_EQ(ballLog->triggers.size(), 1u);
    EXPECT_EQ(appleLog->triggers.size(), 3u);
    EXPECT_GT(ball->GetTransform()->Position().y, -0.5f);
}

TEST_F(PhysicsTest, InstantiatedCopyKeepsTheAuthoredSettings) {
    SceneObject* original = Object("Knife", {1, 2});
    auto* rb = Body(original, BodyType2D::Kinematic, 2.5f);
    rb->SetMass(3);
    rb->SetFreezeRotation(true);
    rb->SetBullet(true);
    auto* box = Box(original, {0.2f, 1.6f}, true);
    box->SetOffset({0, 0.3f});
    auto* circle = Circle(original, 0.7f);
    circle->SetEnabled(false);

    SceneObject* copy = engine.Instantiate(*original);
    auto* rbCopy = copy->GetComponent<Rigidbody2D>();
    auto* boxCopy = copy->GetComponent<BoxCollider2D>();
    auto* circleCopy = copy->GetComponent<CircleCollider2D>();
    EXPECT_EQ(rbCopy->BodyType(), BodyType2D::Kinematic);
    EXPECT_EQ(rbCopy->GravityScale(), 2.5f);
    EXPECT_EQ(rbCopy->Mass(), 3);
    EXPECT_TRUE(rbCopy->FreezeRotation());
    EXPECT_TRUE(rbCopy->Bullet());
    EXPECT_TRUE(rbCopy->Simulated());
    EXPECT_EQ(boxCopy->Size(), Vec2(0.2f, 1.6f));
    EXPECT_EQ(boxCopy->Offset(), Vec2(0, 0.3f));
    EXPECT_TRUE(boxCopy->IsTrigger());
    EXPECT_TRUE(boxCopy->HasShape());
    EXPECT_EQ(circleCopy->Radius(), 0.7f);
    EXPECT_FALSE(circleCopy->HasShape());
    EXPECT_EQ(boxCopy->AttachedRigidbody(), rbCopy);

    // A live body of its own: made dynamic, it falls with its copied gravity scale and mass.
    rbCopy->SetBodyType(BodyType2D::Dynamic);
    rbCopy->AddForce({0, 3}, ForceMode2D::Impulse);
    EXPECT_NEAR(rbCopy->Velocity().y, 1, 1e-5f);
    Steps(10);
    EXPECT_NEAR(rbCopy->Velocity().y, 1 - kG * 2.5f * 10 * kDt, 1e-3f);
    EXPECT_EQ(original->GetTransform()->Position(), Vec3(1, 2, 0));
}

TEST(PhysicsWithoutSystemTest, ComponentsDoNothingAndWarnAtMostOnce) {
    LogCapture log;
    Engine engine;
    Scene& scene = engine.CreateScene("NoPhysics");
    SceneObject* o = scene.CreateObject("Loose");
    auto* rb = o->AddComponent<Rigidbody2D>();
    auto* box = o->AddComponent<BoxCollider2D>();
    scene.CreateObject("Other")->AddComponent<CircleCollider2D>();
    rb->AddForce({0, 10}, ForceMode2D::Impulse);
    rb->SetVelocity({1, 0});
    rb->SetBodyType(BodyType2D::Kinematic);
    box->SetSize({2, 2});
    for (int i = 0; i < 10; ++i)
        engine.Step(kDt);
    EXPECT_EQ(o->GetTransform()->Position(), Vec3(0, 0, 0));
    EXPECT_EQ(rb->Velocity(), Vec2(1, 0));
    EXPECT_FALSE(box->HasShape());
    EXPECT_LE(log.CountOf(LogLevel::Warning), 1);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

}  // namespace
