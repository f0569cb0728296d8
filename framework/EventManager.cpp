#include "framework/EventManager.h"

#include "engine/core/Log.h"

namespace Pellmoor {

EventHandler::EventHandler(Function function)
    : target(function ? std::make_shared<const Target>(Target{std::move(function), nullptr, false})
                      : nullptr) {}

EventHandler::EventHandler(engine::Object* owner, Function function)
    : target(function ? std::make_shared<const Target>(Target{std::move(function), owner, true}) : nullptr) {}

void EventHandler::operator()(const std::string& eventId, const EventData& data) const {
    if (!target)
        return;
    if (target->owned && !target->owner)
        return;
    target->function(eventId, data);
}

namespace detail {

bool CheckEventData(const EventDataTypes& types, const std::string& eventId, const EventData& data) {
    auto it = types.find(eventId);
    if (it == types.end()) {
        engine::Log::Error("[EventManager] Event Id does not exists in the data types dictionary, eventId: " +
                           eventId);
        return false;
    }
    const std::vector<std::type_index>& expected = it->second;
    if (expected.size() != data.size()) {
        engine::Log::Error(
            "[EventManager] Number of data items does not match number of types the event is expecting, "
            "eventId: " +
            eventId);
        return false;
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        // An empty item has no type (typeid(void)) and so never matches: every position needs a value.
        if (std::type_index(data[i].type()) != expected[i]) {
            engine::Log::Error("[EventManager] Mismatched data type for event, eventId: " + eventId);
            return false;
        }
    }
    return true;
}

void DeliverEvent(const std::vector<EventHandler>& handlers, const std::string& eventId,
                  const EventData& data) {
    for (std::size_t i = 0; i < handlers.size(); ++i) {
        // A copy: the handler may change the list, which would move or free the one it runs from.
        EventHandler handler = handlers[i];
        handler(eventId, data);
    }
}

}  // namespace detail

}  // namespace Pellmoor
