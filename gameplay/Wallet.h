#pragma once

namespace Corvane {

// Where play pays its coins: the economy's inventory, which sits above gameplay. Play finds
// it among the scene's components through this interface.
class Wallet {
public:
    // Balance += amount; with `updateText` the coin counter shows the new balance.
    virtual void AddCoins(int amount, bool updateText) = 0;

protected:
    ~Wallet() = default;
};

}  // namespace Corvane
