/*
 * Shows one day's card and pays its rewards as a chain of callbacks. Setup colours the outline,
 * switches the covers and rewinds rewardsIndex to 0; GiveRewards then pays the entry at that index
 * and hands it a continuation that advances the index and calls GiveRewards again. The caller's
 * callback runs once the list is used up, so Setup has to run before the same card can pay again.
 */
#include "economy/DailyRewardItemView.h"

#include <string>
#include <utility>

#include "economy/RewardItemView.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIImage.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(DailyRewardItemView);

void DailyRewardItemView::Setup(int activeDay) {
    // With activeDay 3, card 3 gets the active outline, cards 1 and 2 are covered, and cards 4 to
    // 7 have neither.
    if (imgOutline)
        imgOutline->SetColor(daysTo == activeDay ? activeColor : inactiveColor);
    rewardsIndex = 0;
    for (const auto& item : rewards)
        if (item && item->goBlocking)
            item->goBlocking->SetActive(daysTo < activeDay);
}

void DailyRewardItemView::GiveRewards(std::function<void()> onGiveRewardFinish) {
    const int count = static_cast<int>(rewards.size());
    if (rewardsIndex >= count) {
        // Only a card authored without rewards gets here: its day still counts as claimed, so
        // the popup moves on instead of waiting for a payment that never comes.
        if (count == 0)
            engine::Log::Warning("DailyRewardItemView: " + GetSceneObject()->Name() + " (day " +
                                 std::to_string(daysTo) + ") has no rewards");
        if (onGiveRewardFinish)
            onGiveRewardFinish();
        return;
    }
    engine::Ref<DailyRewardItemView> self(this);
    // With two rewards the index goes 0, 1, 2; on reaching 2 it equals the size and the caller's
    // callback runs instead of another payment.
    auto next = [self, onGiveRewardFinish] {
        // The card can be gone by the time a reward reports back; the callback still runs so the
        // caller is not left waiting.
        if (!self) {
            if (onGiveRewardFinish)
                onGiveRewardFinish();
            return;
        }
        ++self->rewardsIndex;
        if (self->rewardsIndex < static_cast<int>(self->rewards.size()))
            self->GiveRewards(onGiveRewardFinish);
        else if (onGiveRewardFinish)
            onGiveRewardFinish();
    };
    if (RewardItemView* item = rewards[rewardsIndex].Get()) {
        item->GiveReward(std::move(next));
    } else {
        engine::Log::Error("DailyRewardItemView: " + GetSceneObject()->Name() + ": reward " +
                           std::to_string(rewardsIndex) + " is not set; skipped");
        // An unset entry counts as paid, so one gap in the list does not hold up the rewards
        // behind it.
        next();
    }
}

void DailyRewardItemView::VisitFields(engine::FieldVisitor& v) {
    v.Field("daysTo", daysTo, engine::Range(1, 7));
    v.Field("rewards", rewards);
    v.Field("activeColor", activeColor);
    v.Field("inactiveColor", inactiveColor);
    v.Field("imgOutline", imgOutline);
}

}  // namespace Corvane
