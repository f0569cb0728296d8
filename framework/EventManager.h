#pragma once

#include <algorithm>
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "framework/Singleton.h"

namespace Pellmoor {

// The data items of one event. Each item must hold exactly the declared type: a string literal
// is a const char*, so send std::string("...") for a string item.
using EventData = std::vector<std::any>;
// For each event id, the exact types of its data items, in order.
using EventDataTypes = std::unordered_map<std::string, std::vector<std::type_index>>;

// A callback registered with an event manager. Copies share one identity, and that identity is
// what unregistering matches: keep the handler you registered to remove it later. A handler
// made with an owner is skipped once the owner is destroyed, so a handler that captured a
// component can never call into it after it is gone.
class EventHandler {
public:
    using Function = std::function<void(const std::string& eventId, const EventData& data)>;

    EventHandler() = default;
    EventHandler(Function function);
    EventHandler(engine::Object* owner, Function function);

    void operator()(const std::string& eventId, const EventData& data) const;
    bool operator==(const EventHandler& other) const { return target == other.target; }
    explicit operator bool() const { return target != nullptr; }

private:
    struct Target {
        Function function;
        engine::Ref<engine::Object> owner;
        bool owned = false;
    };
    std::shared_ptr<const Target> target;
};

// An event sent before the manager's first frame, delivered on that frame.
struct EarlyEvent {
    std::string eventId;
    EventData data;
};

namespace detail {
// Tests the data of an event against its declared types; logs why it fails.
bool CheckEventData(const EventDataTypes& types, const std::string& eventId, const EventData& data);
// Calls the handlers in order. The length is read before each call, so handlers added during
// delivery run too and a handler removed during it shifts the rest.
void DeliverEvent(const std::vector<EventHandler>& handlers, const std::string& eventId,
                  const EventData& data);
}  // namespace detail

// Typed publish-and-subscribe hub. A concrete manager derives from EventManager<Itself>, lives
// in the main scene as its singleton and declares its events in GetEventDataTypes(); components
// register handlers under event ids and send events with their data. Every event is checked
// against its declared types before delivery. Events sent before the manager's first frame
// (for example from another component's Awake) are held and delivered on that frame.
template <class T>
class EventManager : public SingletonComponent<T> {
public:
    using EventHandler = Pellmoor::EventHandler;
    using EarlyEvent = Pellmoor::EarlyEvent;

    // Duplicates are kept: a handler registered twice runs twice.
    void RegisterEventHandler(const std::string& eventId, EventHandler eventHandler) {
        eventHandlers[eventId].push_back(std::move(eventHandler));
    }

    // Removes the first registration; the id keeps its (maybe empty) list.
    void UnRegisterEventHandler(const std::string& eventId, const EventHandler& eventHandler) {
        auto it = eventHandlers.find(eventId);
        if (it == eventHandlers.end())
            return;
        auto& list = it->second;
        if (auto pos = std::find(list.begin(), list.end(), eventHandler); pos != list.end())
            list.erase(pos);
    }

    // Ids that never had a handler are dropped without a word, before any check.
    void SendEvent(const std::string& eventId, EventData data = {}) {
        auto it = eventHandlers.find(eventId);
        if (it == eventHandlers.end())
            return;
        if (!Check(eventId, data))
            return;
        // The map is node-based: the list stays put if handlers register new ids meanwhile.
        if (updateLoopStarted)
            detail::DeliverEvent(it->second, eventId, data);
        else
            earlyEvents.push_back({eventId, std::move(data)});
    }

protected:
    virtual EventDataTypes GetEventDataTypes() = 0;

    void Awake() override {
        SingletonComponent<T>::Awake();
        // The handler map and the held events start empty at construction and are not cleared
        // here: other components may register or send before this object wakes.
        LoadDataTypes();
    }

    // Subclasses that override Update call this first.
    void Update() override {
        if (updateLoopStarted)
            return;
        updateLoopStarted = true;
        std::vector<EarlyEvent> held = std::move(earlyEvents);
        earlyEvents.clear();
        // Sent again: checked once more and delivered to the handlers registered by now.
        for (EarlyEvent& event : held)
            SendEvent(event.eventId, std::move(event.data));
    }

private:
    bool Check(const std::string& eventId, const EventData& data) {
        LoadDataTypes();
        return detail::CheckEventData(eventDataTypes, eventId, data);
    }

    // Once; also on the first send when that comes before Awake.
    void LoadDataTypes() {
        if (dataTypesLoaded)
            return;
        dataTypesLoaded = true;
        eventDataTypes = GetEventDataTypes();
    }

    EventDataTypes eventDataTypes;
    std::unordered_map<std::string, std::vector<EventHandler>> eventHandlers;
    std::vector<EarlyEvent> earlyEvents;
    bool updateLoopStarted = false;
    bool dataTypesLoaded = false;
};

}  // namespace Pellmoor
