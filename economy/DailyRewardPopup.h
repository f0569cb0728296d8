#pragma once

#include <vector>

#include "engine/core/Object.h"
#include "framework/Popup.h"

namespace engine {
class Button;
class FadeGroup;
class UIRect;
}  // namespace engine

namespace Corvane {

class DailyRewardItemView;
class TextTimer;

// The seven-day reward ladder, opened from the home screen as "daily_reward". Each day is a
// card; the day up next is outlined and the days already passed are covered. When a reward is
// due the collect button shows; a press pays the day's rewards (coins fly into the coin
// counter), moves the ladder on, records the claim and puts a countdown to local midnight in
// the button's place. When nothing is due the countdown shows at once, and when it runs out
// the collect button comes back.
class DailyRewardPopup : public Pellmoor::Popup {
public:
    // Test mode: pretend the reward of day `dayToTest` is due.
    bool testDay = false;
    int dayToTest = 1;
    // The collect button's rectangle; not read by code.
    engine::Ref<engine::UIRect> rectCollectButton;
    // The collect button: alpha, interactable and blocks-input.
    engine::Ref<engine::FadeGroup> cgCollectButton;
    // The countdown's group: alpha only.
    engine::Ref<engine::FadeGroup> cgTimer;
    engine::Ref<TextTimer> textTimer;
    // The day cards, in ladder order.
    std::vector<engine::Ref<DailyRewardItemView>> dailyRewardItemViews;
    // Bound to OnClaimButtonClicked and to closing the popup.
    engine::Ref<engine::Button> btnCollect;
    engine::Ref<engine::Button> btnClose;

    // The day the popup treats as up next, and the days since the last claim as read when the
    // popup was shown.
    int DayInArrow() const { return dayInArrow; }
    double DiffDay() const { return diffDay; }

    void Initialize() override;
    void OnShowing(const Pellmoor::PopupData& inData) override;
    void OnHiding() override;

    void OnClaimButtonClicked();
    void OnCloseButtonClicked();
    void ShowCollectButton(bool show);
    void ShowTimer(bool show);
    void OnTimerFinish();

    // Back from the background while waiting: the countdown ran on game time, which stood
    // still meanwhile, so it is set again from the clock (or ends, when midnight has passed).
    void OnApplicationPause(bool paused) override;

    void VisitFields(engine::FieldVisitor& v) override;

private:
    void SetupUI();
    void GiveReward();
    void SetupReward();
    void FinishClaim();
    DailyRewardItemView* CardOfDay(int day) const;

    int dayInArrow = 0;
    double diffDay = 0;
};

}  // namespace Corvane
