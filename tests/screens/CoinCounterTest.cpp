// The coin counter of the main scene: the short number form, the fly-in from a reward into the
// counter's icon with its count-up, and the panel's own fly-in.

#include <map>

#include "economy/CurrencyBar.h"
#include "economy/InventoryManager.h"
#include "economy/InventoryPanel.h"
#include "economy/Utilities.h"
#include "tests/screens/MainSceneFixture.h"

namespace screens_test {

using Corvane::CurrencyBar;

TEST(CurrencyBarText, ShortFormPicksTheRangeBeforeRounding) {
    const std::pair<float, const char*> cases[] = {
        {0, "0"},           {999, "999"},          {1000, "1.00K"},  {1500, "1.50K"}, {999999, "1000.00K"},
        {2500000, "2.50M"}, {1000000000, "1.00B"}, {-5000, "-5000"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(CurrencyBar::DecimalText(value), text) << value;
}

class CoinCounterTest : public MainSceneTest {
protected:
    CurrencyBar& Bar() { return *Get<CurrencyBar>("UI/CoinBar"); }
    engine::UIRect* RectAt(const std::string& path) {
        return dynamic_cast<engine::UIRect*>(Find(path)->GetTransform());
    }
    // Flying coins out of the pool now.
    std::vector<engine::UIRect*> Flying() {
        std::vector<engine::UIRect*> coins;
        for (engine::Transform* child : Find("UI/CoinBar")->GetTransform()->Children())
            if (child->GetSceneObject()->Name().rfind("FlyingCoin", 0) == 0 &&
                child->GetSceneObject()->ActiveSelf() &&
                child->GetSceneObject() != Find("UI/CoinBar/FlyingCoin"))
                coins.push_back(dynamic_cast<engine::UIRect*>(child));
        return coins;
    }
    static engine::Vec2 Centre(const engine::UIRect* r) {
        const auto c = r->WorldCorners();
        return (c[0] + c[2]) * 0.5f;
    }
};

TEST_F(CoinCounterTest, TenCoinsFlyFromTheRewardIntoTheIconWhileTheLabelCountsUp) {
    Launch();
    Corvane::InventoryManager::Instance()->SetCoin(200);
    engine::UIRect* from = RectAt(kHome + "Play");
    engine::UIRect* icon = RectAt("UI/CoinBar/Icon");
    int callbacks = 0;
    double endedAt = -1;
    const double start = Engine().Time().time;
    Bar().Collect(100, 200, 10, from, [&] {
        ++callbacks;
        endedAt = Engine().Time().time - start;
    });

    // Every coin starts over the reward, at its size.
    std::vector<engine::UIRect*> coins = Flying();
    ASSERT_EQ(coins.size(), 10u);
    for (engine::UIRect* coin : coins) {
        EXPECT_NEAR((Centre(coin) - Centre(from)).Length(), 0, 1.0f);
        EXPECT_NEAR(coin->Size().x, from->Size().x, 0.5f);
    }
    EXPECT_EQ(TextOf(kCoinText), "100");

    // Follow each coin until it goes back to the pool: it must end on the icon. Fine frames,
    // since a coin is fastest as it lands.
    std::map<engine::UIRect*, engine::Vec2> last;
    int lastShown = 100;
    bool monotonic = true;
    while (callbacks == 0 && Engine().Time().time - start < 4) {
        for (engine::UIRect* coin : coins)
            if (coin->GetSceneObject()->ActiveSelf())
                last[coin] = Centre(coin);
        Engine().Step(1 / 600.0f);
        const int shown = std::stoi(TextOf(kCoinText));
        monotonic = monotonic && shown >= lastShown;
        lastShown = shown;
    }
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(callbacks, 1);
    EXPECT_NEAR(endedAt, 2.05, 0.05);
    EXPECT_EQ(TextOf(kCoinText), "200");
    ASSERT_EQ(last.size(), 10u);
    const auto iconCorners = icon->WorldCorners();
    const float iconRadius = (iconCorners[2].x - iconCorners[0].x) * 0.5f;
    for (const auto& [coin, at] : last) {
        EXPECT_FALSE(coin->GetSceneObject()->ActiveSelf());
        // Where it was a fine frame before it landed: on the icon.
        EXPECT_LT((at - Centre(icon)).Length(), iconRadius) << "a coin ended away from the icon";
    }
    Step(10);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(CoinCounterTest, PointOfOneRectangleInAnother) {
    Launch();
    engine::UIRect* icon = RectAt("UI/CoinBar/Icon");
    engine::UIRect* bar = RectAt("UI/CoinBar");
    engine::UIRect* canvas = RectAt("UI");
    // The icon's centre is 62 units right of the bar's left edge and 2 above its middle; the
    // bar's pivot is its top-right corner.
    const engine::Vec2 inBar = Pellmoor::Utilities::SwitchToRect(icon, bar);
    EXPECT_NEAR(inBar.x, 62 - bar->Size().x, 0.01f);
    EXPECT_NEAR(inBar.y, 2 - bar->Size().y * 0.5f, 0.01f);
    // That corner is 48 units in from the canvas's, whose pivot is its centre.
    const engine::Vec2 inCanvas = Pellmoor::Utilities::SwitchToRect(bar, canvas);
    EXPECT_NEAR(inCanvas.x, 540 - 48, 0.01f);
    EXPECT_NEAR(inCanvas.y, 960 - 48, 0.01f);
}

TEST_F(CoinCounterTest, PanelCountsInStepsAsItsCoinsLand) {
    Launch();
    auto* panel = Get<Corvane::InventoryPanel>("UI/CoinBar");
    std::vector<engine::UIRect*> from = {RectAt(kHome + "Row/Knives"), RectAt(kHome + "Row/DailyReward"),
                                         RectAt(kHome + "Row/Leaderboard"), RectAt(kHome + "Play")};
    panel->AnimateCoins(0, 100, from);
    std::vector<std::string> seen;
    for (int i = 0; i < 120; ++i) {
        Step();
        const std::string shown = TextOf(kCoinText);
        if (seen.empty() || seen.back() != shown)
            seen.push_back(shown);
    }
    // Whatever it showed before, then one step per landed coin.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(seen.end() - 4, seen.end()),
              (std::vector<std::string>{"25", "50", "75", "100"}));
}

// The counter and the panel write one label: it reads the same way at start (with or without
// the first run's starting coins), after a count-up and after the panel's own coins.
TEST_F(CoinCounterTest, OneLabelHasOneFormat) {
    for (const bool firstRun : {false, true}) {
        SCOPED_TRACE(firstRun ? "first run" : "later run");
        Launch([&](GameRun& r) {
            r.engine.Settings().SetInt("coin_count", firstRun ? 900 : 1000);
            r.engine.Settings().SetInt("first_time", firstRun ? 0 : 1);
        });
        EXPECT_EQ(Corvane::InventoryManager::Instance()->Coin(), 1000);
        EXPECT_EQ(TextOf(kCoinText), "1.00K");

        Corvane::InventoryManager::Instance()->SetCoin(1010);
        Bar().Collect(1000, 1010, 3, nullptr, nullptr);
        StepSeconds(3);
        EXPECT_EQ(TextOf(kCoinText), "1.01K");

        auto* panel = Get<Corvane::InventoryPanel>("UI/CoinBar");
        panel->AnimateCoins(1010, 1500, {RectAt(kHome + "Play"), RectAt(kHome + "Row/Knives")});
        StepSeconds(3);
        EXPECT_EQ(TextOf(kCoinText), "1.50K");
    }
}

}  // namespace screens_test
