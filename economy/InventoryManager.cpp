#include "economy/InventoryManager.h"

#include <algorithm>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/store/SettingsStore.h"
#include "gameplay/LevelRecords.h"

namespace Corvane {

namespace {
engine::SettingsStore& Store() {
    return engine::Engine::Current().Settings();
}
}  // namespace

std::string InventoryManager::KnifeKey(int knifeId) {
    return "knife_" + std::to_string(knifeId);
}

int InventoryManager::Coin() const {
    return Store().GetInt(kCoinKey, kDefaultCoins);
}

void InventoryManager::SetCoin(int value) {
    Store().SetInt(kCoinKey, value);
}

void InventoryManager::ChangeCoins(long long delta) {
    const long long before = Coin();
    const long long wanted = before + delta;
    const long long held =
        std::clamp<long long>(wanted, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (held != wanted) {
        engine::Log::Warning("InventoryManager: coin balance " + std::to_string(before) + " changed by " +
                             std::to_string(delta) + " leaves the int range; held at " +
                             std::to_string(held));
    }
    SetCoin(static_cast<int>(held));
}

void InventoryManager::AddCoins(int amount, bool updateText) {
    ChangeCoins(amount);
    if (updateText)
        RefreshCoinText();
}

void InventoryManager::SpendCoins(int amount, bool updateText) {
    // Widened first: negating the lowest int would itself overflow.
    ChangeCoins(-static_cast<long long>(amount));
    if (updateText)
        RefreshCoinText();
}

void InventoryManager::RefreshCoinText() const {
    // The balance is already stored; a scene without a counter (loading, tests) has nothing to
    // refresh, and the counter reads the balance itself when it starts.
    if (!engine::Engine::HasCurrent())
        return;
    if (auto* counter = engine::Engine::Current().FindFirstObjectOfType<CoinTextView>())
        counter->SetCoinText(Coin());
}

bool InventoryManager::HasKnife(int knifeId) const {
    return Store().HasKey(KnifeKey(knifeId));
}

void InventoryManager::UnlockKnife(int knifeId) {
    Store().SetInt(KnifeKey(knifeId), 1);
}

int InventoryManager::UnlockedKnifeCount(const std::vector<Knife>& knives) const {
    int count = 0;
    for (const Knife& knife : knives)
        if (HasKnife(knife.Id()))
            ++count;
    return count;
}

int InventoryManager::UnlockedKnifeCount() const {
    const auto* owner = engine::Engine::Current().FindFirstObjectOfType<KnifeCatalogueOwner>();
    if (!owner) {
        engine::Log::Warning("InventoryManager: no knife catalogue in the loaded scenes; no knife counted");
        return 0;
    }
    return UnlockedKnifeCount(owner->GetAllKnives());
}

bool InventoryManager::BuyKnife(int knifeId, int price, bool updateText) {
    if (price < 0 || Coin() < price)
        return false;
    Store().Atomically([&] {
        SpendCoins(price, false);
        UnlockKnife(knifeId);
    });
    if (updateText)
        RefreshCoinText();
    return true;
}

void InventoryManager::Start() {
    if (!Store().HasKey(KnifeKey(1)))
        UnlockKnife(1);
    // Only a caller that spent without checking, or an edited file, leaves a debt. It is kept:
    // the counter shows it and purchases stay refused until it is earned back.
    if (const int coins = Coin(); coins < 0)
        engine::Log::Warning("InventoryManager: the stored coin balance is negative (" +
                             std::to_string(coins) + "); kept as it is");
}

ENGINE_REGISTER_COMPONENT(InventoryManager);

}  // namespace Corvane
