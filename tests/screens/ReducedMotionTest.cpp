// Reduced motion: the settings popup's switch is stored and read back; with it on the interface's
// motion (popups, the coin fly-in) ends sooner while every timing of play stays as it was.

#include <tuple>
#include <vector>

#include "economy/CurrencyBar.h"
#include "economy/InventoryManager.h"
#include "framework/Motion.h"
#include "framework/ToggleSlider.h"
#include "tests/screens/MainSceneFixture.h"

namespace screens_test {

namespace {

const std::string kMotionToggle = "UI/Popups/SettingsPopup/Panel/Motion/Toggle";
const std::string kPanel = "UI/Popups/SettingsPopup/Panel";

void StoreReducedMotion(GameRun& run, bool on) {
    run.engine.Settings().SetInt(Pellmoor::Motion::kReducedMotionKey, on ? 1 : 0);
}

}  // namespace

TEST_F(MainSceneTest, ReducedMotionSwitch_IsOffByDefaultStoredAtOnceAndReadBackAfterARestart) {
    Launch();
    Press(kHome + "Settings");
    StepSeconds(0.4);
    EXPECT_FALSE(Get<Pellmoor::ToggleSlider>(kMotionToggle)->IsOn());
    EXPECT_FALSE(Store().HasKey("reduced_motion")) << "opening the popup stores nothing";

    TapAt(kMotionToggle, {0.8f, 0.5f});
    EXPECT_EQ(Store().GetInt("reduced_motion", -1), 1);
    EXPECT_TRUE(Pellmoor::Motion::IsReduced());

    Launch();
    EXPECT_TRUE(Pellmoor::Motion::IsReduced());
    Press(kHome + "Settings");
    StepSeconds(0.4);
    EXPECT_TRUE(Get<Pellmoor::ToggleSlider>(kMotionToggle)->IsOn());
    TapAt(kMotionToggle, {0.2f, 0.5f});
    EXPECT_EQ(Store().GetInt("reduced_motion", -1), 0);
    EXPECT_FALSE(Pellmoor::Motion::IsReduced());
}

TEST_F(MainSceneTest, ReducedMotion_ASettingsFileValueOtherThanOneReadsAsOff) {
    Launch([](GameRun& r) { r.engine.Settings().SetInt("reduced_motion", 7); });
    EXPECT_FALSE(Pellmoor::Motion::IsReduced());
    EXPECT_FLOAT_EQ(Pellmoor::Motion::Seconds(0.4f), 0.4f);
}

// Seconds from the press on "settings" until the panel rests, and from the close until the
// popup is gone.
class PopupMotionTest : public MainSceneTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PopupMotionTest, SettingsPopupShowsAndHidesInAQuarterOfTheTimeWithReducedMotion) {
    const bool reduced = GetParam();
    Launch([&](GameRun& r) { StoreReducedMotion(r, reduced); });
    auto* panel = dynamic_cast<engine::UIRect*>(Find(kPanel)->GetTransform());
    const float rest = panel->AnchoredPosition().y;

    Press(kHome + "Settings");
    const double pressed = Engine().Time().time;
    ASSERT_TRUE(StepUntil([&] { return std::abs(panel->AnchoredPosition().y - rest) < 0.5f; }, 2));
    const double shown = Engine().Time().time - pressed;

    Press("UI/Popups/SettingsPopup/Panel/Close");
    const double closed = Engine().Time().time;
    ASSERT_TRUE(StepUntil([&] { return !Find(kSettings)->ActiveSelf(); }, 2));
    const double hidden = Engine().Time().time - closed;

    // The popup's authored 0.3 s, or a quarter of it; Press itself steps two frames.
    const double expected = reduced ? 0.3 * Pellmoor::Motion::kReducedShare : 0.3;
    EXPECT_NEAR(shown, expected, 3.5 / 60);
    EXPECT_NEAR(hidden, expected, 3.5 / 60);
}

INSTANTIATE_TEST_SUITE_P(ReducedMotion, PopupMotionTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Reduced" : "Full"; });

class CoinFlyInMotionTest : public MainSceneTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CoinFlyInMotionTest, CoinsLandAndTheCountEndsInAQuarterOfTheTimeWithReducedMotion) {
    const bool reduced = GetParam();
    Launch([&](GameRun& r) { StoreReducedMotion(r, reduced); });
    Corvane::InventoryManager::Instance()->SetCoin(200);
    auto* bar = Get<Corvane::CurrencyBar>("UI/CoinBar");
    auto* from = dynamic_cast<engine::UIRect*>(Find(kHome + "Play")->GetTransform());
    double endedAt = -1;
    const double start = Engine().Time().time;
    bar->Collect(100, 200, 10, from, [&] { endedAt = Engine().Time().time - start; });
    ASSERT_TRUE(StepUntil([&] { return endedAt >= 0; }, 4));

    // 2.05 s at full length (see the coin counter's own test).
    EXPECT_NEAR(endedAt, reduced ? 2.05 * Pellmoor::Motion::kReducedShare : 2.05, 0.05);
    EXPECT_EQ(TextOf(kCoinText), "200");
    // Every coin is back in the pool by then: none is left hanging mid-flight.
    for (engine::Transform* child : Find("UI/CoinBar")->GetTransform()->Children()) {
        const auto* coin = child->GetSceneObject();
        if (coin->Name().rfind("FlyingCoin", 0) == 0 && coin != Find("UI/CoinBar/FlyingCoin")) {
            EXPECT_FALSE(coin->ActiveSelf()) << coin->Name();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ReducedMotion, CoinFlyInMotionTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Reduced" : "Full"; });

// Plays the same seeded run (stages cleared, then a knife on a knife) with reduced motion off
// and on, writing down the frame of every change of stage, score and state. Both must match
// frame for frame: throws, the target's turns, the 0.25 s fail, the 1.52 s clear and the
// 0.5 s to the next stage do not take their time from the interface.
TEST_F(MainSceneTest, ReducedMotion_LeavesEveryTimingOfPlayAsItIs) {
    using Change = std::tuple<int, int, int, int, int>;  // frame, stage, trunk, score, state
    auto play = [&](bool reduced) {
        // Each run from a first start.
        run.reset();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        engine::Random::InitState(11);
        Launch([&](GameRun& r) { StoreReducedMotion(r, reduced); });
        PlayFromHome();
        std::vector<Change> changes;
        int frame = 0;
        auto record = [&] {
            const Change now{frame, Manager().ActiveLevel(), Manager().TrunkLevel(), Manager().Score(),
                             static_cast<int>(Manager().GameState())};
            if (changes.empty() || std::get<1>(changes.back()) != std::get<1>(now) ||
                std::get<2>(changes.back()) != std::get<2>(now) ||
                std::get<3>(changes.back()) != std::get<3>(now) ||
                std::get<4>(changes.back()) != std::get<4>(now))
                changes.push_back(now);
        };
        auto* player = Engine().ActiveScene()->CreateObject("TestPlayer")->AddComponent<Corvane::TestPlayer>();
        auto until = [&](const std::function<bool()>& done, int maxFrames) {
            for (int i = 0; i < maxFrames && !done(); ++i, ++frame) {
                Step();
                record();
            }
            return done();
        };
        EXPECT_TRUE(until([&] { return Manager().ActiveLevel() >= 3; }, 60 * 60));
        player->failOnPurpose = true;
        EXPECT_TRUE(until([&] { return IsOpen(kFailed); }, 30 * 60));
        log.Clear();
        return changes;
    };
    const std::vector<Change> full = play(false);
    const std::vector<Change> reduced = play(true);
    ASSERT_GT(full.size(), 10u);
    EXPECT_EQ(reduced, full);
}

}  // namespace screens_test
