/*
 * Steps a real engine at 60 Hz and checks where tweens stand, and which callbacks have run, on
 * exact frame numbers. The fixture owns the engine, one scene, the tween system and a target
 * object. A typical test builds tweens through the static factories, advances time with Steps and
 * then reads the transform through Y and Z. Callbacks made by Record append to a shared event
 * list, so order and timing are compared together as strings such as "a.done@30". Time moves only
 * through Engine::Step, which makes a frame count the same thing as a duration: 0.5 s is 30
 * frames. The last test builds its own engine with no tween system, to pin down what the factories
 * do then.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/tween/Tween.h"

using namespace engine;

namespace {

// Durations in the tests are mostly whole multiples of this step, so a tween ends exactly on a
// frame: 0.2 s is 12 steps. Changing it shifts the frame numbers written into the expected events.
constexpr float kFrame = 1 / 60.0f;

// The members initialise one another in declaration order: the scene and the system come from the
// engine, the object from the scene, the transform from the object. Reordering them would use a
// member before it is built.
class TweenTest : public ::testing::Test {
protected:
    Engine engine;
    Scene& scene = engine.CreateScene("Test");
    TweenSystem* tweens = engine.AddSystem<TweenSystem>();
    SceneObject* object = scene.CreateObject("Target");
    Transform* transform = object->GetTransform();
    // Counts steps since the test began, not since a tween was made. An event recorded between
    // steps carries the number of the last finished step.
    int frame = 0;
    std::vector<std::string> events;

    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            ++frame;  // callbacks see the number of the frame they run in
            engine.Step(kFrame);
        }
    }
    // The name is copied into the closure, but the frame is read when the callback runs. The
    // closure holds the fixture pointer, so it must not be called after the fixture is gone.
    std::function<void()> Record(std::string name) {
        return [this, name] { events.push_back(name + "@" + std::to_string(frame)); };
    }
    // The angle is compared as stored, not wrapped into one turn: the rotation tests expect values
    // such as 370 and -690 here.
    float Z() const { return transform->LocalEulerAngles().z; }
    float Y() const { return transform->LocalPosition().y; }
};

// A value driven by a getter/setter pair, the way widgets of other modules tween.
struct Gauge {
    float value = 0;
};

// One row per factory. The reader samples a single number, and start and end are that number's
// expected values at the two ends of a one-second tween.
struct KindCase {
    const char* name;
    std::function<Tween(SceneObject*, Gauge&)> make;
    std::function<float(SceneObject*, const Gauge&)> read;
    float start, end;
};

TEST_F(TweenTest, EachKind_StartsMovesAndEndsOnItsLastFrame) {
    Gauge gauge;
    const std::vector<KindCase> cases = {
        {"RotateZ", [](SceneObject* o, Gauge&) { return Tween::RotateZ(o, 90, 1); },
         [](SceneObject* o, const Gauge&) { return o->GetTransform()->LocalEulerAngles().z; }, 0, 90},
        {"Move",
         [](SceneObject* o, Gauge&) {
             return Tween::Move(o, {4, -2, 0}, 1);
         },
         [](SceneObject* o, const Gauge&) { return o->GetTransform()->Position().x; }, 0, 4},
        {"MoveLocalY", [](SceneObject* o, Gauge&) { return Tween::MoveLocalY(o, -3, 1); },
         [](SceneObject* o, const Gauge&) { return o->GetTransform()->LocalPosition().y; }, 0, -3},
        {"Scale",
         [](SceneObject* o, Gauge&) {
             return Tween::Scale(o, {3, 3, 1}, 1);
         },
         [](SceneObject* o, const Gauge&) { return o->GetTransform()->LocalScale().y; }, 1, 3},
        {"To",
         [](SceneObject* o, Gauge& g) {
             // The start value is not passed in: it comes from the getter, which is why the gauge
             // must be back at 0 before this row runs. The Value row names its own start, 2.
             return Tween::To(
                 o, [&g] { return g.value; }, [&g](float v) { g.value = v; }, 10.0f, 1);
         },
         [](SceneObject*, const Gauge& g) { return g.value; }, 0, 10},
        {"Value",
         [](SceneObject* o, Gauge& g) { return Tween::Value(o, 2, 6, 1, [&g](float v) { g.value = v; }); },
         [](SceneObject*, const Gauge& g) { return g.value; }, 2, 6},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per row gives each tween an untouched transform to start from. The gauge is
        // shared by the rows and has to be reset by hand.
        SceneObject* o = scene.CreateObject(c.name);
        gauge.value = 0;
        int completed = 0;
        Tween t = c.make(o, gauge).SetEase(Ease::Linear).OnComplete([&] { ++completed; });
        Steps(1);
        // The first step already moves the value by one frame's share: RotateZ reads 90 / 60 =
        // 1.5, and Value reads 2 + 4 / 60, about 2.067.
        EXPECT_NEAR(c.read(o, gauge), c.start + (c.end - c.start) / 60, 1e-4);
        Steps(29);
        EXPECT_NEAR(c.read(o, gauge), (c.start + c.end) / 2, 1e-4);
        Steps(29);
        // This is frame 59 of 60, so completing one frame early would show here.
        EXPECT_EQ(completed, 0);
        EXPECT_TRUE(t.IsActive());
        Steps(1);
        EXPECT_FLOAT_EQ(c.read(o, gauge), c.end);
        EXPECT_EQ(completed, 1);
        EXPECT_FALSE(t.IsActive());
        // Further steps must not fire the completion again.
        Steps(5);
        EXPECT_EQ(completed, 1);
    }
}

TEST_F(TweenTest, Eases_MatchHandComputedValues) {
    struct Case {
        Ease ease;
        float t, expected;
    };
    // The expected numbers follow from the curve formulas. OutQuad at 0.25 is 1 - 0.75 * 0.75 =
    // 0.4375, and InOutQuad at 0.75 is 1 - 2 * 0.25 * 0.25 = 0.875. The four OutBounce rows land
    // in its four different arcs, so each branch is sampled. The InBack and OutBack rows leave the
    // range 0 to 1, which a clamp would break.
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},          {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},        {Ease::OutQuad, 0.25f, 0.4375f},
        {Ease::InOutQuad, 0.25f, 0.125f},    {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::OutCubic, 0.5f, 0.875f},      {Ease::InOutSine, 0.25f, 0.1464466f},
        {Ease::InBack, 0.5f, -0.0876975f},   {Ease::InBack, 0.2f, -0.0464506f},
        {Ease::OutBack, 0.5f, 1.0876975f},   {Ease::OutBounce, 0.2f, 0.3025f},
        {Ease::OutBounce, 0.5f, 0.765625f},  {Ease::OutBounce, 0.8f, 0.94f},
        {Ease::OutBounce, 0.95f, 0.984531f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5);
        EXPECT_NEAR(EaseValue(c.ease, 0), 0, 1e-6);
        EXPECT_NEAR(EaseValue(c.ease, 1), 1, 1e-6);
    }
}

TEST_F(TweenTest, Eases_AreAppliedByTweens_DefaultOutQuad_CustomCurveMayOvershoot) {
    float plain = 0, inBack = 0, curved = 0;
    // No ease is set here, so this one shows the default: OutQuad gives 0.75 at half time, hence
    // 7.5 below. The null target means the tween belongs to no object.
    Tween::Value(nullptr, 0, 10, 1, [&](float v) { plain = v; });
    Tween::Value(nullptr, 0, 10, 1, [&](float v) { inBack = v; }).SetEase(Ease::InBack);
    // Up to 1.2 at half time, then settles back to 1.
    AnimationCurve overshoot({{0, 0, 0, 0}, {0.5f, 1.2f, 0, 0}, {1, 1, 0, 0}});
    Tween::Value(nullptr, 0, 10, 1, [&](float v) { curved = v; }).SetEase(overshoot);
    Steps(15);
    EXPECT_NEAR(curved, 6, 1e-3);  // Hermite half-way between flat keys 0 and 1.2
    Steps(15);
    EXPECT_NEAR(plain, 7.5f, 1e-4);
    EXPECT_NEAR(inBack, -0.876975f, 1e-4);
    EXPECT_NEAR(curved, 12, 1e-3);
    Steps(30);
    EXPECT_FLOAT_EQ(curved, 10);
}

TEST_F(TweenTest, Loops_RestartYoyoIncremental) {
    struct Case {
        LoopType type;
        float at075, atEnd;
    };
    // Two plays of 0.5 s, read at 0.75 s, the middle of the second play. Restart runs 0 to 1 again
    // and Yoyo runs back from 1 to 0, so both read 0.5; Incremental continues from 1 and reads
    // 1.5. Only the end value tells Restart from Yoyo.
    const Case cases[] = {
        {LoopType::Restart, 0.5f, 1.0f},
        {LoopType::Yoyo, 0.5f, 0.0f},
        {LoopType::Incremental, 1.5f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // The tween starts from the current position, and the previous row may have left the
        // object at 1, so each row starts again from 0.
        transform->SetLocalPosition({0, 0, 0});
        int steps = 0, completed = 0;
        Tween::MoveLocalY(object, 1, 0.5f)
            .SetEase(Ease::Linear)
            .SetLoops(2, c.type)
            .OnStepComplete([&] { ++steps; })
            .OnComplete([&] { ++completed; });
        Steps(15);
        EXPECT_NEAR(Y(), 0.5f, 1e-4);
        Steps(15);
        EXPECT_EQ(steps, 1);
        Steps(15);
        EXPECT_NEAR(Y(), c.at075, 1e-4);
        Steps(15);
        EXPECT_NEAR(Y(), c.atEnd, 1e-4);
        // The last play reports its own step as well as the completion, so two loops give two
        // steps.
        EXPECT_EQ(steps, 2);
        EXPECT_EQ(completed, 1);
        EXPECT_FALSE(Tween::IsTweening(object));
    }
}

TEST_F(TweenTest, Jolt_OneYoyoRoundTripComesBackAndEnds) {
    // Out to 0.1 in 0.05 s and back: six frames at 60 Hz.
    Tween::MoveLocalY(object, 0.1f, 0.05f).SetLoops(2, LoopType::Yoyo);
    Steps(3);
    EXPECT_NEAR(Y(), 0.1f, 1e-5);
    Steps(3);
    EXPECT_NEAR(Y(), 0, 1e-5);
    EXPECT_FALSE(Tween::IsTweening(object));
}

TEST_F(TweenTest, EndlessYoyo_KeepsGoingUntilKilled_AndStopsWhereItIs) {
    // Relative matters here: an absolute target of 360 from 0 would be no turn at all.
    Tween t =
        Tween::RotateZ(object, 360, 0.5f).SetRelative().SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
    // 615 frames are 10.25 s, or twenty whole plays of 0.5 s and half of another. An even number
    // of plays has passed, so this one runs forward and stands at 360 / 2 = 180.
    Steps(60 * 10 + 15);
    EXPECT_TRUE(t.IsPlaying());
    EXPECT_NEAR(Z(), 180, 1e-2);
    Tween::Kill(object);
    Steps(10);
    EXPECT_NEAR(Z(), 180, 1e-2);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, Sequence_AppendJoinIntervalCallbacksRunInOrderAndTime) {
    float joined = 0;
    // Join starts with the item appended before it, so both begin at 0. The interval follows the
    // longer one and runs from 0.5 s to 0.75 s; the callback and the scale tween then share 0.75
    // s, which is frame 45. InsertCallback takes a time from the start of the sequence, so 0.1 s
    // is frame 6 even though it is added last.
    Sequence s = Tween::Sequence(object);
    s.Append(Tween::MoveLocalY(object, 1, 0.5f)
                 .SetEase(Ease::Linear)
                 .OnStart(Record("a.start"))
                 .OnComplete(Record("a.done")))
        .Join(Tween::Value(nullptr, 0, 1, 0.25f, [&](float v) { joined = v; })
                  .SetEase(Ease::Linear)
                  .OnComplete(Record("join.done")))
        .AppendInterval(0.25f)
        .AppendCallback([this] {
            Record("callback")();
            transform->SetLocalScale({4, 4, 1});  // the next item starts from here
        })
        .Append(Tween::Scale(object, {2, 2, 1}, 0.2f).SetEase(Ease::Linear).OnStart(Record("b.start")))
        .InsertCallback(0.1f, Record("inserted"))
        .OnComplete(Record("sequence.done"));
    // 0.5 + 0.25 + 0.2; the joined tween and the callbacks add nothing. That makes 57 frames.
    EXPECT_FLOAT_EQ(s.Duration(), 0.95f);
    Steps(15);
    EXPECT_NEAR(Y(), 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(joined, 1);
    Steps(36);
    // Frame 51 is half-way through the last item. Reading 3 shows that it took its start, 4, when
    // it began; a start taken when the sequence was built would give 1.5.
    EXPECT_NEAR(transform->LocalScale().x, 3, 1e-4);
    Steps(6);
    EXPECT_NEAR(transform->LocalScale().x, 2, 1e-4);
    EXPECT_EQ(events, (std::vector<std::string>{"a.start@1", "inserted@6", "join.done@15", "a.done@30",
                                                "callback@45", "b.start@45", "sequence.done@57"}));
    EXPECT_FALSE(s.IsActive());
}

TEST_F(TweenTest, Sequence_LoopsReplayChildren_YoyoRunsCallbacksOnlyForward) {
    struct Case {
        LoopType type;
        float at075;
        std::vector<std::string> expected;
    };
    // The callback sits at 0.25 s of a 0.5 s play. Restart passes it forward on frames 15 and 45;
    // the second Yoyo play passes it backward, and it stays silent.
    const Case cases[] = {
        {LoopType::Restart, 0.5f, {"cb@15", "step@30", "cb@45", "step@60", "done@60"}},
        {LoopType::Yoyo, 0.5f, {"cb@15", "step@30", "step@60", "done@60"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        events.clear();
        // Reset so that both rows can be written with the same frame numbers.
        frame = 0;
        transform->SetLocalPosition({0, 0, 0});
        Tween::Sequence(object)
            .Append(Tween::MoveLocalY(object, 1, 0.5f).SetEase(Ease::Linear))
            .InsertCallback(0.25f, Record("cb"))
            .SetLoops(2, c.type)
            .OnStepComplete(Record("step"))
            .OnComplete(Record("done"));
        Steps(45);
        EXPECT_NEAR(Y(), c.at075, 1e-4);
        Steps(15);
        EXPECT_NEAR(Y(), c.type == LoopType::Yoyo ? 0 : 1, 1e-4);
        EXPECT_EQ(events, c.expected);
    }
}

TEST_F(TweenTest, PauseAndResumeByObject_FreezeEveryTweenOfTheObject) {
    SceneObject* other = scene.CreateObject("Other");
    Tween rotation = Tween::RotateZ(object, 90, 1).SetEase(Ease::Linear);
    Tween::MoveLocalY(object, 1, 1).SetEase(Ease::Linear);
    Tween::MoveLocalY(other, 1, 1).SetEase(Ease::Linear);
    Steps(30);
    Tween::Pause(object);
    Steps(30);
    EXPECT_NEAR(Z(), 45, 1e-3);
    EXPECT_NEAR(Y(), 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(other->GetTransform()->LocalPosition().y, 1);
    EXPECT_TRUE(Tween::IsTweening(object));
    // With the second argument true, paused tweens no longer count; without it they still do.
    EXPECT_FALSE(Tween::IsTweening(object, true));
    EXPECT_TRUE(rotation.IsActive());
    EXPECT_FALSE(rotation.IsPlaying());
    Tween::Resume(object);
    Steps(15);
    // 45 frames of running time give 90 * 0.75 = 67.5. The paused half second is not caught up.
    EXPECT_NEAR(Z(), 67.5f, 1e-3);
    Steps(15);
    EXPECT_FLOAT_EQ(Z(), 90);
    EXPECT_FLOAT_EQ(Y(), 1);
}

TEST_F(TweenTest, KillByObject_StopsOnlyThatObject_CompleteJumpsToTheEnd) {
    SceneObject* other = scene.CreateObject("Other");
    Tween::RotateZ(object, 90, 1).SetEase(Ease::Linear).OnComplete(Record("rotate.done"));
    Tween::Sequence(object).AppendInterval(1).OnComplete(Record("sequence.done"));
    Tween::Scale(other, {2, 2, 2}, 1).SetEase(Ease::Linear).OnComplete(Record("other.done"));
    Steps(30);
    Tween::Kill(object);
    EXPECT_FALSE(Tween::IsTweening(object));
    Steps(30);
    EXPECT_NEAR(Z(), 45, 1e-3);
    EXPECT_EQ(events, (std::vector<std::string>{"other.done@60"}));

    events.clear();
    Tween::MoveLocalY(object, 2, 1).SetLoops(3).OnStepComplete(Record("step")).OnComplete(Record("done"));
    Steps(1);
    // Completing plays out what is left within the call, with no engine step: three loops give
    // three step events and one completion, all stamped with frame 61.
    Tween::Kill(object, true);
    EXPECT_FLOAT_EQ(Y(), 2);
    EXPECT_EQ(events, (std::vector<std::string>{"step@61", "step@61", "step@61", "done@61"}));
    EXPECT_FALSE(Tween::IsTweening(object));
}

TEST_F(TweenTest, DestroyedObject_StopsWithoutCallbacks) {
    struct Widget : Component {
        float alpha = 1;
    };
    SceneObject* knife = scene.CreateObject("Knife");
    SceneObject* popup = scene.CreateObject("Popup");
    Widget* widget = popup->AddComponent<Widget>();
    int calls = 0;
    auto count = [&] { ++calls; };
    Tween t = Tween::RotateZ(knife, 90, 1).OnUpdate(count).OnComplete(count).OnStepComplete(count);
    Tween::Sequence(knife).Append(Tween::Scale(knife, {2, 2, 2}, 1)).AppendCallback(count).OnComplete(count);
    // The target is the component, not its object, so destroying the component alone must end this
    // tween. Its getter and setter dereference the widget, so they may not run afterwards.
    Tween::To(
        widget, [w = Ref<Widget>(widget)] { return w->alpha; },
        [w = Ref<Widget>(widget)](float a) { w->alpha = a; }, 0.0f, 1)
        .OnComplete(count);
    Steps(10);
    // The update callback has been counting during the first ten steps; only calls after the
    // destruction matter.
    calls = 0;
    engine.Destroy(knife);
    engine.Destroy(widget);  // the component alone; its object lives on
    Steps(60);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(tweens->ActiveCount(), 0u);
}

TEST_F(TweenTest, Callbacks_MayKillCompleteAndStartTweens) {
    // Killed from its own update on its last frame: no step or completion callback follows.
    Tween self;
    // The handle is declared first and assigned afterwards so that the callback can capture it by
    // reference. It is filled in before any step runs the callback.
    self = Tween::MoveLocalY(object, 1, 0.2f)
               .SetEase(Ease::Linear)
               .OnUpdate([&] {
                   // 0.2 s is 12 frames, so this kill comes on the frame that would have completed
                   // the tween. The end value has already been applied by then, hence Y is 1
                   // below.
                   if (frame == 12)
                       self.Kill();
               })
               .OnStepComplete(Record("never.step"))
               .OnComplete(Record("never"));
    Steps(20);
    EXPECT_FLOAT_EQ(Y(), 1);
    EXPECT_FALSE(self.IsActive());

    // Killing itself and everything of its object from its own OnComplete, then starting a new one.
    Tween chained;
    Tween first;
    first = Tween::RotateZ(object, 30, 0.1f).OnComplete([&] {
        first.Kill();
        // Asks for completion of the object's tweens from inside a completion; the one already
        // finishing must not fire again. The new tween is made after this call, so it is left
        // alone.
        Tween::Kill(object, true);
        chained = Tween::RotateZ(object, 60, 0.1f).SetEase(Ease::Linear).OnComplete(Record("chained.done"));
    });
    Steps(6);
    EXPECT_FLOAT_EQ(Z(), 30);
    EXPECT_TRUE(chained.IsActive());
    Steps(1);  // made inside the pass: moves from the next frame on
    // 30 degrees over 6 frames is 5 per frame. Made on frame 26, the chained tween takes its first
    // step on 27 and finishes on 32.
    EXPECT_NEAR(Z(), 35, 1e-3);

    // Completing itself from its own update finishes it once.
    int done = 0;
    Tween completing;
    completing = Tween::Scale(object, {2, 2, 2}, 1).OnUpdate([&] { completing.Complete(); }).OnComplete([&] {
        ++done;
    });
    Steps(2);
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(transform->LocalScale().x, 2);
    EXPECT_EQ(events, (std::vector<std::string>{}));
    Steps(10);
    EXPECT_EQ(events, (std::vector<std::string>{"chained.done@32"}));
}

TEST_F(TweenTest, RotateZ_NearestWayUnlessRelative) {
    struct Case {
        const char* name;
        float start, angle;
        bool relative;
        float mid, end;
    };
    // The turn is target minus start, brought to at most half a turn either way. From 350 to 10 is
    // -340, which becomes +20 and ends on 370, not 10. From 0 to 270 becomes -90. An exact half
    // turn flips its sign: +180 goes down and -180 goes up. Relative rows skip all this and add
    // the angle as given: 30 - 720 = -690.
    const Case cases[] = {
        {"quarter turn", 0, 90, false, 45, 90},
        {"across zero goes the short way", 350, 10, false, 360, 370},
        {"three quarters turns back", 0, 270, false, -45, -90},
        {"full turn away is no turn", 0, 360, false, 0, 0},
        {"half turn up goes down", 10, 190, false, -80, -170},
        {"half turn down goes up", 10, -170, false, 100, 190},
        {"start read as [0, 360)", 370, 100, false, 415, 460},
        {"relative full turn", 0, 360, true, 180, 360},
        {"relative two turns back", 30, -720, true, -330, -690},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transform->SetLocalEulerAngles({0, 0, c.start});
        Tween::RotateZ(object, c.angle, 1).SetEase(Ease::Linear).SetRelative(c.relative);
        Steps(30);
        EXPECT_NEAR(Z(), c.mid, 1e-2);
        Steps(30);
        EXPECT_NEAR(Z(), c.end, 1e-2);
    }
}

TEST_F(TweenTest, RotateZ_WorldSpaceFollowsTheWorldAngle) {
    SceneObject* parent = scene.CreateObject("Spawn");
    parent->GetTransform()->SetLocalEulerAngles({0, 0, 30});
    transform->SetParent(parent->GetTransform(), false);
    Tween::RotateZ(object, 120, 1, TweenSpace::World).SetEase(Ease::Linear);
    Steps(60);
    EXPECT_NEAR(transform->Rotation(), 120, 1e-3);
    // The local angle is the world target less the parent's 30 degrees.
    EXPECT_NEAR(Z(), 90, 1e-3);
}

TEST_F(TweenTest, RotationProgram_EachStepTurnsFurtherFromTheAngleReached) {
    // Every step starts from the positive angle reached and asks for current + step.
    const float steps[] = {100, -60, 180};
    int index = 0;
    // The function hands a copy of itself to each tween, and every copy refers to these locals, so
    // they must outlive the steps below. The chain has no end of its own.
    std::function<void()> next = [&] {
        // Brings the angle into the range from 0 up to 360. The inner fmod keeps the sign, so -140
        // needs the added turn: -140 + 360 = 220; the outer one takes the extra turn off angles
        // that were positive already.
        float current = std::fmod(std::fmod(Z(), 360.0f) + 360.0f, 360.0f);
        float step = steps[index++ % 3];
        Tween::RotateZ(object, current + step, 0.5f)
            .SetEase(AnimationCurve::Linear(0, 0, 1, 1))
            .OnComplete(next);
    };
    next();
    Steps(30);
    EXPECT_NEAR(Z(), 100, 1e-2);
    Steps(30);
    EXPECT_NEAR(Z(), 40, 1e-2);
    Steps(30);                     // a step made in a callback starts on the next frame
    // The request was 40 + 180 = 220, an exact half turn up, which goes down to 40 - 180 = -140.
    // The next step reads that as 220 and asks for 320, a turn of +100 that ends on -40.
    EXPECT_NEAR(Z(), -140, 1e-2);  // the half turn went the other way
    Steps(30);
    EXPECT_NEAR(Z(), -40, 1e-2);
}

TEST_F(TweenTest, ZeroDuration_AppliesAtOnce_CompletesOnTheNextPass) {
    Tween::RotateZ(object, -90, 0).OnComplete(Record("turned"));
    // The value is there before any step, while the completion waits for the next pass, which
    // leaves time to attach the callback after the factory returns.
    EXPECT_FLOAT_EQ(Z(), -90);
    EXPECT_TRUE(events.empty());
    Steps(1);
    EXPECT_EQ(events, (std::vector<std::string>{"turned@1"}));

    // Held back by a delay or a sequence, it waits like any other tween.
    Tween::MoveLocalY(object, 5, 0).SetDelay(0.5f);
    EXPECT_FLOAT_EQ(Y(), 0);
    // The delay is 30 frames, so frame 29 must still show the old value.
    Steps(29);
    EXPECT_FLOAT_EQ(Y(), 0);
    Steps(1);
    EXPECT_FLOAT_EQ(Y(), 5);
    Tween::Sequence(object).AppendInterval(0.5f).Append(Tween::Scale(object, {3, 3, 3}, 0));
    EXPECT_FLOAT_EQ(transform->LocalScale().x, 1);
    Steps(30);
    EXPECT_FLOAT_EQ(transform->LocalScale().x, 3);
}

TEST_F(TweenTest, Handles_AreGenerationChecked) {
    Tween old = Tween::MoveLocalY(object, 1, 0.1f);
    Steps(10);
    EXPECT_FALSE(old.IsActive());
    Tween reused = Tween::MoveLocalY(object, 2, 1);
    // The new tween sits in the old one's slot. Without that, the calls on the old handle below
    // would prove nothing about the generation check.
    EXPECT_EQ(reused.Id().index, old.Id().index);
    old.Kill();
    old.Complete();
    EXPECT_TRUE(reused.IsActive());
    EXPECT_FALSE(Tween().IsActive());
    // A handle that refers to no tween accepts the whole chain of calls and does nothing.
    Tween().SetLoops(2).OnComplete([] {}).Kill();
}

TEST_F(TweenTest, Complete_EndlessTweenEndsItsCurrentPlay) {
    int done = 0;
    Tween t = Tween::MoveLocalY(object, 1, 1)
                  .SetEase(Ease::Linear)
                  .SetLoops(-1, LoopType::Incremental)
                  .OnComplete([&] { ++done; });
    Steps(90);
    // One play is finished and the second is half done. Completing an endless tween ends the play
    // it is in, so the value goes to 2 and the completion fires once.
    EXPECT_NEAR(Y(), 1.5f, 1e-4);
    t.Complete();
    EXPECT_FLOAT_EQ(Y(), 2);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(t.IsActive());
}

TEST(TweenWithoutSystemTest, FactoriesReturnInertHandles) {
    LogCapture capture;
    Engine engine;
    SceneObject* object = engine.CreateScene("Test").CreateObject("A");
    // A zero duration would take effect immediately if a tween were made, so the angle still being
    // 0 at the end shows that none was.
    Tween t = Tween::RotateZ(object, 90, 0).OnComplete([] { FAIL(); });
    Sequence s = Tween::Sequence(object).Append(t).AppendInterval(1);
    engine.Step(kFrame);
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(s.IsActive());
    EXPECT_FALSE(Tween::IsTweening(object));
    EXPECT_FLOAT_EQ(object->GetTransform()->LocalEulerAngles().z, 0);
}

}  // namespace
