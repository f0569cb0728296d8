/*
 * Turns the stored progress into lines that a test can compare with the file on disk. Start prints
 * the prices and rewards and takes the first snapshot; after that Record reads the store anew on
 * each call, prints a line when the snapshot differs and keeps it for the next comparison. The
 * name of the action is worked out from which fields changed, not reported by the game.
 */
#include "app/autoplay/Journal.h"

#include <cstdio>

#include "app/autoplay/Common.h"
#include "economy/DailyRewardItemView.h"
#include "economy/DailyRewardPopup.h"
#include "economy/InventoryManager.h"
#include "economy/InventoryPanel.h"
#include "economy/RewardItemView.h"
#include "economy/RewardManager.h"
#include "engine/core/Engine.h"
#include "engine/store/SettingsStore.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelRecords.h"

namespace autoplay {

using Corvane::GameManager;

// Missing keys read as the defaults given here, so a fresh store still yields a full snapshot. The
// knives follow the catalogue's order, so the same set gives the same list each time.
StoredProgress StoredProgress::Read(const engine::SettingsStore& store,
                                    const std::vector<Corvane::Knife>& catalogue) {
    StoredProgress p;
    p.coins = store.GetInt(Corvane::InventoryManager::kCoinKey, Corvane::InventoryManager::kDefaultCoins);
    for (const Corvane::Knife& knife : catalogue)
        if (store.HasKey(Corvane::InventoryManager::KnifeKey(knife.Id())))
            p.knives.push_back(knife.Id());
    p.active = store.GetInt(GameManager::kActiveKnifeKey, 1);
    p.day = store.GetInt(Corvane::RewardManager::kActiveDayKey, 1);
    p.date = store.GetString(Corvane::RewardManager::kLastRewardKey, "");
    p.stage = store.GetInt(GameManager::kActiveLevelKey, 1);
    p.trunk = store.GetInt(GameManager::kTrunkLevelKey, 0);
    p.boss = store.GetInt(GameManager::kBossLevelKey, 0);
    p.best = store.GetInt(GameManager::kHighScoreKey, 0);
    p.first = store.GetInt(GameManager::kFirstTimeKey, 0);
    return p;
}

// The first match wins, since one action can change several fields: knives 1 to 1,2 together with
// coins 500 to 250 is a buy. Coins is what is left over, so call this only for snapshots that
// differ.
const char* StoredProgress::ActionSince(const StoredProgress& before) const {
    if (knives != before.knives)
        return "buy";
    if (day != before.day || date != before.date)
        return "claim";
    if (first != before.first)
        return "grant";
    if (active != before.active)
        return "select";
    if (stage != before.stage || trunk != before.trunk || boss != before.boss || best != before.best)
        return "stage";
    return "coins";
}

void StoredProgress::Print(const char* action) const {
    std::string list;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "," + std::to_string(...).
    for (int id : knives) {
        if (!list.empty())
            list += ',';
        list += std::to_string(id);
    }
    // An empty date prints as "-" so the field keeps a value.
    std::printf(
        "journal: %s coins=%d knives=%s active=%d day=%d date=%s stage=%d trunk=%d boss=%d best=%d "
        "first=%d\n",
        action, coins, list.c_str(), active, day, date.empty() ? "-" : date.c_str(), stage, trunk, boss, best,
        first);
    // Output to a pipe is buffered, and a killed process would take unflushed lines with it.
    std::fflush(stdout);
}

void Journal::Start(engine::Engine& engine, const GameManager& gm) {
    std::string knives;
    for (const Corvane::Knife& knife : gm.GetAllKnives()) {
        if (!knives.empty())
            knives += ',';
        knives += std::to_string(knife.Id());
        knives += ':';
        knives += std::to_string(knife.CoinPrice());
    }
    std::string ladder;
    if (const auto* daily = FindAny<Corvane::DailyRewardPopup>(engine))
        for (const auto& card : daily->dailyRewardItemViews) {
            if (!card)
                continue;
            // An entry is days:coins, with the card's currency rewards added up: amounts 50 and 25
            // on day 3 give 3:75. A card without currency gives 0 coins.
            int coins = 0;
            for (const auto& item : card->rewards)
                if (item && item->reward.type == Corvane::Reward::Type::Currency)
                    coins += item->reward.amount;
            if (!ladder.empty())
                ladder += ',';
            ladder += std::to_string(card->DaysTo());
            ladder += ':';
            ladder += std::to_string(coins);
        }
    const auto* panel = FindAny<Corvane::InventoryPanel>(engine);
    std::printf("catalogue: knives=%s ladder=%s revive=%d starting=%d bonus=%d-%d\n", knives.c_str(),
                ladder.c_str(), gm.ReviveCost(), panel ? panel->startingCoin : 0, gm.MinCoinBonus(),
                gm.MaxCoinBonus());
    last = StoredProgress::Read(engine.Settings(), gm.GetAllKnives());
    last->Print("start");
}

bool Journal::Record(engine::Engine& engine, const GameManager& gm) {
    // Nothing is recorded before Start has taken the first snapshot.
    if (!last)
        return false;
    // Every write is committed before it returns, so what the store holds now is on disk.
    StoredProgress current = StoredProgress::Read(engine.Settings(), gm.GetAllKnives());
    if (current == *last)
        return false;
    // Several changes between two calls share one line and one action name.
    current.Print(current.ActionSince(*last));
    last = std::move(current);
    return true;
}

}  // namespace autoplay
