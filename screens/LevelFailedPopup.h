#pragma once

#include <string>

#include "engine/core/Object.h"
#include "engine/tween/Tween.h"
#include "framework/Popup.h"

namespace engine {
class Button;
class FadeGroup;
class Image;
class Text;
}  // namespace engine

namespace Corvane {

// Opened by the game manager as "level_failed" when a thrown knife strikes a stuck one, with
// the game paused. It offers one revive (a rewarded video while the video revive is still
// allowed and a video is ready, else coins), and after 2.5 seconds the ways out: restart the
// stage from a score of 0, or go home. Interstitials come on the 2nd, 4th… restart and on the
// 3rd, 6th… way home of the same stage.
class LevelFailedPopup : public Pellmoor::Popup {
public:
    engine::Ref<engine::Text> textCostRevive;
    engine::Ref<engine::Button> btnReviveByAds;
    engine::Ref<engine::Button> btnReviveByCoin;
    // Background bar of the title; its fill amount is animated.
    engine::Ref<engine::Image> imgTitleBG;
    engine::Ref<engine::FadeGroup> cgTitle;
    engine::Ref<engine::FadeGroup> cgRevive;
    // The ways out; may be absent from the layout.
    engine::Ref<engine::FadeGroup> cgHome;
    // Bound to OnRestartButtonClicked and OnHomeButtonClicked.
    engine::Ref<engine::Button> btnRestart;
    engine::Ref<engine::Button> btnHome;
    // The notices when the coins fall short and when no video is ready (authored, for
    // translations).
    std::string notEnoughCoinsNotice = "Not Enough Coins";
    std::string noVideoNotice = "No Video Ads Available";

    void Initialize() override;
    void OnShowing(const Pellmoor::PopupData& inData) override;
    // Puts the dialog back for its next showing once it has faded out.
    void OnHidden() override;

    void ResetUI();
    void AnimateUI();
    // 0: the video revive; anything else: the coin revive.
    void OnReviveButtonClicked(int code);
    void ReviveByAds();
    void ReviveByCoin();
    void ShowRewardedVideoAd();
    void OnRewardedVideoAdComplete(bool completed);
    void OnMessagePopupClosed(bool cancelled, const Pellmoor::PopupData& outData);
    void OnRestartButtonClicked();
    void OnHomeButtonClicked();

    void VisitFields(engine::FieldVisitor& v) override;

    static constexpr int kVideoCode = 0;
    static constexpr int kCoinCode = 1;

private:
    // Offers the one revive that can be used now.
    void OfferRevive(bool byVideo);
    void ShowHomeGroup();
    // The video press found no video: the notice, the coin revive instead, and the ways out.
    void NoVideoAtPress();

    // A revive button was pressed during this showing (the home group then stays hidden).
    bool isRevive = false;
    // The entrance has reached the moment the home group shows.
    bool homeGroupDue = false;
    engine::Sequence entrance;
};

}  // namespace Corvane
