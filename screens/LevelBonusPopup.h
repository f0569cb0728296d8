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
class UIRect;
}  // namespace engine

namespace Corvane {

// Opened by the game manager as "level_bonus" after a boss stage is cleared (the game idle, the
// target gone). It pays a random coin bonus, doubled when the player watches a rewarded video:
// the title shows at once, the amount at 0.5 s (counting up for a second), the double offer at
// 1 s and the continue button at 3 s. The coins fly into the coin counter, and when they have
// arrived the next stage starts, after an interstitial only when the bonus was not doubled.
class LevelBonusPopup : public Pellmoor::Popup {
public:
    engine::Ref<engine::Text> textRewardAmount;
    engine::Ref<engine::Text> textDoubleReward;
    // Where the flying coins start: the plain bonus, the doubled one.
    engine::Ref<engine::UIRect> coinMarker1;
    engine::Ref<engine::UIRect> coinMarker2;
    engine::Ref<engine::Image> imgTitleBG;
    engine::Ref<engine::FadeGroup> cgTitle;
    engine::Ref<engine::FadeGroup> cgReward;
    engine::Ref<engine::FadeGroup> cgDouble;
    engine::Ref<engine::FadeGroup> cgContinue;
    // Bound to OnDoubleRewardButtonClicked and OnContinueButtonClicked.
    engine::Ref<engine::Button> btnDouble;
    engine::Ref<engine::Button> btnContinue;
    // The notice when no video is ready for the double (authored, for translations).
    std::string noVideoNotice = "No Video Ads Available";

    void Initialize() override;
    void OnShowing(const Pellmoor::PopupData& inData) override;
    // Puts the dialog back for its next showing once it has faded out.
    void OnHidden() override;

    void ResetUI();
    void AnimateUI();
    void OnDoubleRewardButtonClicked();
    void ShowRewardedVideoAd();
    void OnRewardedVideoAdComplete(bool completed);
    void OnContinueButtonClicked();
    void GiveBonus(bool multiply);
    void AnimateCoin(bool multiply);
    void NextLevel();

    int RewardAmount() const { return rewardAmount; }

    void VisitFields(engine::FieldVisitor& v) override;

private:
    int rewardAmount = 0;
    int coinsFrom = 0;
    int coinsTo = 0;
    bool showInterstitial = false;
    // The bonus of this showing has been paid: later presses and late video answers pay nothing.
    bool bonusGiven = false;
    // A rewarded video is up for this showing.
    bool awaitingVideo = false;
    engine::Sequence entrance;
};

}  // namespace Corvane
