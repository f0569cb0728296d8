#pragma once

#include <string>
#include <vector>

#include "framework/Singleton.h"
#include "gameplay/Wallet.h"

namespace Corvane {

class Knife;

// The on-screen coin counter that the inventory refreshes when a caller asks for it: the coin
// bar of the interface implements it.
class CoinTextView {
public:
    virtual ~CoinTextView() = default;
    virtual void SetCoinText(int numb) = 0;
};

// The one owner of the player's possessions: the coin balance and the unlocked knives. It keeps
// nothing in memory; every read and change goes straight to the settings store, so nothing is
// lost on a crash. Gameplay (apples), the revive, the knife collection and the reward popups all
// change coins through it. One instance sits in the main scene.
//
// Stored keys: "coin_count" (the balance, 100 when absent) and "knife_<id>" (present = that
// knife is unlocked, whatever its value, also one the store cannot read; the value written is
// always 1).
class InventoryManager : public Pellmoor::SingletonComponent<InventoryManager>, public Wallet {
public:
    static constexpr int kDefaultCoins = 100;
    static constexpr const char* kCoinKey = "coin_count";

    // The balance; 100 before anything is stored. May be negative: spending does not check it.
    int Coin() const;
    void SetCoin(int value);

    // Balance += amount, then, when `updateText`, the first active coin counter shows the
    // balance read back from the store. Callers that fly coins in pass false.
    void AddCoins(int amount, bool updateText) override;
    // Balance -= amount; the caller has checked that it suffices.
    void SpendCoins(int amount, bool updateText);

    // True when "knife_<id>" is stored, whatever its value.
    bool HasKnife(int knifeId) const;
    void UnlockKnife(int knifeId);
    // Unlocked knives of the game manager's catalogue, first to last (an id listed twice counts
    // twice; stored ids the catalogue lacks do not count).
    int UnlockedKnifeCount() const;
    int UnlockedKnifeCount(const std::vector<Knife>& knives) const;

    // A knife bought with coins: the price is spent and the knife unlocked together, so a crash
    // can never take the coins without the knife. False, with nothing written, when the balance
    // is short of the price or the price is negative.
    bool BuyKnife(int knifeId, int price, bool updateText);

    static std::string KnifeKey(int knifeId);

protected:
    void Start() override;

private:
    // Balance + delta, held at the limits of int instead of wrapping.
    void ChangeCoins(long long delta);
    void RefreshCoinText() const;
};

}  // namespace Corvane
