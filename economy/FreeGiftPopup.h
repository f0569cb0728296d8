#pragma once

#include <string>

#include "engine/core/Object.h"
#include "framework/Popup.h"

namespace engine {
class Button;
class Text;
class UIRect;
}  // namespace engine

namespace Corvane {

// The free gift, opened as "free_gift" when a "Not Enough Coins" notice closes: a random
// number of coins, 75 to 149, offered for watching a rewarded video. The claim button closes
// it and starts the video; a video watched to the end opens the reward-granted popup
// ("item_granted") with the amount, which pays it. A new amount is drawn at every showing.
class FreeGiftPopup : public Pellmoor::Popup {
public:
    static constexpr int kMinAmount = 75;
    // Excluded.
    static constexpr int kMaxAmount = 150;

    engine::Ref<engine::Text> textAmount;
    // Not read by code.
    engine::Ref<engine::UIRect> coinMarker;
    // Bound to OnClaimButtonClicked, and to closing without a gift.
    engine::Ref<engine::Button> btnClaim;
    engine::Ref<engine::Button> btnClose;
    // The notice when no video is ready for the claim (authored, for translations).
    std::string noVideoNotice = "No Video Ads Available";

    // The amount offered in the current showing.
    int RewardAmount() const { return rewardAmount; }

    void Initialize() override;
    void OnShowing(const Pellmoor::PopupData& inData) override;
    void OnHiding() override;

    void OnClaimButtonClicked();
    void OnCloseButtonClicked();
    void ShowRewardedVideoAd();
    void OnRewardedVideoAdComplete(bool completed);
    void GiveBonus();

    void VisitFields(engine::FieldVisitor& v) override;

private:
    int rewardAmount = 0;
    // The amount of the video being watched: kept apart from rewardAmount, which a new
    // showing draws again.
    int offeredAmount = 0;
};

}  // namespace Corvane
