#pragma once

#include <functional>

#include "economy/Reward.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class SceneObject;
class Text;
class UIRect;
}  // namespace engine

namespace Corvane {

// One reward on a day card of the daily reward popup: what it pays, where it is drawn (the
// coins of a coin reward fly from there into the coin counter) and the overlay that covers it
// once its day has passed. The card pays its items one after another.
class RewardItemView : public engine::Component {
public:
    Reward reward;
    // Where the reward is drawn; flying coins start here.
    engine::Ref<engine::UIRect> rectItemRef;
    // Covers the item when its day has passed.
    engine::Ref<engine::SceneObject> goBlocking;
    // Optional label that shows the amount ("+50"), written from `reward` so the card can
    // never promise another amount than it pays.
    engine::Ref<engine::Text> textAmount;

    engine::UIRect* RectItemRef() const;

    // Pays the reward by its type; `onRewardGiven` runs once it is given (a coin reward: at
    // once, while its coins are still flying).
    void GiveReward(std::function<void()> onRewardGiven);
    void Block(bool active);
    // The end of a gift-box reward, when its popup closes: the reward counts as given.
    void ShowCheckmark(std::function<void()> onRewardGiven);

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Awake() override;

private:
    void GiveCoins();
};

}  // namespace Corvane
