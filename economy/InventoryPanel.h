#pragma once

#include <optional>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "framework/GamePool.h"
#include "framework/Singleton.h"

namespace engine {
class Text;
class UIRect;
}  // namespace engine

namespace Pellmoor {
class UIAnimation;
}

namespace Corvane {

// A second coin display with a fly-in of its own built on the framework's UI animation. Its
// first frame is where a first-run player receives the configured starting coins (which the
// coin counter then shows).
class InventoryPanel : public Pellmoor::SingletonComponent<InventoryPanel> {
public:
    // Coins granted on the first run.
    int startingCoin = 100;
    engine::Ref<engine::Text> textCoins;
    // Where the panel's coins land, and the size they end at.
    engine::Ref<engine::UIRect> animateTo;
    // Parent of the coins while they fly, and of their pool.
    engine::Ref<engine::UIRect> animationContainer;
    // One flying coin; the pool copies its scene object.
    engine::Ref<engine::UIRect> coinTemplate;
    // Seconds of each coin's flight, and between consecutive coins.
    float animationDuration = 0;
    float delayBetweenCoins = 0;

    // Plain digits, or the coin counter's form when the counter writes the same label.
    void SetCoinsText(int coins);
    // One coin per rectangle; the label steps from `fromCoinAmount` to `toCoinAmount` as they
    // land, the last one carrying the final amount.
    void AnimateCoins(int fromCoinAmount, int toCoinAmount, const std::vector<engine::UIRect*>& fromRects);

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Start() override;

private:
    void AnimateCoin(engine::UIRect* coinRect, float startDelay, int setCoinAmountTextTo);
    void PlayAnimation(Pellmoor::UIAnimation* anim, float startDelay);
    engine::Routine WaitThenSetCoinsText(int coinAmount, float waitTime);
    GamePool* Pool();

    std::optional<GamePool> coinPool;
};

}  // namespace Corvane
