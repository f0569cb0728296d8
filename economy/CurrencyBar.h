#pragma once

#include <functional>
#include <optional>
#include <string>

#include "economy/InventoryManager.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "framework/GamePool.h"

namespace engine {
class SceneObject;
class Text;
class UIRect;
}  // namespace engine

namespace Corvane {

// The letters after the short form's number (authored, for translations).
struct ShortFormSuffixes {
    std::string thousands = "K";
    std::string millions = "M";
    std::string billions = "B";
};

// The coin counter: a label beside a coin icon. The inventory refreshes it directly
// (SetCoinText); the reward popups call Collect, which bursts coin pictures out of the reward,
// flies them one after another into the icon and counts the label up to the new balance. The
// caller has already stored the new balance (without refreshing the label).
class CurrencyBar : public engine::Component, public CoinTextView {
public:
    engine::Ref<engine::Text> textNumber;
    // Show the short form (1.50K) instead of plain digits.
    bool useDecimalText = false;
    // Authored as thousandsSuffix, millionsSuffix and billionsSuffix.
    ShortFormSuffixes suffixes;
    // Parent of the flying coins while they fly.
    engine::Ref<engine::UIRect> tweenContainer;
    // One flying coin (its root carries a UI rectangle); usually an inactive child.
    engine::Ref<engine::SceneObject> currencyTemplate;
    // The counter's coin icon: where coins land, and the size they end at.
    engine::Ref<engine::UIRect> rectTarget;
    // Seconds of the flight into the icon.
    float tweenDuration = 0.55f;
    // Seconds between the flights of consecutive coins.
    float delayBetweenItem = 0.1f;
    // Upper bound of the random part of the burst distance, in UI units.
    float explodeForceOffset = 200;
    // Nominal seconds of the burst.
    float explodeDuration = 0.1f;

    void SetCoinText(int numb) override;
    // 1.50K, 2.50M, 1.00B from a thousand on; plain digits below (negatives included).
    static std::string DecimalText(float numb, const ShortFormSuffixes& suffixes = {});

    // Flies `numb` coins from `rectRefs` (absent: from where a pooled coin rests) into the icon
    // and counts the label from `amountFrom` to `amountTo` over tweenDuration +
    // delayBetweenItem × numb + 0.5 seconds; then runs `callback` (may be empty).
    void Collect(int amountFrom, int amountTo, int numb, engine::UIRect* rectRefs,
                 std::function<void()> callback);

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Start() override;

private:
    void Animate(engine::UIRect* target, float delay, float explodeForce, engine::UIRect* rectRef);
    engine::Routine LerpValue(float startValue, float endValue, float duration,
                              std::function<void()> callback);
    // The pool exists from the first frame; a Collect in the same frame as the counter's
    // creation makes it early.
    GamePool* Pool();

    std::optional<GamePool> currencyPool;
};

}  // namespace Corvane
