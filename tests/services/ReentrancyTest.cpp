#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "services/FakeServices.h"
#include "services/LocalAdService.h"
#include "services/LocalGameServices.h"
#include "services/Services.h"

using namespace services;

namespace {

// Runs one request from inside a frame's Update, as game code does.
class Asker : public engine::Component {
public:
    std::function<void()> ask;

protected:
    void Update() override {
        if (auto once = std::exchange(ask, {}))
            once();
    }
};

// Runs one request in the input phase, before the services' turn: where a UI button's click
// handler runs.
class EarlyAsker : public engine::EngineSystem {
public:
    std::function<void()> ask;
    void Input() override {
        if (auto once = std::exchange(ask, {}))
            once();
    }
};

using Answer = std::function<void()>;
struct Request {
    const char* name;
    std::function<void(Answer)> ask;  // makes the request; the callback calls `Answer`
};

const Request kRequests[] = {
    {"Initialize", [](Answer a) { Services::Ads().Initialize(a); }},
    {"ShowInterstitial", [](Answer a) { Services::Ads().ShowInterstitial(a); }},
    {"ShowRewarded", [](Answer a) { Services::Ads().ShowRewarded([a](bool) { a(); }); }},
    {"SignIn", [](Answer a) { Services::Games().SignIn([a](bool) { a(); }); }},
    {"ReadScore",
     [](Answer a) { Services::Games().ReadScore(kStageLeaderboard, [a](std::int64_t) { a(); }); }},
};

enum class Wiring { Local, LocalNothingAvailable, Fakes, Missing };
const char* NameOf(Wiring wiring) {
    static const char* const names[] = {"Local", "LocalNothingAvailable", "Fakes", "Missing"};
    return names[int(wiring)];
}
void PrintTo(Wiring wiring, std::ostream* out) {
    *out << NameOf(wiring);
}

class ReentrancyTest : public ::testing::TestWithParam<Wiring> {
protected:
    void SetUp() override {
        Services::Reset();
        early = engine.AddSystem<EarlyAsker>();
        Services::AttachTo(engine);
        const Wiring setup = GetParam();
        if (setup == Wiring::Fakes) {
            fakes = std::make_unique<FakeServices>(&engine);
            fakes->games->signedIn = true;
        } else if (setup != Wiring::Missing) {
            AdsConfig ads = ServicesConfig::Defaults().ads;
            ads.startupSeconds = 0;
            ads.closeDelaySeconds = 0.1f;
            ads.rewardedSeconds = 0.2f;
            if (setup == Wiring::LocalNothingAvailable)
                ads.interstitial = ads.rewarded = false;
            localAds = std::make_shared<LocalAdService>(ads);
            auto games = std::make_shared<LocalGameServices>(ServicesConfig::Defaults().gameServices);
            games->SignIn({});
            Services::SetAds(localAds);
            Services::SetGames(games);
        }
        Services::Ads().Initialize({});
        Step();
    }
    void TearDown() override {
        fakes.reset();
        Services::Reset();
    }
    void Step() {
        engine.Step(1 / 60.0f);
        // The player closes a card as soon as it lets them.
        if (localAds && localAds->Card() && localAds->Card()->canClose)
            localAds->Close();
    }

    engine::LogCapture log;
    engine::Engine engine;
    std::unique_ptr<FakeServices> fakes;
    std::shared_ptr<LocalAdService> localAds;
    EarlyAsker* early = nullptr;
};

}  // namespace

// Every answer comes in a later frame than its request, never from inside the call that asked,
// and only once; also when the service has nothing to give or is missing altogether.
// Every answer comes in a later frame than its request, never from inside the call that asked,
// and only once; also when the service has nothing to give or is missing altogether. Requests
// are made from an Update and from the input phase before the services' turn (a button click).
TEST_P(ReentrancyTest, CallbacksNeverRunInsideTheCallThatAskedAndComeOnce) {
    auto* asker = engine.CreateScene("test").CreateObject("asker")->AddComponent<Asker>();
    for (bool fromClick : {false, true}) {
        for (const Request& request : kRequests) {
            SCOPED_TRACE(std::string(request.name) + (fromClick ? " from a click" : " from an update"));
            bool inside = false;
            long long askedIn = 0;
            std::vector<long long> answeredIn;
            auto ask = [&] {
                askedIn = engine.Time().frameCount;
                inside = true;
                request.ask([&] {
                    EXPECT_FALSE(inside) << "answered inside the call that asked";
                    answeredIn.push_back(engine.Time().frameCount);
                });
                inside = false;
            };
            (fromClick ? early->ask : asker->ask) = ask;
            for (int i = 0; i < 120; ++i)
                Step();
            const bool mayStaySilent =
                GetParam() == Wiring::Missing && std::string(request.name) == "ReadScore";
            if (mayStaySilent)
                continue;
            ASSERT_EQ(answeredIn.size(), 1u);
            EXPECT_GT(answeredIn[0], askedIn);
        }
    }
}

std::string WiringName(const ::testing::TestParamInfo<Wiring>& info) {
    return NameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(Wirings, ReentrancyTest,
                         ::testing::Values(Wiring::Local, Wiring::LocalNothingAvailable, Wiring::Fakes,
                                           Wiring::Missing),
                         WiringName);
