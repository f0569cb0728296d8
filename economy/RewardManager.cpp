/*
 * Keeps the ladder's day and the last claim date in memory and measures the gap between claims in
 * calendar days, not elapsed hours. Start loads both values and replaces unusable ones before
 * CalculateDayReward relies on them. RewardClaimed saves at once, while pausing and destruction
 * save only after a load.
 */
#include "economy/RewardManager.h"

#include <optional>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/store/SettingsStore.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(RewardManager);

namespace {
constexpr std::int64_t kSecondsPerDay = 86400;

engine::SettingsStore& Store() {
    return engine::Engine::Current().Settings();
}

std::optional<engine::LocalDateTime> ParseStamp(const std::string& stamp) {
    return engine::LocalDateTime::ParseDate(stamp);
}

void WarnUnparsed(const std::string& stamp) {
    engine::Log::Warning(std::string("RewardManager: the stored \"") + RewardManager::kLastRewardKey +
                         "\" value '" + stamp + "' is not a date of the form " + RewardManager::kDateFormat +
                         "; taken as no claim");
}
}  // namespace

void RewardManager::SetLastRewardTimestamp(bool yesterday) {
    engine::LocalDateTime today = engine::Clock::Now();
    const engine::LocalDateTime day = yesterday ? today.AddSeconds(-kSecondsPerDay) : today;
    lastRewardTimestamp = day.Format(kDateFormat);
}

void RewardManager::LoadData() {
    engine::SettingsStore& store = Store();
    activeDayReward = store.GetInt(kActiveDayKey, 1);
    lastRewardTimestamp = store.GetString(kLastRewardKey, "");
    loaded = true;
}

void RewardManager::SaveData() {
    engine::SettingsStore& store = Store();
    // Written as one step so that the stored day and date belong to the same claim.
    store.Atomically([&] {
        store.SetInt(kActiveDayKey, activeDayReward);
        store.SetString(kLastRewardKey, lastRewardTimestamp);
    });
}

double RewardManager::GetDiffDayReward() const {
    const std::optional<engine::LocalDateTime> last = ParseStamp(lastRewardTimestamp);
    if (!last) {
        WarnUnparsed(lastRewardTimestamp);
        return 1;
    }
    // Day numbers ignore the time of day: a claim at 23:59 is already 1 day old at 00:01.
    return static_cast<double>(engine::Clock::Now().DayNumber() - last->DayNumber());
}

double RewardManager::GetRemainingTime() const {
    const engine::LocalDateTime now = engine::Clock::Now();
    // Clears today's time, then goes one day on: at 22:30:00 the result is 5400, and at exactly
    // 00:00:00 it is a full 86400, not 0.
    engine::LocalDateTime midnight = now;
    midnight.hour = midnight.minute = midnight.second = 0;
    midnight = midnight.AddSeconds(kSecondsPerDay);
    return static_cast<double>(midnight.CalendarSeconds() - now.CalendarSeconds());
}

// Claimed on the 10th, a visit on the 11th gives 1 and keeps the day; on the 12th it gives 2 and
// resets it. A negative gap also keeps the day.
void RewardManager::CalculateDayReward() {
    if (GetDiffDayReward() > 1)
        activeDayReward = 1;
}

// Date and day must both be set before SaveData, which writes whatever memory holds. The caller
// keeps daysTo within 1..kLastDay, as the range is checked only in Start.
void RewardManager::RewardClaimed(int daysTo) {
    SetLastRewardTimestamp(false);
    activeDayReward = daysTo;
    SaveData();
}

void RewardManager::Start() {
    LoadData();
    if (activeDayReward < 1 || activeDayReward > kLastDay) {
        engine::Log::Warning(std::string("RewardManager: the stored \"") + kActiveDayKey + "\" value " +
                             std::to_string(activeDayReward) + " is not a day from 1 to " +
                             std::to_string(kLastDay) + "; the ladder starts again at day 1");
        activeDayReward = 1;
    }
    if (lastRewardTimestamp.empty()) {
        // A new player finds day 1 due at once: one day since "yesterday".
        SetLastRewardTimestamp(true);
    } else if (!ParseStamp(lastRewardTimestamp)) {
        WarnUnparsed(lastRewardTimestamp);
        SetLastRewardTimestamp(true);
        activeDayReward = 1;
    } else if (GetDiffDayReward() < 0) {
        // The clock was set back (or the file edited): the claim stands, so the next one waits
        // for that day; said once so a locked ladder can be traced.
        engine::Log::Warning(std::string("RewardManager: the stored \"") + kLastRewardKey + "\" value '" +
                             lastRewardTimestamp + "' lies after today; the next reward waits for that day");
    }
    // Comes last because it needs a date that parses; a date just set to yesterday gives 1 and
    // leaves the day alone.
    CalculateDayReward();
}

void RewardManager::OnApplicationPause(bool paused) {
    // Mobile systems may end a paused application without further notice, so this can be the last
    // chance to save; resuming writes nothing.
    if (paused && loaded)
        SaveData();
}

void RewardManager::OnDestroy() {
    if (loaded)
        SaveData();
}

}  // namespace Corvane
