/*
 * Times committed writes, a two-key transaction and reads against a settings store kept in a real
 * file. Each benchmark builds its TempStore before its timed loop, so making the folder, opening
 * the store and seeding 40 keys stay out of the figures.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/store/SettingsStore.h"

namespace {

// A store in a fresh temporary folder, removed afterwards.
class TempStore {
public:
    TempStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "settings-bench-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // mkdtemp overwrites the X's in place, hence the writable, null-terminated copy. If it
        // fails, dir stays empty and the destructor has no folder to remove.
        if (mkdtemp(buffer.data()))
            dir = buffer.data();
        store.Open(engine::SettingsStore::FilePathIn(dir));
        // A store of about the game's size.
        for (int i = 0; i < 40; ++i)
            store.SetInt("knife_" + std::to_string(i), 1);
    }
    ~TempStore() {
        // The store closes first, so that its file is no longer open when the folder goes.
        store.Close();
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }

    std::string dir;
    engine::SettingsStore store;
};

// One SetInt, committed to the file before it returns.
void BM_SettingsStore_CommittedWrite(benchmark::State& state) {
    TempStore temp;
    if (temp.store.IsMemoryOnly())
        state.SkipWithError("no file store");
    int coins = 0;
    for (auto _ : state)
        temp.store.SetInt("coin_count", ++coins);
}
BENCHMARK(BM_SettingsStore_CommittedWrite);

// A purchase: coins spent and a knife unlocked in one transaction.
void BM_SettingsStore_CommittedPurchase(benchmark::State& state) {
    TempStore temp;
    if (temp.store.IsMemoryOnly())
        state.SkipWithError("no file store");
    int coins = 0;
    for (auto _ : state) {
        ++coins;
        temp.store.Atomically([&] {
            temp.store.SetInt("coin_count", coins);
            // The remainder stays within the seeded keys: purchase 41 writes knife_1 again, so no
            // new knife keys appear however long the run.
            temp.store.SetInt("knife_" + std::to_string(coins % 40), 1);
        });
    }
}
BENCHMARK(BM_SettingsStore_CommittedPurchase);

void BM_SettingsStore_CachedRead(benchmark::State& state) {
    TempStore temp;
    temp.store.SetInt("coin_count", 100);
    // Built once here, so the loop doesn't time making the string.
    const std::string key = "coin_count";
    for (auto _ : state)
        benchmark::DoNotOptimize(temp.store.GetInt(key, 0));
}
BENCHMARK(BM_SettingsStore_CachedRead);

}  // namespace
