#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "services/AdService.h"
#include "services/GameServices.h"
#include "services/HostBridge.h"
#include "services/Services.h"

using namespace services;
using engine::LogCapture;
using engine::LogLevel;

namespace {

// Every test built on this fixture starts with an empty queue and an engine that delivers it.
class ServicesQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset comes before AttachTo, so nothing left by an earlier test can be delivered by this
        // engine.
        Services::Reset();
        Services::AttachTo(engine);
    }
    // TearDown runs before the members are destroyed, so the reset happens while the engine and
    // the log still exist.
    void TearDown() override { Services::Reset(); }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            engine.Step(1 / 60.0f);
    }

    // Declared ahead of the engine, the capture is built first and destroyed last, and so covers
    // the engine's whole life.
    LogCapture log;
    engine::Engine engine;
};

// Records the frame an Update saw, and posts from inside a frame.
class Poster : public engine::Component {
public:
    // Borrowed from the test, which must set it before frame 2, when Update first uses it.
    std::vector<std::string>* trail = nullptr;

protected:
    void Update() override {
        // Acting in one frame alone leaves exactly one question and one answer in the trail.
        if (engine::Engine::Current().Time().frameCount != 2)
            return;
        trail->push_back("asked in frame 2");
        // The callback copies the pointer to the trail and not the component, so it does not
        // depend on the poster being alive when it runs.
        Services::Post([t = trail] {
            t->push_back("answered in frame " + std::to_string(engine::Engine::Current().Time().frameCount));
        });
    }
};

}  // namespace

TEST_F(ServicesQueueTest, CallbacksComeInALaterFrameInDueOrder) {
    std::vector<std::string> order;
    // The delayed callback is posted first on purpose: order follows the due time, and the order
    // of posting decides between callbacks due together.
    Services::Post([&] { order.push_back("b, half a second"); }, 0.5f);
    Services::Post([&] { order.push_back("a, at once"); });
    Services::Post([&] { order.push_back("c, at once, posted after a"); });
    // Post has not run anything by itself, not even a callback without delay.
    EXPECT_TRUE(order.empty());

    Step();
    EXPECT_EQ(order, (std::vector<std::string>{"a, at once", "c, at once, posted after a"}));
    // That makes 29 frames in all, about 0.483 seconds, just short of the half second.
    Step(28);
    EXPECT_EQ(order.size(), 2u);
    Step();  // 30 frames of 1/60 s
    EXPECT_EQ(order.back(), "b, half a second");
    EXPECT_EQ(Services::PendingCount(), 0u);
}

TEST_F(ServicesQueueTest, PostedInsideAFrameOrACallbackWaitsForTheNextFrame) {
    std::vector<std::string> trail;
    // The component is created before its trail is set, which is fine because updates come with
    // the steps below.
    engine.CreateScene("test").CreateObject("poster")->AddComponent<Poster>()->trail = &trail;
    Step(3);
    EXPECT_EQ(trail, (std::vector<std::string>{"asked in frame 2", "answered in frame 3"}));

    long long outerFrame = 0, innerFrame = 0;
    Services::Post([&] {
        outerFrame = engine.Time().frameCount;
        Services::Post([&] { innerFrame = engine.Time().frameCount; });
    });
    // The first frame runs the outer callback and the second the inner one. Had neither run, both
    // numbers would be 0 and the check below would fail.
    Step(2);
    EXPECT_EQ(innerFrame, outerFrame + 1);
}

TEST_F(ServicesQueueTest, PostFromAnotherThreadIsDeliveredOnTheMainThread) {
    const auto mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    std::thread sdk([&] { Services::Post([&] { ranOn = std::this_thread::get_id(); }); });
    // Joining first makes sure the post has happened before the step, and that the other thread is
    // finished when the callback writes to ranOn.
    sdk.join();
    Step();
    EXPECT_EQ(ranOn, mainThread);
}

TEST_F(ServicesQueueTest, AFailingCallbackIsLoggedAndTheOthersStillRun) {
    bool second = false;
    // The throwing callback goes first, so the second can run only if delivery carries on after an
    // exception.
    Services::Post([] { throw std::runtime_error("boom"); });
    Services::Post([&] { second = true; });
    Step();
    EXPECT_TRUE(second);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
}

TEST_F(ServicesQueueTest, ResetDropsTheQueue) {
    bool ran = false;
    Services::Post([&] { ran = true; });
    Services::Reset();
    Step();
    EXPECT_FALSE(ran);
}

// Callbacks belong to the engine they were asked in; the next engine starts clean.
TEST(ServicesSystemTest, DroppingTheEngineDropsItsCallbacks) {
    // There is no fixture here, so the test clears the shared state itself.
    Services::Reset();
    {
        engine::Engine first;
        Services::AttachTo(first);
        Services::Post([] { ADD_FAILURE() << "delivered after its engine was gone"; });
    }
    // Checked before the second engine is attached, so the empty queue is due to the end of the
    // first one.
    EXPECT_EQ(Services::PendingCount(), 0u);
    engine::Engine second;
    Services::AttachTo(second);
    second.Step(1 / 60.0f);
}

TEST(ServicesSystemTest, WithoutTheSystemCallbacksWaitAndThatIsLoggedOnce) {
    Services::Reset();
    LogCapture log;
    engine::Engine bare;
    bool ran = false;
    Services::Post([&] { ran = true; });
    // A second post shows that the warning is not repeated for each callback.
    Services::Post([] {});
    bare.Step(1 / 60.0f);
    EXPECT_FALSE(ran);
    EXPECT_EQ(log.CountOf(LogLevel::Warning), 1);
    // Attaching late is enough: the callbacks that were waiting are delivered with the next step.
    Services::AttachTo(bare);
    bare.Step(1 / 60.0f);
    EXPECT_TRUE(ran);
    // Done by hand while the engine and the captured variable still exist.
    Services::Reset();
}

// A service that was never installed stands in as "not available", says so once per kind, and
// still answers whatever carries a callback, so the launch and the stage flow go on.
TEST_F(ServicesQueueTest, MissingServicesAreLoggedOnceAndAnswerAsNotAvailable) {
    // Counters and lists, rather than flags, would show a callback that is answered twice.
    int initialized = 0, closed = 0;
    std::vector<bool> rewarded, signedIn;
    bool readAnswered = false;

    Services::Ads().Initialize([&] { ++initialized; });
    EXPECT_FALSE(Services::Ads().IsInterstitialAvailable());
    EXPECT_FALSE(Services::Ads().IsRewardedAvailable());
    Services::Ads().ShowInterstitial([&] { ++closed; });
    Services::Ads().ShowRewarded([&](bool watched) { rewarded.push_back(watched); });
    Services::Ads().ShowBanner(BannerPosition::Bottom);
    Services::Games().SignIn([&](bool ok) { signedIn.push_back(ok); });
    // This read is the one request with a callback that gets no answer, so a caller is not handed
    // a made-up score.
    Services::Games().ReadScore(kBestScoreLeaderboard, [&](std::int64_t) { readAnswered = true; });
    Services::Games().SubmitScore(kStageLeaderboard, 3);
    EXPECT_FALSE(Services::Host().HasVibrator());
    Services::Host().Vibrate(50);
    EXPECT_FALSE(Services::Host().OpenUrl("https://example.com"));
    EXPECT_FALSE(Services::BlocksInput());
    Step();

    EXPECT_EQ(initialized, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(rewarded, std::vector<bool>{false});
    EXPECT_EQ(signedIn, std::vector<bool>{false});
    EXPECT_FALSE(readAnswered);
    // The six ad calls above share one warning, and so do the calls to the games service and to
    // the host.
    EXPECT_EQ(log.CountOf(LogLevel::Warning), 3) << "one line for each missing service";
}
