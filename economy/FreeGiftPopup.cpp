/*
 * Offers a random coin amount in return for a rewarded video. Each showing draws rewardAmount; a
 * claim copies it to offeredAmount, hides the popup and asks for the video, and a completed video
 * passes the copy on to the "item_granted" popup. No coin balance is changed here.
 */
#include "economy/FreeGiftPopup.h"

#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "framework/PopupManager.h"
#include "services/AdService.h"
#include "services/Services.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(FreeGiftPopup);

void FreeGiftPopup::Initialize() {
    Popup::Initialize();
    engine::Ref<FreeGiftPopup> self(this);
    if (engine::Button* button = btnClaim.Get())
        button->AddListener([self] {
            if (self)
                self->OnClaimButtonClicked();
        });
    else
        engine::Log::Error("FreeGiftPopup: " + GetSceneObject()->Name() + ": btnClaim is not set");
    if (engine::Button* button = btnClose.Get())
        button->AddListener([self] {
            if (self)
                self->OnCloseButtonClicked();
        });
}

void FreeGiftPopup::OnShowing(const Pellmoor::PopupData& /*inData*/) {
    // The upper bound is excluded, so the draw gives 75 to 149.
    rewardAmount = engine::Random::Range(kMinAmount, kMaxAmount);
    if (textAmount)
        textAmount->SetText(std::to_string(rewardAmount));
}

void FreeGiftPopup::OnHiding() {
    Popup::OnHiding();
}

void FreeGiftPopup::OnClaimButtonClicked() {
    // Copied before hiding: if 90 is claimed and a later showing draws 120 while the video plays,
    // 90 is still what gets granted.
    offeredAmount = rewardAmount;
    Hide(false);
    ShowRewardedVideoAd();
}

void FreeGiftPopup::OnCloseButtonClicked() {
    Hide(true);
}

void FreeGiftPopup::ShowRewardedVideoAd() {
    services::AdService& ads = services::Services::Ads();
    // The popup is already hidden at this point, so without a video the notice is the player's
    // only answer and the offer ends there.
    if (!ads.IsRewardedAvailable()) {
        if (auto* popups = Pellmoor::PopupManager::Instance())
            popups->Show("message", {noVideoNotice});
        return;
    }
    engine::Ref<FreeGiftPopup> self(this);
    // The result arrives after the popup has closed, so the callback checks that the object still
    // exists.
    ads.ShowRewarded([self](bool watchedToEnd) {
        if (self)
            self->OnRewardedVideoAdComplete(watchedToEnd);
    });
}

void FreeGiftPopup::OnRewardedVideoAdComplete(bool completed) {
    // A video broken off early grants nothing and shows no message.
    if (completed)
        GiveBonus();
}

void FreeGiftPopup::GiveBonus() {
    if (auto* popups = Pellmoor::PopupManager::Instance())
        popups->Show("item_granted", {offeredAmount});
}

void FreeGiftPopup::VisitFields(engine::FieldVisitor& v) {
    Popup::VisitFields(v);
    v.Field("textAmount", textAmount);
    v.Field("coinMarker", coinMarker);
    v.Field("btnClaim", btnClaim);
    v.Field("btnClose", btnClose);
    v.Field("noVideoNotice", noVideoNotice);
}

}  // namespace Corvane
