/*
 * Shows the coin balance and plays the reward animation. Collect starts two things that run side
 * by side: one tween sequence per coin, and a routine that counts the label up. Neither waits for
 * the other; the caller's callback follows the end of the count, not the landing of the last coin.
 * Coins are borrowed from a pool made on first use and go back at the end of their own sequence.
 * Label changes pass through SetCoinText, so the short form also applies while counting.
 */
#include "economy/CurrencyBar.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "economy/Utilities.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "framework/Motion.h"
#include "framework/SoundManager.h"

namespace Corvane {

namespace {

// Truncated toward zero, held inside int (a float near the int limits may lie just outside).
int TruncateToInt(float value) {
    const double v = std::trunc(static_cast<double>(value));
    // NaN would fail both limit checks below and reach the cast, which is undefined for it.
    if (std::isnan(v))
        return 0;
    // Compared as double because float can't hold 2147483647: it rounds to 2147483648, one too
    // large for the cast. Infinities are caught here too.
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Two digits after the point. The game never changes the C locale, so the separator is always
// a full stop; an exact binary half rounds as printf does (to even).
std::string Fixed2(float value, const std::string& suffix) {
    // Large enough for any finite input from DecimalText: the greatest float over a billion is
    // about 3.4e29, 30 digits before the point.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    std::string text = buffer;
    text += suffix;
    return text;
}

void PlaySound(const char* id) {
    if (auto* sound = Pellmoor::SoundManager::Instance())
        sound->Play(id);
}

}  // namespace

std::string CurrencyBar::DecimalText(float numb, const ShortFormSuffixes& suffixes) {
    // The range is picked before rounding, so 999999 reads 1000.00K.
    if (numb >= 1000.0f && numb < 1000000.0f)
        return Fixed2(numb / 1000.0f, suffixes.thousands);
    if (numb >= 1000000.0f && numb < 1000000000.0f)
        return Fixed2(numb / 1000000.0f, suffixes.millions);
    if (numb >= 1000000000.0f)
        return Fixed2(numb / 1000000000.0f, suffixes.billions);
    // Only values below 1000 and NaN get here, so the 1e15 bound concerns large negatives, which
    // might not fit the cast. Fractions and NaN fall through to %g: 12.5 reads 12.5.
    if (std::trunc(numb) == numb && std::fabs(numb) < 1e15f)
        return std::to_string(static_cast<long long>(numb));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(numb));
    return buffer;
}

void CurrencyBar::SetCoinText(int numb) {
    if (!textNumber)
        return;
    textNumber->SetText(useDecimalText ? DecimalText(static_cast<float>(numb), suffixes)
                                       : std::to_string(numb));
}

GamePool* CurrencyBar::Pool() {
    if (!currencyPool) {
        engine::Transform* container = GamePool::CreatePoolContainer(GetTransform(), "currency_pool");
        currencyPool.emplace(Pellmoor::PoolTemplate(currencyTemplate), 1, container);
    }
    return &*currencyPool;
}

// Without an inventory the label keeps the text it already has.
void CurrencyBar::Start() {
    Pool();
    if (auto* inventory = InventoryManager::Instance())
        SetCoinText(inventory->Coin());
}

void CurrencyBar::Collect(int amountFrom, int amountTo, int numb, engine::UIRect* rectRefs,
                          std::function<void()> callback) {
    PlaySound("coin");
    for (int i = 0; i < numb; ++i)
        Animate(rectTarget.Get(), delayBetweenItem * static_cast<float>(i), 0.1f, rectRefs);
    // With the default timings and 5 coins this is 0.55 + 0.5 + 0.5 = 1.55 seconds, before
    // Motion::Seconds. With numb at 0 no coin flies, but the count and the callback still run.
    const float duration =
        Pellmoor::Motion::Seconds(tweenDuration + delayBetweenItem * static_cast<float>(numb) + 0.5f);
    // The routine takes the callback by value, so it still owns it after Collect has returned.
    StartRoutine(LerpValue(static_cast<float>(amountFrom), static_cast<float>(amountTo), duration,
                           std::move(callback)));
}

void CurrencyBar::Animate(engine::UIRect* target, float delay, float explodeForce, engine::UIRect* rectRef) {
    engine::UIRect* container = tweenContainer.Get();
    engine::SceneObject* coin = Pool()->GetObject(container);
    if (!coin)
        return;
    auto* rect = dynamic_cast<engine::UIRect*>(coin->GetTransform());
    if (!rect) {
        engine::Log::Error("CurrencyBar: the flying coin '" + coin->Name() + "' has no UI rectangle");
        // Handed back at once, since the sequence that normally returns the coin is never built on
        // this path.
        Pool()->ReturnObjectToPool(coin);
        return;
    }
    // Read before CoverRect moves the coin. The final callback restores it, so a later flight
    // without a rectRef starts from the same resting place.
    const engine::Vec2 startPosition = rect->AnchoredPosition();

    if (rectRef)
        Pellmoor::Utilities::CoverRect(rect, rectRef, container);
    const engine::Vec2 landing =
        Pellmoor::Utilities::AnchoredPositionFor(rect, Pellmoor::Utilities::SwitchToRect(target, container));
    const engine::Vec2 landingSize = target ? target->Size() : rect->Size();

    // The draws keep this order: direction x, direction y, distance, burst time.
    engine::Vec2 direction{engine::Random::Range(-1.0f, 1.0f), 0};
    direction.y = engine::Random::Range(-1.0f, 1.0f);
    const float length = direction.Length();
    // Two draws near zero give no usable direction; the zero vector avoids the division and the
    // coin simply stays put during its burst.
    direction = length > 0.00001f ? direction / length : engine::Vec2{0, 0};
    const float distance = engine::Random::Range(0.0f, explodeForceOffset) + explodeForce;
    const float burst = Pellmoor::Motion::Seconds(explodeDuration + engine::Random::Range(-0.05f, 0.05f));
    const float flight = Pellmoor::Motion::Seconds(tweenDuration);
    delay = Pellmoor::Motion::Seconds(delay);

    // The lambdas below outlive this call, so they hold a Ref and test it on each use rather than
    // keep a raw pointer to a coin that may be destroyed.
    engine::Ref<engine::UIRect> coinRect(rect);
    auto getPosition = [coinRect] { return coinRect ? coinRect->AnchoredPosition() : engine::Vec2{}; };
    auto setPosition = [coinRect](engine::Vec2 p) {
        if (coinRect)
            coinRect->SetAnchoredPosition(p);
    };
    // Measured from where the coin is now, after any CoverRect, not from startPosition.
    const engine::Vec2 burstTo = rect->AnchoredPosition() + direction * distance;

    engine::Sequence sequence = engine::Tween::Sequence(coin);
    sequence.Append(
        engine::Tween::To(coin, getPosition, setPosition, burstTo, burst).SetEase(engine::Ease::InBack));
    // The burst, then a pause as long as the burst plus this coin's place in the stagger.
    sequence.AppendInterval(burst + delay);
    // The flight starts at twice the burst plus the delay. For the third coin, with a burst of 0.1
    // and a delay of 0.2, that is 0.4 seconds; a flight of 0.55 then lands at 0.95.
    sequence.Append(
        engine::Tween::To(coin, getPosition, setPosition, landing, flight).SetEase(engine::Ease::InBack));
    // Joined, not appended: the coin changes size during the flight, over the same number of
    // seconds.
    sequence.Join(engine::Tween::To(
        coin, [coinRect] { return coinRect ? coinRect->Size() : engine::Vec2{}; },
        [coinRect](engine::Vec2 s) {
            if (coinRect)
                coinRect->SetSize(s);
        },
        landingSize, flight));
    // The bar may be gone before the coin lands, and its pool with it, so the callback checks for
    // both.
    engine::Ref<CurrencyBar> self(this);
    engine::Ref<engine::SceneObject> coinObject(coin);
    sequence.AppendCallback([self, coinRect, coinObject, startPosition] {
        if (coinRect)
            coinRect->SetAnchoredPosition(startPosition);
        if (self && coinObject && self->currencyPool)
            self->currencyPool->ReturnObjectToPool(coinObject.Get());
    });
}

engine::Routine CurrencyBar::LerpValue(float startValue, float endValue, float duration,
                                       std::function<void()> callback) {
    float t = 0;
    // A duration of zero skips the loop, and with it the division by duration.
    while (t < duration) {
        const float v = startValue + engine::Clamp01(t / duration) * (endValue - startValue);
        // Advanced after v is computed, so the first pass shows startValue itself. From 100 to 200
        // over 1 second, t = 0.255 gives 125.5 and the label reads 125.
        t += engine::Time().deltaTime;
        SetCoinText(TruncateToInt(v));
        co_await engine::NextFrame();
    }
    // The loop ends without having shown t = duration, so the final value is set here.
    SetCoinText(TruncateToInt(endValue));
    // Calling an empty std::function would throw.
    if (callback)
        callback();
}

// The suffix struct is flattened into three separate names. The pool is left out, as it is built
// at run time from currencyTemplate.
void CurrencyBar::VisitFields(engine::FieldVisitor& v) {
    v.Field("textNumber", textNumber);
    v.Field("useDecimalText", useDecimalText);
    v.Field("thousandsSuffix", suffixes.thousands);
    v.Field("millionsSuffix", suffixes.millions);
    v.Field("billionsSuffix", suffixes.billions);
    v.Field("tweenContainer", tweenContainer);
    v.Field("currencyTemplate", currencyTemplate);
    v.Field("rectTarget", rectTarget);
    v.Field("tweenDuration", tweenDuration, engine::Range(0, 60));
    v.Field("delayBetweenItem", delayBetweenItem, engine::Range(0, 60));
    v.Field("explodeForceOffset", explodeForceOffset, engine::Range(0, 10000));
    v.Field("explodeDuration", explodeDuration, engine::Range(0, 60));
}

ENGINE_REGISTER_COMPONENT(CurrencyBar);

}  // namespace Corvane
