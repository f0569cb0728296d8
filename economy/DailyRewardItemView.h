#pragma once

#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {
class Image;
}

namespace Corvane {

class RewardItemView;

// One day card of the daily reward popup: the day of the ladder it stands for, its rewards and
// its outline. The card of the day up next is outlined in the active colour; the rewards of
// days already passed are covered. Claiming the day pays its rewards in list order.
class DailyRewardItemView : public engine::Component {
public:
    // Paid in this order.
    std::vector<engine::Ref<RewardItemView>> rewards;
    // Outline of the card that is up next, and of every other card.
    engine::Color activeColor{1, 1, 1, 1};
    engine::Color inactiveColor{0, 0, 0, 1};
    engine::Ref<engine::Image> imgOutline;

    // The day of the ladder, 1..7.
    int DaysTo() const { return daysTo; }

    // Outline and covers for the ladder standing at `activeDay`.
    void Setup(int activeDay);
    // Pays every reward, one after another; `onGiveRewardFinish` runs after the last has been
    // given (at once for a card without rewards).
    void GiveRewards(std::function<void()> onGiveRewardFinish);

    void VisitFields(engine::FieldVisitor& v) override;

private:
    int daysTo = 0;
    // The reward being paid.
    int rewardsIndex = 0;
};

}  // namespace Corvane
