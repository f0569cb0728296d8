#pragma once

#include <string>

#include "framework/Singleton.h"

namespace Corvane {

// The clock of the seven-day daily reward: which day of the ladder is up next and the local
// calendar date of the last claim. A player who claims on consecutive days climbs the ladder;
// one who misses a whole day starts again at day 1. The daily reward popup asks it how many
// days have passed since the last claim and how long it is until local midnight. One instance
// sits in the main scene.
//
// Stored keys: "active_day_reward" (int, 1 when absent) and "last_reward_timestamp" (string,
// the local date "yyyyMMdd" of the last claim; empty when absent). A claim is written at once;
// the rest of the state is saved when the application is paused and when the manager goes.
class RewardManager : public Pellmoor::SingletonComponent<RewardManager> {
public:
    static constexpr const char* kActiveDayKey = "active_day_reward";
    static constexpr const char* kLastRewardKey = "last_reward_timestamp";
    static constexpr const char* kDateFormat = "yyyyMMdd";
    // The ladder's days run from 1 to this.
    static constexpr int kLastDay = 7;

    // The day of the ladder whose reward is claimed next, 1..kLastDay.
    int ActiveDayReward() const { return activeDayReward; }
    void SetActiveDayReward(int day) { activeDayReward = day; }
    // Local date of the last claim, "yyyyMMdd".
    const std::string& LastRewardTimestamp() const { return lastRewardTimestamp; }
    void SetLastRewardTimestamp(const std::string& date) { lastRewardTimestamp = date; }
    void SetLastRewardTimestamp(const char* date) { lastRewardTimestamp = date; }
    // Today's local date, or yesterday's; only the memory copy changes.
    void SetLastRewardTimestamp(bool yesterday);

    void LoadData();
    // Both keys together.
    void SaveData();

    // Whole days from the last claim's date to today: 0 on the day of a claim, 1 the next day,
    // negative when the stored date lies in the future. A date that does not parse counts as
    // no claim (1: the reward is due), with a warning.
    double GetDiffDayReward() const;
    // Seconds from now to the next local midnight.
    double GetRemainingTime() const;
    // Back to day 1 when a whole day has been missed since the last claim.
    void CalculateDayReward();
    // Today becomes the claim date and `daysTo` the day up next; stored at once, so a claim
    // survives the game being killed right after it.
    void RewardClaimed(int daysTo);

    void OnApplicationPause(bool paused) override;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    int activeDayReward = 1;
    std::string lastRewardTimestamp;
    // Set once the first frame has read the store: saving before that would overwrite the
    // stored values with the defaults above.
    bool loaded = false;
};

}  // namespace Corvane
