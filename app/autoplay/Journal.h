#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {
class Engine;
class SettingsStore;
}  // namespace engine
namespace Corvane {
class GameManager;
class Knife;
}  // namespace Corvane

namespace autoplay {

// What the journal reports of the store: every value a player action changes.
struct StoredProgress {
    int coins = 0;
    std::vector<int> knives;  // unlocked ids of the catalogue, in catalogue order
    int active = 0;
    int day = 0;
    std::string date;
    int stage = 0, trunk = 0, boss = 0, best = 0, first = 0;

    bool operator==(const StoredProgress&) const = default;

    static StoredProgress Read(const engine::SettingsStore& store, const std::vector<Corvane::Knife>& catalogue);
    // What changed from `before`, by the action that changes it.
    const char* ActionSince(const StoredProgress& before) const;
    void Print(const char* action) const;
};

// The journal of committed progress: each frame that changed the stored progress prints a
// flushed "journal: ACTION ..." line once the change is committed, the first after a
// "catalogue: ..." line with the prices and rewards (see Autoplay.h).
class Journal {
public:
    // The catalogue line and the "start" line.
    void Start(engine::Engine& engine, const Corvane::GameManager& manager);
    // A line when the store changed since the last one; true when it did.
    bool Record(engine::Engine& engine, const Corvane::GameManager& manager);

private:
    std::optional<StoredProgress> last;
};

}  // namespace autoplay
