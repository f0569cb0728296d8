/*
 * Turns one showing of the popup into one coin payment. OnShowing takes the amount from the input
 * data and notes the balance; the claim button merely hides the popup, and OnHiding does the
 * paying and starts the counter's animation.
 */
#include "economy/ItemGrantedPopup.h"

#include <algorithm>
#include <any>
#include <limits>
#include <string>

#include "economy/CurrencyBar.h"
#include "economy/InventoryManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(RewardGrantedPopup);

void RewardGrantedPopup::Initialize() {
    Popup::Initialize();
    // The listener holds a Ref and tests it, so a click after this component is gone does nothing.
    engine::Ref<RewardGrantedPopup> self(this);
    if (engine::Button* button = btnClaim.Get())
        button->AddListener([self] {
            if (self)
                self->OnClaimButtonClicked();
        });
    else
        engine::Log::Error("RewardGrantedPopup: " + GetSceneObject()->Name() + ": btnClaim is not set");
}

void RewardGrantedPopup::OnShowing(const Pellmoor::PopupData& inData) {
    // The pointer form of any_cast gives null on another type instead of throwing, so even an
    // unsigned 50 is refused.
    const int* amount = inData.empty() ? nullptr : std::any_cast<int>(&inData.front());
    if (amount && *amount >= 0) {
        rewardAmount = *amount;
    } else {
        // Only the free gift opens this popup; anything else is a fault of its opener, and a
        // popup that cannot tell the amount pays nothing.
        engine::Log::Error(
            "RewardGrantedPopup: the input data must start with the amount as a non-negative int");
        // Clears the amount of an earlier showing, which OnHiding would otherwise pay again.
        rewardAmount = 0;
    }
    InventoryManager* inventory = InventoryManager::Instance();
    coinsFrom = inventory ? inventory->Coin() : 0;
    if (textAmount)
        textAmount->SetText(std::to_string(rewardAmount));
}

void RewardGrantedPopup::OnClaimButtonClicked() {
    Hide(false);
}

// The sum is made in long long before it is capped: 120 + 50 gives 170, while 2147483640 + 50
// gives 2147483647 instead of overflowing.
void RewardGrantedPopup::OnHiding() {
    Popup::OnHiding();
    // Held inside int, as the inventory holds the balance.
    coinsTo = static_cast<int>(std::min<long long>(static_cast<long long>(coinsFrom) + rewardAmount,
                                                   std::numeric_limits<int>::max()));
    InventoryManager* inventory = InventoryManager::Instance();
    if (!inventory) {
        engine::Log::Error("RewardGrantedPopup: no inventory in the scene; " + std::to_string(rewardAmount) +
                           " coins could not be paid");
        return;
    }
    // Paid before the counter is looked up, so a scene without one loses just the animation.
    inventory->AddCoins(rewardAmount, false);
    if (auto* counter = engine::Engine::Current().FindFirstObjectOfType<CurrencyBar>())
        counter->Collect(coinsFrom, coinsTo, kFlyingCoins, coinMarker.Get(), nullptr);
}

void RewardGrantedPopup::VisitFields(engine::FieldVisitor& v) {
    Popup::VisitFields(v);
    v.Field("textAmount", textAmount);
    v.Field("coinMarker", coinMarker);
    v.Field("btnClaim", btnClaim);
}

}  // namespace Corvane
