/*
 * Displays the coin balance and flies pooled coins to it. Start grants the first-run coins or
 * shows the stored balance; AnimateCoins launches one coin per source rectangle, each with six
 * parallel animations and a routine that steps the label when the coin lands. The flight is
 * display only: the amounts come from the caller and the stored balance is not touched. Coins go
 * back to coinPool when their animations finish.
 */
#include "economy/InventoryPanel.h"

#include <string>

#include "economy/CurrencyBar.h"
#include "economy/InventoryManager.h"
#include "economy/Utilities.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "framework/Motion.h"
#include "framework/SoundManager.h"
#include "framework/UIAnimation.h"
#include "gameplay/GameManager.h"

namespace Corvane {

void InventoryPanel::SetCoinsText(int coins) {
    engine::Text* label = textCoins.Get();
    // Without a label there is nothing to write, and coins can still fly.
    if (!label)
        return;
    // One label, one format: where the coin counter writes this label too, the panel writes it
    // the counter's way, or the label would switch between "1000" and "1.00K".
    if (auto* bar = label->GetSceneObject()->GetComponentInParent<CurrencyBar>();
        bar && bar->textNumber == label) {
        bar->SetCoinText(coins);
        return;
    }
    label->SetText(std::to_string(coins));
}

// Builds the pool on first use and keeps it for the panel's life, so the returned pointer stays
// valid that long. An unset coinTemplate gives the pool a null prototype.
GamePool* InventoryPanel::Pool() {
    if (!coinPool) {
        engine::SceneObject* prototype = coinTemplate ? coinTemplate->GetSceneObject() : nullptr;
        coinPool.emplace(Pellmoor::PoolTemplate(prototype), 1, animationContainer.Get());
    }
    return &*coinPool;
}

void InventoryPanel::Start() {
    // Creates the pool on the first frame instead of during the first flight.
    Pool();
    GameManager* manager = GameManager::Instance();
    InventoryManager* inventory = InventoryManager::Instance();
    if (!inventory)
        return;
    // The first-run branch leaves the label to the coin counter, which AddCoins refreshes; later
    // starts write the label here.
    if (manager && manager->IsFirstTime()) {
        // Together: a kill in between would grant the starting coins again on the next start.
        engine::Engine::Current().Settings().Atomically([&] {
            inventory->AddCoins(startingCoin, true);
            manager->SetIsFirstTime(false);
        });
    } else {
        SetCoinsText(inventory->Coin());
    }
}

void InventoryPanel::AnimateCoins(int fromCoinAmount, int toCoinAmount,
                                  const std::vector<engine::UIRect*>& fromRects) {
    if (auto* sound = Pellmoor::SoundManager::Instance())
        sound->Play("coin");
    // An empty list plays the sound but flies no coin and leaves the label alone; the division by
    // n sits inside the loop, so it is not reached with 0.
    const auto n = static_cast<double>(fromRects.size());
    for (std::size_t i = 0; i < fromRects.size(); ++i) {
        // From 100 to 200 with three coins the label steps through 133, 166 and 200: fractions are
        // cut off, and the last step lands exactly on the target. Widening to double before
        // subtracting keeps far-apart amounts from overflowing int.
        const double step = fromCoinAmount + (static_cast<double>(toCoinAmount) - fromCoinAmount) *
                                                 static_cast<double>(i + 1) / n;
        AnimateCoin(fromRects[i], delayBetweenCoins * static_cast<float>(i), static_cast<int>(step));
    }
}

void InventoryPanel::AnimateCoin(engine::UIRect* coinRect, float startDelay, int setCoinAmountTextTo) {
    engine::SceneObject* coin = Pool()->GetObject();
    if (!coin)
        return;
    // A pooled coin may still carry animations from its last flight, which would compete with the
    // new ones.
    Pellmoor::UIAnimation::DestroyAllAnimations(coin);
    auto* rect = dynamic_cast<engine::UIRect*>(coin->GetTransform());
    if (!rect) {
        engine::Log::Error("InventoryPanel: the flying coin '" + coin->Name() + "' has no UI rectangle");
        // Handed back at once, since no animation will run to return it.
        Pool()->ReturnObjectToPool(coin);
        return;
    }
    Pellmoor::Utilities::CoverRect(rect, coinRect, animationContainer.Get());
    const engine::Vec2 landing = Pellmoor::Utilities::AnchoredPositionFor(
        rect, Pellmoor::Utilities::SwitchToRect(animateTo.Get(), animationContainer.Get()));
    // Without a target the coin keeps its own size during the flight.
    const engine::Vec2 size = animateTo ? animateTo->Size() : rect->Size();

    PlayAnimation(Pellmoor::UIAnimation::PositionX(rect, landing.x, animationDuration), startDelay);
    PlayAnimation(Pellmoor::UIAnimation::PositionY(rect, landing.y, animationDuration), startDelay);
    PlayAnimation(Pellmoor::UIAnimation::ScaleX(rect, 1, animationDuration), startDelay);
    PlayAnimation(Pellmoor::UIAnimation::ScaleY(rect, 1, animationDuration), startDelay);
    PlayAnimation(Pellmoor::UIAnimation::Width(rect, size.x, animationDuration), startDelay);
    PlayAnimation(Pellmoor::UIAnimation::Height(rect, size.y, animationDuration), startDelay);
    // The coin's animations shorten themselves with reduced motion; the wait must match them.
    StartRoutine(
        WaitThenSetCoinsText(setCoinAmountTextTo, Pellmoor::Motion::Seconds(animationDuration + startDelay)));
}

void InventoryPanel::PlayAnimation(Pellmoor::UIAnimation* anim, float startDelay) {
    if (!anim)
        return;
    // Set, like the delay, style and listener below, before Play starts the animation.
    anim->startOnFirstFrame = true;
    anim->startDelay = startDelay;
    anim->style = Pellmoor::UIAnimation::Style::EaseOut;
    engine::Ref<InventoryPanel> self(this);
    // Each of the six returns the coin; returning one already back only deactivates it again.
    anim->OnAnimationFinished.AddListener([self](engine::SceneObject* finished) {
        // The finish may arrive after the panel is gone, and its pool with it, so both are checked
        // before the coin is returned.
        if (self && finished && self->coinPool)
            self->coinPool->ReturnObjectToPool(finished);
    });
    anim->Play();
}

// Writes a full amount, not an increment, so a coin that never flew leaves no error in the later
// steps. Both arguments are taken by value because they must outlast the wait.
engine::Routine InventoryPanel::WaitThenSetCoinsText(int coinAmount, float waitTime) {
    co_await engine::Seconds{waitTime};
    SetCoinsText(coinAmount);
}

void InventoryPanel::VisitFields(engine::FieldVisitor& v) {
    v.Field("startingCoin", startingCoin);
    v.Field("textCoins", textCoins);
    v.Field("animateTo", animateTo);
    v.Field("animationContainer", animationContainer);
    v.Field("coinTemplate", coinTemplate);
    v.Field("animationDuration", animationDuration, engine::Range(0, 60));
    v.Field("delayBetweenCoins", delayBetweenCoins, engine::Range(0, 60));
}

ENGINE_REGISTER_COMPONENT(InventoryPanel);

}  // namespace Corvane
