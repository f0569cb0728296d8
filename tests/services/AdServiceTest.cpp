/*
 * Checks the advertising services frame by frame, without a real advertisement. The first half
 * runs one set of contract tests over both LocalAdService and FakeAdService, with an AdSubject
 * supplying the steps that differ: making the service, closing an advertisement early and watching
 * a video to its end. The second half tests what only one of them has: the local service's timing,
 * cards and banner, seen through a view that records its calls, and the fake's request log and
 * held start-up. Services is shared by all tests, so each one resets it and attaches its own
 * engine before use.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "services/FakeAdService.h"
#include "services/LocalAdService.h"
#include "services/Services.h"

using namespace services;
using engine::LogCapture;

namespace {

// Sixty steps make one second, so the frame counts below read as times: Step(30) is half a second.
constexpr float kFrame = 1 / 60.0f;

void StepFrames(engine::Engine& engine, int frames) {
    for (int i = 0; i < frames; ++i)
        engine.Step(kFrame);
}

// Sets all four kinds of advertisement to the same availability and picks short, whole times:
// ready without delay, closable after 1 s (60 frames), a rewarded video of 3 s (180 frames). The
// subject's steps and the local tests count on these numbers.
AdsConfig LocalConfig(bool available) {
    AdsConfig config = ServicesConfig::Defaults().ads;
    config.banner = config.appOpen = config.interstitial = config.rewarded = available;
    config.startupSeconds = 0;
    config.closeDelaySeconds = 1;
    config.rewardedSeconds = 3;
    return config;
}

// One implementation of AdService and how a player ends its advertisements.
struct AdSubject {
    std::string name;
    // Returns a service that is not yet initialized; Install does that. With false, it has nothing
    // to show.
    std::function<std::shared_ptr<AdService>(bool available)> make;
    // The player closes the advertisement up now before its end.
    std::function<void(AdService&, engine::Engine&)> closeEarly;
    // The player watches the rewarded video up now to its end.
    std::function<void(AdService&, engine::Engine&)> watchToEnd;
};

void PrintTo(const AdSubject& subject, std::ostream* out) {
    *out << subject.name;
}

// The casts hold because make built the same type. closeEarly first proves that Close is refused,
// then waits out the 1 s delay with 60 frames; watchToEnd runs the 180 frames of the 3 s video.
AdSubject LocalSubject() {
    return {"Local", [](bool available) { return std::make_shared<LocalAdService>(LocalConfig(available)); },
            [](AdService& ads, engine::Engine& engine) {
                auto& local = static_cast<LocalAdService&>(ads);
                ASSERT_FALSE(local.Close()) << "the close button waits for its delay";
                StepFrames(engine, 60);
                ASSERT_TRUE(local.Close());
            },
            [](AdService&, engine::Engine& engine) { StepFrames(engine, 3 * 60); }};
}

AdSubject FakeSubject() {
    return {"Fake",
            [](bool available) {
                auto fake = std::make_shared<FakeAdService>();
                // Without this the fake ends its advertisements by itself in the next frame, and
                // the tests could not look at one that is still up.
                fake->adsEndThemselves = false;
                fake->interstitialAvailable = fake->rewardedAvailable = fake->appOpenReady = available;
                return fake;
            },
            [](AdService& ads, engine::Engine&) { static_cast<FakeAdService&>(ads).CloseAd(); },
            [](AdService& ads, engine::Engine&) { static_cast<FakeAdService&>(ads).FinishRewarded(true); }};
}

// The contract every advertising service keeps, checked on the local stand-in and on the fake
// that other layers' tests rely on, so the two cannot drift apart.
class AdContractTest : public ::testing::TestWithParam<AdSubject> {
protected:
    void SetUp() override { Install(true); }
    void TearDown() override { Services::Reset(); }

    // Puts a fresh service in place and starts it. SetUp calls it with everything available; a
    // test may call it again with false to swap the service. Services is reset first so that
    // nothing from the service before it carries over.
    void Install(bool available) {
        Services::Reset();
        Services::AttachTo(engine);
        ads = GetParam().make(available);
        Services::SetAds(ads);
        bool started = false;
        ads->Initialize([&] { started = true; });
        // Two frames, because becoming ready and answering are separate: with a start-up time of 0
        // the local service is ready after the first and runs the callback in the second.
        Step(2);
        ASSERT_TRUE(started);
    }
    void Step(int frames = 1) { StepFrames(engine, frames); }

    // Declared first, so it is destroyed last and outlives both the service and the engine.
    LogCapture log;
    engine::Engine engine;
    std::shared_ptr<AdService> ads;
};

}  // namespace

TEST_P(AdContractTest, RewardedVideoWatchedToTheEndAnswersTrueOnce) {
    ASSERT_TRUE(ads->IsRewardedAvailable());
    std::vector<bool> answers;
    ads->ShowRewarded([&](bool watched) { answers.push_back(watched); });
    EXPECT_TRUE(Services::BlocksInput()) << "the video covers the screen";
    GetParam().watchToEnd(*ads, engine);
    // Two more seconds after the end, to catch a second answer.
    Step(120);
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_FALSE(Services::BlocksInput());
}

TEST_P(AdContractTest, RewardedVideoClosedEarlyAnswersFalseOnce) {
    std::vector<bool> answers;
    ads->ShowRewarded([&](bool watched) { answers.push_back(watched); });
    GetParam().closeEarly(*ads, engine);
    // Five seconds run well past the 3 s the video would have lasted, so an answer from its normal
    // end would show up as a second entry.
    Step(5 * 60);
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_P(AdContractTest, InterstitialClosedCallbackRunsOnceAfterItIsClosed) {
    ASSERT_TRUE(ads->IsInterstitialAvailable());
    int closed = 0;
    ads->ShowInterstitial([&] { ++closed; });
    EXPECT_FALSE(ads->IsInterstitialAvailable()) << "one advertisement at a time";
    // Ten frames are fewer than the 60 of the close delay, and nothing has asked for a close yet.
    Step(10);
    EXPECT_EQ(closed, 0) << "still up: the player has not closed it";
    GetParam().closeEarly(*ads, engine);
    // closeEarly does not step the engine after closing, so a count of 0 here shows that the
    // callback is put off to a later frame. Code that shows an advertisement can rely on not being
    // called back from within the close.
    EXPECT_EQ(closed, 0) << "never inside the call that closed it";
    Step(120);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(ads->IsInterstitialAvailable());
}

// The tap that closes an advertisement belongs to it; the game sees taps again from the next frame.
TEST_P(AdContractTest, InputStaysBlockedUntilTheEndOfTheClosingFrame) {
    ads->ShowInterstitial();
    EXPECT_TRUE(Services::BlocksInput());
    GetParam().closeEarly(*ads, engine);
    // No frame has passed since the close, so the block must still stand; the single step below
    // lifts it.
    EXPECT_TRUE(Services::BlocksInput());
    Step();
    EXPECT_FALSE(Services::BlocksInput());
}

TEST_P(AdContractTest, WithNothingAvailableEveryShowStillAnswersOnce) {
    // Replaces the service SetUp installed with one that has nothing to show.
    Install(false);
    EXPECT_FALSE(ads->IsInterstitialAvailable());
    EXPECT_FALSE(ads->IsRewardedAvailable());
    int closed = 0;
    std::vector<bool> answers;
    ads->ShowInterstitial([&] { ++closed; });
    ads->ShowRewarded([&](bool watched) { answers.push_back(watched); });
    ads->ShowAppOpen();
    // Asked before any step: a request that shows nothing must not block input even for the rest
    // of this frame. ShowAppOpen takes no callback here, so this is the only check on it.
    EXPECT_FALSE(Services::BlocksInput());
    Step(3);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(answers, std::vector<bool>{false});
}

// A second request while one advertisement is up is answered at once as not shown, and the
// first one goes on undisturbed.
TEST_P(AdContractTest, ASecondShowWhileOneIsUpIsAnsweredAsNotShown) {
    std::vector<bool> first, second;
    int closed = 0;
    ads->ShowRewarded([&](bool watched) { first.push_back(watched); });
    ads->ShowRewarded([&](bool watched) { second.push_back(watched); });
    ads->ShowInterstitial([&] { ++closed; });
    // One frame is enough for both refused requests to be answered, while the first video stays up
    // and silent.
    Step();
    EXPECT_EQ(second, std::vector<bool>{false});
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(first.empty());
    GetParam().watchToEnd(*ads, engine);
    Step();
    EXPECT_EQ(first, std::vector<bool>{true});
}

// Each contract test runs once per subject, as Local and as Fake. Another implementation joins by
// adding its AdSubject to this list.
INSTANTIATE_TEST_SUITE_P(Implementations, AdContractTest, ::testing::Values(LocalSubject(), FakeSubject()),
                         [](const auto& info) { return info.param.name; });

// ---- the local stand-in ------------------------------------------------------------------------

namespace {

// Writes down what the service asks its view to draw.
class RecordingAdView : public AdView {
public:
    // Keeps a reference to the caller's list, which must therefore outlive the view.
    explicit RecordingAdView(std::vector<std::string>& calls) : calls(calls) {}
    void ShowBanner(BannerPosition position, const HouseAd& ad) override {
        calls.push_back(std::string("banner ") + (position == BannerPosition::Bottom ? "bottom " : "top ") +
                        ad.sprite);
    }
    void HideBanner() override { calls.push_back("banner hidden"); }
    // The call is written down before the answer, so a refused card is recorded too. The number is
    // the value of AdCard, as in "card 1 knife_07" for an interstitial. Returning false tells the
    // service that nothing was drawn.
    bool ShowCard(const AdCardState& state) override {
        calls.push_back("card " + std::to_string(int(state.card)) + " " + state.ad->sprite);
        return drawable;
    }
    // Keeps only the last progress and adds nothing to calls, so the tests can compare the whole
    // list without an entry for each update.
    void UpdateCard(const AdCardState& state) override { lastProgress = state.progress; }
    void HideCard() override { calls.push_back("card hidden"); }

    float lastProgress = 0;
    bool drawable = true;

private:
    std::vector<std::string>& calls;
};

class LocalAdServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Services::Reset();
        Services::AttachTo(engine);
    }
    void TearDown() override { Services::Reset(); }
    // Builds the service with a recording view and installs it, but leaves Initialize to the test,
    // since start-up is part of what is tested. A second call points recorder at the new view.
    std::shared_ptr<LocalAdService> Make(AdsConfig config) {
        auto ads = std::make_shared<LocalAdService>(std::move(config));
        auto view = std::make_unique<RecordingAdView>(calls);
        // Taken before the move, which leaves view empty. The service owns the view, so recorder
        // may be used only as long as that view lives.
        recorder = view.get();
        ads->SetView(std::move(view));
        Services::SetAds(ads);
        return ads;
    }
    void Step(int frames = 1) { StepFrames(engine, frames); }

    LogCapture log;
    engine::Engine engine;
    std::vector<std::string> calls;
    RecordingAdView* recorder = nullptr;
};

}  // namespace

TEST_F(LocalAdServiceTest, StartUpAnswersEveryCallerAfterItsTimeAndNothingIsAvailableBefore) {
    AdsConfig config = LocalConfig(true);
    // Half a second is 30 frames: after 29 nothing is ready, the 30th makes the service ready and
    // the 31st runs both waiting callbacks.
    config.startupSeconds = 0.5f;
    auto ads = Make(config);
    int answers = 0;
    ads->Initialize([&] { ++answers; });
    ads->Initialize([&] { ++answers; });
    Step(29);
    EXPECT_FALSE(ads->IsInitialized());
    EXPECT_FALSE(ads->IsInterstitialAvailable());
    EXPECT_FALSE(ads->IsRewardedAvailable());
    ads->ShowAppOpen();
    EXPECT_FALSE(ads->Card()) << "no app-open advertisement is ready before the start-up";
    Step();
    EXPECT_TRUE(ads->IsInitialized()) << "ready once the half second is over";
    EXPECT_TRUE(ads->IsInterstitialAvailable());
    EXPECT_EQ(answers, 0) << "the answer itself comes in the next frame";
    Step();
    EXPECT_EQ(answers, 2);

    ads->Initialize([&] { ++answers; });
    // Even with the service already started, the callback does not run inside Initialize.
    EXPECT_EQ(answers, 2);
    Step();
    EXPECT_EQ(answers, 3) << "a late caller is answered too, in the next frame";
}

TEST_F(LocalAdServiceTest, RewardedCardFillsItsBarAndOffersCloseAfterTheDelay) {
    auto ads = Make(LocalConfig(true));
    ads->Initialize({});
    Step();
    ads->ShowRewarded({});
    // Thirty frames are 0.5 s: half of the 1 s close delay is left, and the bar stands at 0.5 / 3,
    // about 0.17. Thirty more make it 1 s, when the card can be closed and 2 of the 3 seconds
    // remain.
    Step(30);
    auto card = ads->Card();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->card, AdCard::Rewarded);
    EXPECT_FALSE(card->canClose);
    EXPECT_NEAR(card->closeIn, 0.5f, 1e-3);
    EXPECT_NEAR(card->progress, 0.5f / 3, 1e-3);
    EXPECT_NEAR(recorder->lastProgress, card->progress, 1e-6);
    Step(30);
    EXPECT_TRUE(ads->Card()->canClose);
    EXPECT_NEAR(ads->Card()->secondsLeft, 2.0f, 1e-3);
}

TEST_F(LocalAdServiceTest, AppOpenAndInterstitialCardsShowHouseAdvertisementsInTurn) {
    AdsConfig config = LocalConfig(true);
    // Two entries show the turn: the first card takes knife_03 and the next one knife_07, though
    // they are of different kinds.
    config.houseAds = {{"knife_03", "A", "a"}, {"knife_07", "B", "b"}};
    auto ads = Make(config);
    ads->Initialize({});
    Step();
    ads->ShowAppOpen();
    ASSERT_TRUE(ads->Card());
    EXPECT_EQ(ads->Card()->card, AdCard::AppOpen);
    // The 1 s close delay holds for these cards as well; Close succeeds once 60 frames have
    // passed.
    Step(60);
    ASSERT_TRUE(ads->Close());
    ads->ShowInterstitial();
    Step(60);
    ASSERT_TRUE(ads->Close());
    EXPECT_EQ(calls,
              (std::vector<std::string>{"card 0 knife_03", "card hidden", "card 1 knife_07", "card hidden"}));
}

TEST_F(LocalAdServiceTest, BannerAskedBeforeTheStartUpAppearsOnceReadyAndFollowsShowAndHide) {
    AdsConfig config = LocalConfig(true);
    // A tenth of a second is 6 frames. The banner asked for before Initialize is remembered and
    // appears when they are over.
    config.startupSeconds = 0.1f;
    auto ads = Make(config);
    ads->ShowBanner(BannerPosition::Bottom);
    ads->Initialize({});
    EXPECT_FALSE(ads->BannerVisible());
    Step(6);
    EXPECT_TRUE(ads->BannerVisible());
    ads->ShowBanner(BannerPosition::Bottom);  // asked again by every screen: nothing changes
    ads->HideBanner();
    ads->ShowBanner(BannerPosition::Top);
    // The repeated request adds no entry to calls. Hiding and showing again does, with the same
    // sprite at the new place.
    EXPECT_EQ(ads->BannerAt(), BannerPosition::Top);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"banner bottom knife_02", "banner hidden", "banner top knife_02"}));

    // Both services record into the same list, so it is emptied first. It must then stay empty
    // through the swap and the request that can't be met.
    calls.clear();
    auto none = Make(LocalConfig(false));
    none->Initialize({});
    none->ShowBanner(BannerPosition::Bottom);
    Step();
    EXPECT_FALSE(none->BannerVisible());
    EXPECT_TRUE(calls.empty());
}

// A card the view cannot draw must not leave an invisible blocker: it counts as not shown.
TEST_F(LocalAdServiceTest, ACardThatCannotBeDrawnCountsAsNotShown) {
    auto ads = Make(LocalConfig(true));
    // Set before any card is asked for, so both requests below are refused by the view.
    recorder->drawable = false;
    ads->Initialize({});
    Step();
    int closed = 0;
    std::vector<bool> answers;
    ads->ShowInterstitial([&] { ++closed; });
    ads->ShowRewarded([&](bool watched) { answers.push_back(watched); });
    // Checked before any step: the refusal must leave neither a card nor a block on input, not
    // even for one frame.
    EXPECT_FALSE(ads->Card());
    EXPECT_FALSE(Services::BlocksInput());
    Step();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(answers, std::vector<bool>{false});
    // One error is logged for each of the two refused cards.
    EXPECT_EQ(log.CountOf(engine::LogLevel::Error), 2);
}

// Runs without a fixture, so it resets and attaches Services itself. The fake is used directly and
// never handed to SetAds.
TEST(FakeAdServiceTest, RecordsWhatWasAskedAndHoldsTheStartUpUntilTheTestAnswers) {
    Services::Reset();
    engine::Engine engine;
    Services::AttachTo(engine);
    FakeAdService fake;
    // Holds the answer back: five frames bring nothing, and the callback runs only in the frame
    // after CompleteInitialize.
    fake.initializeAnswers = false;
    int started = 0;
    fake.Initialize([&] { ++started; });
    StepFrames(engine, 5);
    EXPECT_EQ(started, 0);
    fake.CompleteInitialize();
    StepFrames(engine, 1);
    EXPECT_EQ(started, 1);

    fake.ShowBanner(BannerPosition::Bottom);
    fake.ShowAppOpen();
    EXPECT_EQ(fake.Showing(), AdRequest::ShowAppOpen);
    StepFrames(engine, 1);
    EXPECT_FALSE(fake.Showing()) << "ends by itself in the next frame";
    // Sets the answer a video gives when it ends by itself, here as if the player had not watched
    // it.
    fake.rewardedWatched = false;
    std::vector<bool> answers;
    fake.ShowRewarded([&](bool watched) { answers.push_back(watched); });
    fake.HideBanner();
    StepFrames(engine, 1);
    EXPECT_EQ(answers, std::vector<bool>{false});
    // Requests are kept in the order they were made, HideBanner after ShowRewarded because it was
    // asked while the video was up. CompleteInitialize is the test's own move and leaves no entry.
    EXPECT_EQ(fake.requests,
              (std::vector<AdRequest>{AdRequest::Initialize, AdRequest::ShowBanner, AdRequest::ShowAppOpen,
                                      AdRequest::ShowRewarded, AdRequest::HideBanner}));
    EXPECT_EQ(fake.Count(AdRequest::ShowInterstitial), 0);
    EXPECT_FALSE(fake.BannerShown());
    // Runs while the engine still exists, so Services is not left attached to a destroyed one.
    Services::Reset();
}
