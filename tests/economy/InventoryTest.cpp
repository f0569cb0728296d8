#include "economy/InventoryManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/store/SettingsStore.h"
#include "gameplay/LevelRecords.h"

using namespace engine;

namespace Corvane {
namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// Stands in for the coin bar: records what it was told to show.
class FakeCoinCounter : public Component, public CoinTextView {
public:
    std::vector<int> shown;
    void SetCoinText(int numb) override { shown.push_back(numb); }
};

// Stands in for the game manager's hold on the knife catalogue.
class FakeKnifeOwner : public Component, public KnifeCatalogueOwner {
public:
    std::vector<Knife> knives;
    const std::vector<Knife>& GetAllKnives() const override { return knives; }
};

class InventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Content::SetRoot(CORVANE_CONTENT_DIR);
        catalogue = engine.GetAssets().Load<KnifeData>("KnifeData");
        ASSERT_TRUE(catalogue);
    }
    // The inventory with its first frame run, as in the main scene.
    InventoryManager* StartInventory() {
        auto* inventory = scene.CreateObject("Inventory")->AddComponent<InventoryManager>();
        engine.Step(1 / 60.0f);
        return inventory;
    }
    FakeCoinCounter* AddCounter() { return scene.CreateObject("CoinBar")->AddComponent<FakeCoinCounter>(); }
    FakeKnifeOwner* AddOwner(std::vector<Knife> knives) {
        auto* owner = scene.CreateObject("GameManager")->AddComponent<FakeKnifeOwner>();
        owner->knives = std::move(knives);
        return owner;
    }
    const Knife& KnifeWithId(int id) const {
        for (const Knife& k : catalogue->Knives())
            if (k.Id() == id)
                return k;
        throw std::logic_error("no knife " + std::to_string(id));
    }

    LogCapture log;
    Engine engine;
    Scene& scene = engine.CreateScene("Main");
    SettingsStore& store = engine.Settings();
    AssetRef<KnifeData> catalogue;
};

TEST_F(InventoryTest, FreshInstallHasHundredCoinsAndKnifeOneAfterFirstFrame) {
    AddOwner({KnifeWithId(1)});
    auto* inventory = scene.CreateObject("Inventory")->AddComponent<InventoryManager>();
    EXPECT_EQ(InventoryManager::Instance(), inventory);
    EXPECT_EQ(inventory->Coin(), 100);
    EXPECT_FALSE(inventory->HasKnife(1));
    engine.Step(1 / 60.0f);
    EXPECT_TRUE(store.HasKey("knife_1"));
    EXPECT_EQ(store.GetInt("knife_1"), 1);
    EXPECT_TRUE(inventory->HasKnife(1));
    EXPECT_EQ(inventory->UnlockedKnifeCount(), 1);
    // The first frame writes the unlock and nothing else: the balance stays a default.
    EXPECT_FALSE(store.HasKey("coin_count"));
    EXPECT_EQ(inventory->Coin(), 100);
    EXPECT_EQ(log.CountOf(LogLevel::Warning), 0);
}

TEST_F(InventoryTest, FirstFrameLeavesAStoredKnifeOneAlone) {
    store.SetInt("knife_1", 0);
    StartInventory();
    EXPECT_EQ(store.GetInt("knife_1", -1), 0);
}

TEST_F(InventoryTest, UnlockKeysAndTheCatalogueCount) {
    auto* inventory = StartInventory();
    inventory->UnlockKnife(7);
    inventory->UnlockKnife(7);
    inventory->UnlockKnife(-4);
    inventory->UnlockKnife(99);  // not in the catalogue
    EXPECT_EQ(store.GetInt("knife_7"), 1);
    EXPECT_EQ(store.GetInt("knife_-4"), 1);
    EXPECT_TRUE(inventory->HasKnife(-4));
    EXPECT_FALSE(inventory->HasKnife(4));
    // Only the key counts, not its value.
    store.SetInt("knife_3", 0);
    EXPECT_TRUE(inventory->HasKnife(3));

    AddOwner(catalogue->Knives());
    EXPECT_EQ(inventory->UnlockedKnifeCount(), 3);  // 1, 3 and 7; 99 and -4 are not listed
    // A catalogue listing an id twice counts it twice.
    EXPECT_EQ(inventory->UnlockedKnifeCount({KnifeWithId(7), KnifeWithId(7), KnifeWithId(2)}), 2);
}

TEST_F(InventoryTest, CountWithoutACatalogueIsZeroAndSaysSo) {
    auto* inventory = StartInventory();
    EXPECT_EQ(inventory->UnlockedKnifeCount(), 0);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "InventoryManager: no knife catalogue"));
}

TEST_F(InventoryTest, GainAndSpendGoStraightToTheStore) {
    auto* inventory = StartInventory();
    auto* counter = AddCounter();
    inventory->AddCoins(5, false);
    EXPECT_EQ(store.GetInt("coin_count"), 105);
    inventory->SpendCoins(5, false);
    EXPECT_TRUE(store.HasKey("coin_count"));
    EXPECT_EQ(store.GetInt("coin_count"), 100);
    EXPECT_TRUE(counter->shown.empty());

    // Spending is not checked: the balance may go below zero, and the counter shows it.
    inventory->SpendCoins(150, true);
    EXPECT_EQ(store.GetInt("coin_count"), -50);
    EXPECT_EQ(counter->shown, (std::vector<int>{-50}));
    // A change of nothing still refreshes the counter.
    inventory->AddCoins(0, true);
    EXPECT_EQ(counter->shown, (std::vector<int>{-50, -50}));
    inventory->SetCoin(30);
    EXPECT_EQ(inventory->Coin(), 30);
    EXPECT_EQ(log.CountOf(LogLevel::Warning), 0);
}

TEST_F(InventoryTest, RefreshWithoutACounterStoresQuietly) {
    auto* inventory = StartInventory();
    inventory->AddCoins(1, true);
    EXPECT_EQ(store.GetInt("coin_count"), 101);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(InventoryTest, RefreshGoesToTheFirstActiveCounter) {
    auto* inventory = StartInventory();
    auto* hidden = AddCounter();
    hidden->GetSceneObject()->SetActive(false);
    auto* shown = AddCounter();
    inventory->AddCoins(1, true);
    EXPECT_TRUE(hidden->shown.empty());
    EXPECT_EQ(shown->shown, (std::vector<int>{101}));
}

TEST_F(InventoryTest, BuyingSpendsAndUnlocksTogether) {
    auto* inventory = StartInventory();
    auto* counter = AddCounter();
    inventory->SetCoin(400);
    EXPECT_TRUE(inventory->BuyKnife(5, 350, true));
    EXPECT_EQ(store.GetInt("coin_count"), 50);
    EXPECT_EQ(store.GetInt("knife_5"), 1);
    EXPECT_EQ(counter->shown, (std::vector<int>{50}));

    // Short of the price, or a nonsense price: nothing is written.
    EXPECT_FALSE(inventory->BuyKnife(6, 51, true));
    EXPECT_FALSE(inventory->BuyKnife(6, -10, true));
    EXPECT_FALSE(inventory->HasKnife(6));
    EXPECT_EQ(inventory->Coin(), 50);
    EXPECT_EQ(counter->shown.size(), 1u);
    // Exactly the balance, and a free knife, both go through.
    EXPECT_TRUE(inventory->BuyKnife(6, 50, false));
    EXPECT_TRUE(inventory->BuyKnife(1, 0, false));
    EXPECT_EQ(inventory->Coin(), 0);
    EXPECT_TRUE(inventory->HasKnife(6));
}

// The knife screen may wrap a purchase with its own changes: a failure undoes all of them.
TEST_F(InventoryTest, PurchaseJoinsTheCallersBatch) {
    auto* inventory = StartInventory();
    inventory->SetCoin(200);
    EXPECT_THROW(store.Atomically([&] {
        inventory->BuyKnife(2, 100, false);
        throw std::runtime_error("interrupted");
    }),
                 std::runtime_error);
    EXPECT_EQ(inventory->Coin(), 200);
    EXPECT_FALSE(inventory->HasKnife(2));
}

TEST_F(InventoryTest, PurchaseReachesTheFile) {
    std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / ("inventory-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / SettingsStore::kFileName).string();
    std::filesystem::remove(path);
    ASSERT_TRUE(store.Open(path));
    auto* inventory = StartInventory();
    EXPECT_TRUE(inventory->BuyKnife(3, 60, false));

    SettingsStore reopened;  // a second reader of the file, as after a restart
    ASSERT_TRUE(reopened.Open(path));
    EXPECT_EQ(reopened.GetInt("coin_count"), 40);
    EXPECT_EQ(reopened.GetInt("knife_3"), 1);
    EXPECT_EQ(reopened.GetInt("knife_1"), 1);
    reopened.Close();
    store.Close();
    std::filesystem::remove_all(dir);
}

struct BadCoinCase {
    const char* name;
    std::function<void(SettingsStore&)> stored;
    std::function<void(InventoryManager&)> change;
    int expected;         // balance afterwards
    const char* warning;  // a warning line that must appear
};

void PrintTo(const BadCoinCase& c, std::ostream* os) {
    *os << c.name;
}

class InventoryBadValues : public InventoryTest, public ::testing::WithParamInterface<BadCoinCase> {};

TEST_P(InventoryBadValues, NeverCrashAndSayWhatHappened) {
    const BadCoinCase& c = GetParam();
    c.stored(store);
    auto* inventory = StartInventory();
    c.change(*inventory);
    EXPECT_EQ(inventory->Coin(), c.expected);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning)) << c.warning;
}

INSTANTIATE_TEST_SUITE_P(
    Table, InventoryBadValues,
    ::testing::Values(
        // A row of the wrong type reads as the default; the next change writes a proper int.
        BadCoinCase{"TextRow", [](SettingsStore& s) { s.SetString("coin_count", "lots"); },
                    [](InventoryManager& i) { i.AddCoins(1, false); }, 101, "coin_count"},
        BadCoinCase{"FloatRow", [](SettingsStore& s) { s.SetFloat("coin_count", 3.5f); },
                    [](InventoryManager& i) { i.SpendCoins(10, false); }, 90, "coin_count"},
        // Changes past the int range hold at its ends instead of wrapping round.
        BadCoinCase{"GainPastTheTop", [](SettingsStore& s) { s.SetInt("coin_count", kIntMax - 3); },
                    [](InventoryManager& i) { i.AddCoins(10, false); }, kIntMax, "held at 2147483647"},
        BadCoinCase{"SpendPastTheBottom", [](SettingsStore& s) { s.SetInt("coin_count", kIntMin + 3); },
                    [](InventoryManager& i) { i.SpendCoins(10, false); }, kIntMin, "held at -2147483648"},
        BadCoinCase{"SpendTheLowestInt", [](SettingsStore& s) { s.SetInt("coin_count", 0); },
                    [](InventoryManager& i) { i.SpendCoins(kIntMin, false); }, kIntMax, "held at 2147483647"},
        BadCoinCase{"GainTheLowestInt", [](SettingsStore& s) { s.SetInt("coin_count", -1); },
                    [](InventoryManager& i) { i.AddCoins(kIntMin, false); }, kIntMin, "held at -2147483648"},
        // A stored debt is kept (purchases stay refused) and reported at start.
        BadCoinCase{"NegativeAtStart", [](SettingsStore& s) { s.SetInt("coin_count", -70); },
                    [](InventoryManager& i) { EXPECT_FALSE(i.BuyKnife(2, 100, false)); }, -70,
                    "stored coin balance is negative (-70)"}),
    [](const ::testing::TestParamInfo<BadCoinCase>& info) { return info.param.name; });

// Rows only an edited or damaged file holds: a balance beyond the int range is held at the
// bound as one inside it is, and a knife row is an unlock whatever its value.
TEST_F(InventoryTest, RowsFromOutsideTheGameKeepWhatThePlayerHas) {
    std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / ("inventory-rows-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / SettingsStore::kFileName).string();
    std::filesystem::remove(path);
    {
        SettingsStore seed;
        ASSERT_TRUE(seed.Open(path));
        seed.SetInt("coin_count", 1);
        seed.Close();
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    for (const char* sql : {"UPDATE settings SET value = 3000000000 WHERE key = 'coin_count'",
                            "INSERT INTO settings VALUES ('knife_2', 1, x'01')",
                            "INSERT INTO settings VALUES ('knife_3', 1, 1.0)",
                            "INSERT INTO settings VALUES ('knife_4', 3, 7)",
                            "INSERT INTO settings VALUES ('knife_5', 1, NULL)"}) {
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    sqlite3_close(db);

    ASSERT_TRUE(store.Open(path));
    auto* inventory = StartInventory();
    EXPECT_EQ(inventory->Coin(), kIntMax);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "'coin_count' holds 3000000000, outside the int range; read as 2147483647"));
    inventory->AddCoins(1, false);
    EXPECT_EQ(store.GetInt("coin_count"), kIntMax);
    inventory->SpendCoins(100, false);
    EXPECT_EQ(store.GetInt("coin_count"), kIntMax - 100);
    for (int id : {2, 3, 4, 5})
        EXPECT_TRUE(inventory->HasKnife(id)) << "knife " << id;
    EXPECT_FALSE(inventory->HasKnife(6));
    EXPECT_EQ(inventory->UnlockedKnifeCount({KnifeWithId(1), KnifeWithId(2), KnifeWithId(3), KnifeWithId(6)}), 3);
    store.Close();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace Corvane
