#pragma once

#include "engine/core/Object.h"
#include "framework/Popup.h"

namespace engine {
class Button;
class Text;
class UIRect;
}  // namespace engine

namespace Corvane {

// The reward-granted popup ("item_granted"), opened by the free gift after a video watched to
// the end, with the amount as its one input value (an int). It shows the amount; however it is
// closed, the coins are added then and ten coins fly from its coin picture into the counter
// while the label counts up. It pays once per showing.
class RewardGrantedPopup : public Pellmoor::Popup {
public:
    engine::Ref<engine::Text> textAmount;
    // The popup's coin picture; the flying coins start here.
    engine::Ref<engine::UIRect> coinMarker;
    // Bound to OnClaimButtonClicked.
    engine::Ref<engine::Button> btnClaim;

    int RewardAmount() const { return rewardAmount; }
    int CoinsFrom() const { return coinsFrom; }
    int CoinsTo() const { return coinsTo; }

    void Initialize() override;
    void OnShowing(const Pellmoor::PopupData& inData) override;
    void OnHiding() override;
    void OnClaimButtonClicked();

    void VisitFields(engine::FieldVisitor& v) override;

    static constexpr int kFlyingCoins = 10;

private:
    int rewardAmount = 0;
    int coinsFrom = 0;
    int coinsTo = 0;
};

}  // namespace Corvane
