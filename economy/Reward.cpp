/*
 * Names the authored fields of both reward records for a field visitor.
 */
#include "economy/Reward.h"

#include "engine/core/Fields.h"

namespace Corvane {

void Reward::VisitFields(engine::FieldVisitor& v) {
    v.Field("name", name);
    // The labels follow the order of Type's values 0, 1, 2.
    v.Field("type", type, {"Currency", "Hint", "GiftBox"});
    v.Field("itemId", itemId);
    v.Field("amount", amount, engine::Range(0, 1000000));
}

void DailyReward::VisitFields(engine::FieldVisitor& v) {
    v.Field("id", id);
    v.Field("name", name);
    v.Field("reward", reward);
}

}  // namespace Corvane
