/*
 * Checks how an event manager validates, holds and delivers typed events, using a small subclass
 * that declares three event ids. The fixture puts that manager in a scene without running a frame,
 * so a test can act before the first frame or step past it with Frame(). Handlers write to a
 * shared list of calls, and the log capture shows whether an event was refused with an error. From
 * the first frame on, sends are delivered inside SendEvent, so expectations follow them directly.
 */
#include "framework/EventManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace engine;

namespace Pellmoor {
namespace {

// Shape and Square differ in type alone: a std::any holding a Square reports typeid(Square), which
// is not typeid(Shape) despite the inheritance.
struct Shape {
    int sides = 0;
};
struct Square : Shape {};

class TestEvents : public EventManager<TestEvents> {
protected:
    // Types are matched by position: "score" takes an int and then a std::string, and "ping" takes
    // no items.
    EventDataTypes GetEventDataTypes() override {
        return {{"score", {typeid(int), typeid(std::string)}}, {"ping", {}}, {"shape", {typeid(Shape)}}};
    }
};

// Sends from its own Awake, which runs before any frame.
class EarlySender : public Component {
protected:
    // The std::string is spelled out because std::any would hold a bare literal as const char*,
    // which fails the type check.
    void Awake() override { TestEvents::Instance()->SendEvent("score", {3, std::string("early")}); }
};

// Has no behaviour; it serves as a handler's owner that can be destroyed.
class Listener : public Component {};

class EventManagerTest : public ::testing::Test {
protected:
    EventManagerTest() { events = scene.CreateObject("Events")->AddComponent<TestEvents>(); }

    // Records each call as "<name>:<eventId>".
    EventHandler Recorder(const std::string& name) {
        // Two calls with the same name give two distinct handlers, so a test that means to
        // unregister one must keep the returned object. The lambda writes through this, so it
        // relies on the fixture being alive.
        return EventHandler([this, name](const std::string& eventId, const EventData&) {
            calls.push_back(name + ":" + eventId);
        });
    }
    void Frame() { engine.Step(1 / 60.0f); }

    // Declared before the engine, so it is constructed first and destroyed after it.
    LogCapture log;
    Engine engine;
    Scene& scene = engine.CreateScene("Main");
    TestEvents* events = nullptr;
    std::vector<std::string> calls;
};

TEST_F(EventManagerTest, CheckedEventReachesEveryHandlerInRegistrationOrder) {
    std::vector<std::string> received;
    // The casts have no check of their own: std::any_cast to a value throws on a wrong type, so
    // the handler relies on the manager having verified count and types.
    events->RegisterEventHandler("score", EventHandler([&](const std::string& id, const EventData& data) {
                                     received.push_back(id + " " +
                                                        std::to_string(std::any_cast<int>(data[0])) + " " +
                                                        std::any_cast<std::string>(data[1]));
                                 }));
    events->RegisterEventHandler("score", Recorder("second"));
    events->RegisterEventHandler("ping", Recorder("ping"));
    Frame();

    events->SendEvent("score", {5, std::string("five")});
    EXPECT_EQ(received, std::vector<std::string>{"score 5 five"});
    EXPECT_EQ(calls, std::vector<std::string>{"second:score"});
    // No types declared: sent with no data.
    events->SendEvent("ping");
    EXPECT_EQ(calls, (std::vector<std::string>{"second:score", "ping:ping"}));
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

struct BadEvent {
    const char* name;
    const char* eventId;
    EventData data;
    // The expected text up to the event id, which the test appends; one prefix can then serve
    // several events.
    const char* message;
};

class EventManagerBadData : public EventManagerTest, public ::testing::WithParamInterface<BadEvent> {};

TEST_P(EventManagerBadData, IsDroppedWithItsError) {
    const BadEvent& bad = GetParam();
    // A handler is needed for the error to appear, since an event with no handler is dropped
    // silently.
    events->RegisterEventHandler(bad.eventId, Recorder("handler"));
    Frame();
    events->SendEvent(bad.eventId, bad.data);
    EXPECT_TRUE(calls.empty());
    // Stops the test on a wrong count, so back() below is not reached with an empty log.
    ASSERT_EQ(log.CountOf(LogLevel::Error), 1);
    EXPECT_EQ(log.Lines().back().text, std::string(bad.message) + bad.eventId);
}

constexpr const char* kUndeclared =
    "[EventManager] Event Id does not exists in the data types dictionary, eventId: ";
constexpr const char* kCount =
    "[EventManager] Number of data items does not match number of types the event is expecting, eventId: ";
constexpr const char* kType = "[EventManager] Mismatched data type for event, eventId: ";

// The count is compared before the types: {5} for "score" is one item against two. The kType cases
// have the right count and fail on an item: "five" is held as const char*, 5L as long, and an
// empty std::any reports void.
INSTANTIATE_TEST_SUITE_P(
    Checks, EventManagerBadData,
    ::testing::Values(BadEvent{"Undeclared", "bonus", {1}, kUndeclared},
                      BadEvent{"OneItem", "score", {5}, kCount},
                      BadEvent{"DataForAnEventWithoutTypes", "ping", {5}, kCount},
                      BadEvent{"Swapped", "score", {std::string("five"), 5}, kType},
                      BadEvent{"LiteralIsNotAString", "score", {5, "five"}, kType},
                      BadEvent{"LongIsNotInt", "score", {5L, std::string("five")}, kType},
                      BadEvent{"EmptyItem", "score", {std::any(), std::string("five")}, kType},
                      BadEvent{"DerivedIsNotTheDeclaredType", "shape", {Square{}}, kType}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventManagerTest, EventWithoutHandlerIsDroppedBeforeAnyCheck) {
    Frame();
    // With a handler registered, these two would log the undeclared and the count error.
    events->SendEvent("bonus", {1});
    events->SendEvent("score", {1});
    EXPECT_EQ(log.Lines().size(), 0u);
}

TEST_F(EventManagerTest, EarlyEventIsDeliveredOnceOnTheFirstFrame) {
    std::vector<std::string> received;
    events->RegisterEventHandler("score", EventHandler([&](const std::string&, const EventData& data) {
                                     received.push_back(std::any_cast<std::string>(data[1]));
                                 }));
    scene.CreateObject("Sender")->AddComponent<EarlySender>();
    // Bad data is refused when sent, not held.
    events->SendEvent("score", {3});
    EXPECT_EQ(log.CountOf(LogLevel::Error), 1);
    EXPECT_TRUE(received.empty());

    Frame();
    EXPECT_EQ(received, std::vector<std::string>{"early"});
    // A second frame shows that the held event was not kept after its delivery.
    Frame();
    EXPECT_EQ(received, std::vector<std::string>{"early"});
    events->SendEvent("score", {4, std::string("later")});
    EXPECT_EQ(received, (std::vector<std::string>{"early", "later"}));
}

TEST_F(EventManagerTest, EarlyEventGoesToHandlersRegisteredByTheFirstFrame) {
    EventHandler leaving = Recorder("leaving");
    events->RegisterEventHandler("ping", leaving);
    events->RegisterEventHandler("score", Recorder("score"));
    events->SendEvent("ping");
    events->SendEvent("score", {1, std::string("a")});
    // Held events meet the handler list as it stands at delivery: "ping" has lost its handler by
    // then, while "late" still receives "score".
    events->UnRegisterEventHandler("ping", leaving);
    events->RegisterEventHandler("score", Recorder("late"));
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"score:score", "late:score"}));
}

TEST_F(EventManagerTest, HandlersAndEventsBeforeTheManagerWakesAreKept) {
    SceneObject* object = scene.CreateObject("Sleeping");
    // Deactivated before the component is added, so that Awake waits for SetActive(true) and the
    // calls in between reach a manager that has not woken.
    object->SetActive(false);
    auto* sleeping = object->AddComponent<TestEvents>();
    sleeping->RegisterEventHandler("score", Recorder("handler"));
    sleeping->SendEvent("score", {1, std::string("a")});
    object->SetActive(true);  // Awake now
    Frame();
    EXPECT_EQ(calls, std::vector<std::string>{"handler:score"});
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

TEST_F(EventManagerTest, DuplicateRegistrationsRunTwiceAndUnregisterOneAtATime) {
    EventHandler twice = Recorder("twice");
    events->RegisterEventHandler("ping", twice);
    events->RegisterEventHandler("ping", Recorder("other"));
    events->RegisterEventHandler("ping", twice);
    Frame();
    events->SendEvent("ping");
    EXPECT_EQ(calls, (std::vector<std::string>{"twice:ping", "other:ping", "twice:ping"}));

    calls.clear();
    // Removes the first match: twice, other, twice becomes other, twice.
    events->UnRegisterEventHandler("ping", twice);
    events->SendEvent("ping");
    EXPECT_EQ(calls, (std::vector<std::string>{"other:ping", "twice:ping"}));

    // A different handler with the same code is another registration: nothing to remove.
    calls.clear();
    events->UnRegisterEventHandler("ping", Recorder("twice"));
    events->UnRegisterEventHandler("missing", twice);
    events->SendEvent("ping");
    EXPECT_EQ(calls, (std::vector<std::string>{"other:ping", "twice:ping"}));
}

TEST_F(EventManagerTest, DeliveryNestsAndSeesHandlersAddedMeanwhile) {
    SceneObject* listener = scene.CreateObject("Listener");
    Component* owner = listener->AddComponent<Listener>();
    events->RegisterEventHandler("ping", EventHandler(owner, [this](const std::string&, const EventData&) {
                                     calls.push_back("owned");
                                 }));
    bool added = false;
    events->RegisterEventHandler("score", EventHandler([&](const std::string& id, const EventData&) {
                                     calls.push_back("outer:" + id);
                                     // The nested send finishes before returning, which puts
                                     // "owned" between "outer:score" and "outer done".
                                     events->SendEvent("ping");
                                     // Grows the list this delivery walks: the new one runs too.
                                     if (!added)
                                         events->RegisterEventHandler("score", Recorder("added"));
                                     added = true;
                                     calls.push_back("outer done");
                                 }));
    events->RegisterEventHandler("score", Recorder("after"));
    Frame();

    events->SendEvent("score", {1, std::string("a")});
    // "added" comes last because it was appended behind "after" while the delivery was still
    // running.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"outer:score", "owned", "outer done", "after:score", "added:score"}));

    // The owner's handler is skipped once the owner is gone.
    calls.clear();
    engine.Destroy(listener);
    Frame();
    events->SendEvent("ping");
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace Pellmoor
