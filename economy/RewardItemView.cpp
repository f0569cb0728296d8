/*
 * Pays one authored reward and reports back through a callback so that the caller can go on.
 * GiveReward chooses by type: coins go through GiveCoins, and the callback runs before GiveReward
 * returns; a gift box runs it later, from its popup's callback through ShowCheckmark. Paths that
 * pay nothing still run it, because a caller waiting for it would otherwise stop there.
 */
#include "economy/RewardItemView.h"

#include <algorithm>
#include <any>
#include <string>
#include <utility>

#include "economy/CurrencyBar.h"
#include "economy/InventoryManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "framework/PopupManager.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(RewardItemView);

namespace {
// A burst of more coins than this reads as noise; the count-up still covers the whole amount.
constexpr int kMaxFlyingCoins = 10;
}  // namespace

engine::UIRect* RewardItemView::RectItemRef() const {
    return rectItemRef.Get();
}

void RewardItemView::Awake() {
    // Other types keep whatever text the label was authored with, since their amount is not paid
    // as coins.
    if (textAmount && reward.type == Reward::Type::Currency) {
        // Appended rather than "+" + n: GCC 12 warns falsely (-Wrestrict) on that form at -O3.
        std::string amount = "+";
        amount += std::to_string(reward.amount);
        textAmount->SetText(amount);
    }
}

void RewardItemView::GiveReward(std::function<void()> onRewardGiven) {
    // Captures the parameter by reference, so it may be called only before GiveReward returns; the
    // popup's callback below runs later and therefore copies onRewardGiven.
    auto given = [&onRewardGiven] {
        if (onRewardGiven)
            onRewardGiven();
    };
    switch (reward.type) {
        case Reward::Type::Currency:
            GiveCoins();
            given();
            return;
        case Reward::Type::GiftBox: {
            auto* popups = Pellmoor::PopupManager::Instance();
            // Show's success is judged by the number of active popups: with 1 open before, a count
            // still at 1 afterwards means that the gift box did not open.
            const std::size_t openBefore = popups ? popups->ActivePopups().size() : 0;
            if (popups) {
                engine::Ref<RewardItemView> self(this);
                popups->Show("gift_box", {true, rectItemRef.Get()},
                             [self, onRewardGiven](bool, const Pellmoor::PopupData&) {
                                 if (self)
                                     self->ShowCheckmark(onRewardGiven);
                                 else if (onRewardGiven)
                                     onRewardGiven();
                             });
            }
            // A gift box that could not open must not hold the card up: its day goes on.
            if (!popups || popups->ActivePopups().size() == openBefore) {
                engine::Log::Error("RewardItemView: " + GetSceneObject()->Name() +
                                   ": the gift box popup could not open; the reward is skipped");
                given();
            }
            return;
        }
        case Reward::Type::Hint:
            engine::Log::Warning("RewardItemView: " + GetSceneObject()->Name() +
                                 ": a hint reward grants nothing in this game; skipped");
            given();
            return;
    }
    // Reached only when type holds a number outside the enum, such as 3; nothing is paid, but the
    // caller still goes on.
    given();
}

void RewardItemView::GiveCoins() {
    InventoryManager* inventory = InventoryManager::Instance();
    if (!inventory) {
        engine::Log::Error("RewardItemView: no inventory in the scene; " + std::to_string(reward.amount) +
                           " coins could not be paid");
        return;
    }
    // Read before AddCoins, because the counter needs the old balance as the start of its
    // count-up.
    const int from = inventory->Coin();
    inventory->AddCoins(reward.amount, false);
    // An amount of 3 sends 3 coins, 250 sends 10.
    const int flying = std::min(reward.amount, kMaxFlyingCoins);
    if (auto* counter = engine::Engine::Current().FindFirstObjectOfType<CurrencyBar>())
        counter->Collect(from, from + reward.amount, flying, rectItemRef.Get(), nullptr);
}

void RewardItemView::Block(bool active) {
    if (goBlocking)
        goBlocking->SetActive(active);
}

void RewardItemView::ShowCheckmark(std::function<void()> onRewardGiven) {
    if (onRewardGiven)
        onRewardGiven();
}

void RewardItemView::VisitFields(engine::FieldVisitor& v) {
    v.Field("reward", reward);
    v.Field("rectItemRef", rectItemRef);
    v.Field("goBlocking", goBlocking);
    v.Field("textAmount", textAmount);
}

}  // namespace Corvane
