/*
 * Steps a real engine frame by frame and checks on which frame a coroutine or a delayed call
 * resumes, and what stops it. Runner's coroutines append to its log at each resume, so the log
 * gives both the order and the timetable that the tests compare. The fixture holds one engine with
 * one scene, object and Runner. Time moves only when Frames calls Step with 1/60 s, which turns
 * each wait into a fixed number of frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

constexpr float kDt = 1 / 60.0f;

class Runner : public Component {
public:
    std::vector<std::string> log;
    bool gate = false;

    Routine Waits() {
        log.push_back("start");
        co_await NextFrame();
        log.push_back("frame " + std::to_string(Engine::Current().Time().frameCount));
        co_await Seconds(0.5);
        log.push_back("half " + std::to_string(Engine::Current().Time().frameCount));
        co_await Until([this] { return gate; });
        log.push_back("gate " + std::to_string(Engine::Current().Time().frameCount));
        co_await EndOfFrame();
        log.push_back("end of frame");
    }
    Routine Inner() {
        log.push_back("inner start");
        co_await Seconds(0.1);
        log.push_back("inner done");
    }
    Routine Outer() {
        co_await Inner();
        log.push_back("outer after inner");
    }
    Routine Forever() {
        for (;;) {
            log.push_back("tick");
            co_await NextFrame();
        }
    }
};

class RoutineTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so the engine must come first: scene,
    // object and runner are each made from the one before.
    Engine engine;
    Scene& scene = engine.CreateScene("Test");
    SceneObject* object = scene.CreateObject("R");
    Runner* runner = object->AddComponent<Runner>();
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Step(kDt);
    }
};

TEST_F(RoutineTest, WaitsResumeOnTheRightFrames) {
    runner->StartRoutine(runner->Waits());
    EXPECT_EQ(runner->log, (std::vector<std::string>{"start"}));  // runs to its first wait at once
    Frames(1);
    EXPECT_EQ(runner->log.back(), "frame 1");
    Frames(29);
    EXPECT_EQ(runner->log.back(), "frame 1");
    Frames(1);  // 30 frames of 1/60 s after frame 1
    EXPECT_EQ(runner->log.back(), "half 31");
    Frames(5);
    runner->gate = true;
    // Frames 32 to 36 pass with the gate shut and frame 37 finds it open; the end-of-frame wait
    // then finishes inside that same step.
    Frames(1);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"start", "frame 1", "half 31", "gate 37", "end of frame"}));
    EXPECT_EQ(engine.LiveRoutineCount(), 0u);
}

TEST_F(RoutineTest, NestedRoutineResumesItsCaller) {
    runner->StartRoutine(runner->Outer());
    // The inner wait of 0.1 s is six frames of 1/60 s; the seventh is one to spare.
    Frames(7);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"inner start", "inner done", "outer after inner"}));
}

TEST_F(RoutineTest, RoutinesStopWithDeactivationDestructionOrHandle) {
    RoutineHandle handle = runner->StartRoutine(runner->Forever());
    Frames(2);
    // One tick inside StartRoutine and one per frame: 1 + 2 = 3.
    EXPECT_EQ(runner->log.size(), 3u);
    runner->StopRoutine(handle);
    Frames(2);
    EXPECT_EQ(runner->log.size(), 3u);
    EXPECT_FALSE(handle.Running());

    runner->log.clear();
    runner->StartRoutine(runner->Forever());
    object->SetActive(false);
    object->SetActive(true);  // coming back does not restart it
    Frames(2);
    // The single entry is the tick made inside StartRoutine, before the object was switched off.
    EXPECT_EQ(runner->log.size(), 1u);

    runner->log.clear();
    runner->StartRoutine(runner->Forever());
    Ref<Runner> ref(runner);
    engine.Destroy(object);
    Frames(2);
    EXPECT_FALSE(ref);
    EXPECT_EQ(engine.LiveRoutineCount(), 0u);
}

TEST_F(RoutineTest, DisablingTheComponentKeepsItsRoutines) {
    runner->StartRoutine(runner->Forever());
    runner->SetEnabled(false);
    Frames(2);
    EXPECT_EQ(runner->log.size(), 3u);
}

TEST_F(RoutineTest, InvokeRunsOnceAfterItsDelayAndCancelsByName) {
    int continued = 0, failed = 0;
    runner->Invoke("Continue", 0.5f, [&] { ++continued; });
    runner->Invoke("HitFailed", 0.25f, [&] { ++failed; });
    EXPECT_TRUE(runner->IsInvoking("Continue"));
    Frames(15);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(continued, 0);
    runner->CancelInvoke("Continue");
    EXPECT_FALSE(runner->IsInvoking("Continue"));
    // 45 frames have now passed, beyond the 30 that 0.5 s needs, so a call still scheduled would
    // have run.
    Frames(30);
    EXPECT_EQ(continued, 0);
    EXPECT_EQ(failed, 1);

    // A call scheduled from inside a call runs on a later frame, never in a loop.
    int chained = 0;
    std::function<void()> again = [&] {
        ++chained;
        runner->Invoke("Again", 0, again);
    };
    runner->Invoke("Again", 0, again);
    Frames(3);
    EXPECT_EQ(chained, 3);
}

}  // namespace
