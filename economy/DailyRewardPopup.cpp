/*
 * Runs the daily claim, from choosing the day to restarting the countdown. SetupUI picks
 * dayInArrow and shows either the collect button or the timer; a press goes through GiveReward to
 * the card, whose callback ends in FinishClaim. The cards, the payment and the claim all work from
 * dayInArrow, so it must be set before SetupReward or GiveReward runs. Returning from the
 * background sets the running timer again or ends it early.
 */
#include "economy/DailyRewardPopup.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "economy/DailyRewardItemView.h"
#include "economy/RewardManager.h"
#include "economy/TextTimer.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIRect.h"
#include "services/AdService.h"
#include "services/Services.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(DailyRewardPopup);

namespace {
// A whole number prints without decimals ("1", "-2").
std::string PlainNumber(double value) {
    // The stream's default format drops trailing zeros, where std::to_string would turn 1.0 into
    // "1.000000".
    std::ostringstream out;
    out << value;
    return out.str();
}
}  // namespace

void DailyRewardPopup::Initialize() {
    Popup::Initialize();
    // The listeners hold a Ref and test it before use, because a button or timer may fire after
    // the popup is gone.
    engine::Ref<DailyRewardPopup> self(this);
    if (TextTimer* timer = textTimer.Get())
        timer->OnTimerFinish.AddListener([self] {
            if (self)
                self->OnTimerFinish();
        });
    else
        engine::Log::Error("DailyRewardPopup: " + GetSceneObject()->Name() + ": textTimer is not set");
    if (engine::Button* button = btnCollect.Get())
        button->AddListener([self] {
            if (self)
                self->OnClaimButtonClicked();
        });
    else
        engine::Log::Error("DailyRewardPopup: " + GetSceneObject()->Name() + ": btnCollect is not set");
    if (engine::Button* button = btnClose.Get())
        button->AddListener([self] {
            if (self)
                self->OnCloseButtonClicked();
        });
}

void DailyRewardPopup::OnShowing(const Pellmoor::PopupData& /*inData*/) {
    SetupUI();
    // Paired with ShowBanner in OnHiding: the banner stays away only while the popup is up.
    services::Services::Ads().HideBanner();
}

void DailyRewardPopup::OnHiding() {
    Popup::OnHiding();
    // A countdown left running would call OnTimerFinish on a hidden popup.
    if (textTimer && textTimer->IsRunning())
        textTimer->CancelTimer();
    services::Services::Ads().ShowBanner(services::BannerPosition::Bottom);
}

void DailyRewardPopup::OnClaimButtonClicked() {
    // Hidden before paying: the payment may finish later through a callback, and a second press
    // meanwhile would pay the day again.
    ShowCollectButton(false);
    GiveReward();
}

void DailyRewardPopup::OnCloseButtonClicked() {
    Hide(true);
}

void DailyRewardPopup::ShowCollectButton(bool show) {
    if (engine::FadeGroup* group = cgCollectButton.Get()) {
        // All three change together, as alpha alone would leave an invisible button that still
        // takes presses.
        group->SetInteractable(show);
        group->SetBlocksInput(show);
        group->SetAlpha(show ? 1.0f : 0.0f);
    }
}

void DailyRewardPopup::ShowTimer(bool show) {
    // Hiding only clears the alpha and leaves the timer itself alone; OnHiding is what cancels it.
    if (show && textTimer)
        if (RewardManager* manager = RewardManager::Instance())
            textTimer->RunTimer(manager->GetRemainingTime());
    if (cgTimer)
        cgTimer->SetAlpha(show ? 1.0f : 0.0f);
}

// Only the display changes here. dayInArrow already names the day to pay, since FinishClaim or
// SetupUI set it before the countdown began.
void DailyRewardPopup::OnTimerFinish() {
    ShowCollectButton(true);
    ShowTimer(false);
}

// Matches on the card's own day, not its place in the list; the first match wins, and null means
// that no card stands for the day.
DailyRewardItemView* DailyRewardPopup::CardOfDay(int day) const {
    for (const auto& card : dailyRewardItemViews)
        if (card && card->DaysTo() == day)
            return card.Get();
    return nullptr;
}

void DailyRewardPopup::SetupUI() {
    // Both start hidden, so the branches below only have to show the one that applies.
    if (cgTimer)
        cgTimer->SetAlpha(0);
    ShowCollectButton(false);

    RewardManager* manager = RewardManager::Instance();
    // Test mode leaves the manager's day alone: a diffDay of 1 passes the "greater than 0" check
    // below, so the collect button shows at once for dayToTest.
    if (testDay) {
        dayInArrow = dayToTest;
        diffDay = 1;
    } else if (manager) {
        // The ladder resets at the start of the main scene; a game left open or in the
        // background across a missed day must not offer the next day all the same.
        manager->CalculateDayReward();
        dayInArrow = manager->ActiveDayReward();
        diffDay = manager->GetDiffDayReward();
    } else {
        engine::Log::Error("DailyRewardPopup: no reward manager in the scene; nothing can be claimed");
        dayInArrow = 1;
        diffDay = 0;
        // The cards are still drawn for day 1, while the button and the countdown both stay
        // hidden.
        SetupReward();
        return;
    }
    if (!CardOfDay(dayInArrow)) {
        engine::Log::Warning("DailyRewardPopup: no day card for day " + std::to_string(dayInArrow) +
                             "; the ladder goes on from day 1");
        dayInArrow = 1;
    }

    engine::Log::Warning("daily reward ==> " + PlainNumber(diffDay) + " / " + std::to_string(dayInArrow));
    // diffDay counts days since the last claim: 1 or more means a reward is due, 0 or less means
    // waiting.
    if (diffDay > 0) {
        ShowCollectButton(true);
    } else if (textTimer) {
        textTimer->RunTimer(manager ? manager->GetRemainingTime() : 0);
        if (cgTimer)
            cgTimer->SetAlpha(1);
    }
    SetupReward();
}

void DailyRewardPopup::GiveReward() {
    DailyRewardItemView* card = CardOfDay(dayInArrow);
    engine::Ref<DailyRewardPopup> self(this);
    // Runs when the card has paid its last reward, possibly some frames later, hence the check
    // that the popup still exists.
    auto finish = [self] {
        if (self)
            self->FinishClaim();
    };
    if (!card) {
        // Only when the cards changed since the popup was shown: the claim still goes through.
        engine::Log::Error("DailyRewardPopup: no day card for day " + std::to_string(dayInArrow) +
                           "; nothing paid");
        finish();
        return;
    }
    engine::Log::Info("dayReward ==> " + std::to_string(card->DaysTo()));
    // The coins of the day and the claim reach the store together: a kill in between can
    // neither pay a day twice nor lose it.
    engine::Engine::Current().Settings().Atomically([&] { card->GiveRewards(finish); });
}

void DailyRewardPopup::FinishClaim() {
    ShowTimer(true);
    // After day 3 is paid this becomes 4, so card 3 is covered and card 4 outlined. After the last
    // day it stays on the last day, whose card keeps its outline.
    dayInArrow = std::min(dayInArrow + 1, RewardManager::kLastDay);
    SetupReward();
    // The manager is given the day that comes next, not the one just paid.
    if (RewardManager* manager = RewardManager::Instance())
        manager->RewardClaimed(dayInArrow);
}

void DailyRewardPopup::SetupReward() {
    for (const auto& card : dailyRewardItemViews)
        if (card)
            card->Setup(dayInArrow);
}

void DailyRewardPopup::OnApplicationPause(bool paused) {
    // Goes on only when returning to the foreground with a countdown running. While a reward is
    // due or being paid no countdown runs, so the button state is left alone.
    if (paused || !IsShowing() || testDay || !textTimer || !textTimer->IsRunning())
        return;
    RewardManager* manager = RewardManager::Instance();
    if (!manager)
        return;
    // Asked afresh from the manager, because diffDay still holds the value read when the popup was
    // shown.
    if (manager->GetDiffDayReward() > 0) {
        textTimer->remainingTime = 0;
        OnTimerFinish();
    } else {
        textTimer->RunTimer(manager->GetRemainingTime());
    }
}

void DailyRewardPopup::VisitFields(engine::FieldVisitor& v) {
    Popup::VisitFields(v);
    v.Field("testDay", testDay);
    v.Field("dayToTest", dayToTest, engine::Range(1, 7));
    v.Field("rectCollectButton", rectCollectButton);
    v.Field("cgCollectButton", cgCollectButton);
    v.Field("cgTimer", cgTimer);
    v.Field("textTimer", textTimer);
    v.Field("dailyRewardItemViews", dailyRewardItemViews);
    v.Field("btnCollect", btnCollect);
    v.Field("btnClose", btnClose);
}

}  // namespace Corvane
