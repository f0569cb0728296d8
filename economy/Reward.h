#pragma once

#include <cstdint>
#include <string>

namespace engine {
class FieldVisitor;
}

namespace Corvane {

// What one reward item of the daily ladder pays. Authored with its item on a day card of the
// daily reward popup; the popup's reward items read it when the day is claimed.
class Reward {
public:
    enum class Type : std::int32_t {
        Currency = 0,  // `amount` coins
        Hint = 1,      // the game has no hints: pays nothing
        GiftBox = 2,   // opens the popup "gift_box"
    };

    // A label for the author; not read by code.
    std::string name;
    Type type = Type::Currency;
    // Not read by code.
    int itemId = 0;
    // Coins of a Currency reward, >= 0.
    int amount = 0;

    void VisitFields(engine::FieldVisitor& v);
};

// A named reward with an id; an authoring record that no code of the game creates or reads.
class DailyReward {
public:
    int id = 0;
    std::string name;
    Reward reward;

    void VisitFields(engine::FieldVisitor& v);
};

}  // namespace Corvane
