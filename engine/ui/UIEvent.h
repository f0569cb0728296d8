#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

// A list of listeners for an event: a widget's (a button's click, a scroll view's move) and
// every other event of the interface (an animation's end, a list row's click). Listeners added
// or removed while it is being invoked take effect from the next invocation.
template <class... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;

    // Returns an id for RemoveListener.
    int AddListener(Listener listener) {
        listeners.push_back({++lastId, std::move(listener)});
        return lastId;
    }
    void RemoveListener(int id) {
        std::erase_if(listeners, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAllListeners() { listeners.clear(); }
    bool HasListeners() const { return !listeners.empty(); }
    std::size_t ListenerCount() const { return listeners.size(); }

    void Invoke(Args... args) {
        if (listeners.empty())
            return;
        std::vector<Entry> snapshot = listeners;
        for (auto& entry : snapshot)
            if (entry.call)
                entry.call(args...);
    }

private:
    struct Entry {
        int id;
        Listener call;
    };
    std::vector<Entry> listeners;
    int lastId = 0;
};

}  // namespace engine
