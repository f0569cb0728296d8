// Keys and values reach the settings file only as bound values: what SQL would read as syntax,
// a NUL that C strings would stop at and bytes that are not UTF-8 all come back exactly, and
// the table keeps its rows and its shape.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/store/SettingsStore.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// Beyond the quoting cases of the store's own tests: statements that would change other rows or
// reach another file, and bytes a C string or a UTF-8 check would trip on.
const std::vector<std::string> kTexts = {
    "\"); DELETE FROM settings WHERE (\"1\"=\"1",
    "x' OR '1'='1",
    "ATTACH DATABASE '/tmp/other.db' AS other",
    std::string("before\0after", 12),
    std::string("\0", 1),
    std::string("\0\0'\0", 4),
    "\xff\xfe not UTF-8 \xc3",
    "ключ 🗡 ナイフ \u202e",
};

std::string Query(const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, sql,
            [](void* out, int columns, char** values, char**) {
                for (int i = 0; i < columns; ++i)
                    *static_cast<std::string*>(out) += std::string(values[i] ? values[i] : "NULL") + ";";
                return 0;
            },
            &result, nullptr);
    }
    sqlite3_close(db);
    return result;
}

}  // namespace

TEST(SecuritySettingsStoreTest, HostileKeysAndValuesRoundTripExactlyAndTheTableSurvives) {
    const fs::path dir = fs::path(testing::TempDir()) / ("security-store-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = (dir / "settings.db").string();
    LogCapture log;
    {
        SettingsStore store;
        ASSERT_TRUE(store.Open(file));
        store.SetInt("coin_count", 250);
        for (std::size_t i = 0; i < kTexts.size(); ++i) {
            store.SetString(kTexts[i], kTexts[kTexts.size() - 1 - i]);
            store.SetInt("n" + kTexts[i], static_cast<int>(i));
        }
        // A key that differs only after a NUL is a key of its own.
        EXPECT_NE(store.GetString(std::string("before\0after", 12)), store.GetString("before"));
        store.DeleteKey(std::string("\0", 1));
    }
    SettingsStore store;
    ASSERT_TRUE(store.Open(file));
    EXPECT_EQ(store.GetInt("coin_count"), 250);
    for (std::size_t i = 0; i < kTexts.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(kTexts[i]));
        if (kTexts[i] == std::string("\0", 1)) {
            EXPECT_FALSE(store.HasKey(kTexts[i]));
        } else {
            EXPECT_EQ(store.GetString(kTexts[i]), kTexts[kTexts.size() - 1 - i]);
        }
        EXPECT_EQ(store.GetInt("n" + kTexts[i], -1), static_cast<int>(i));
    }
    EXPECT_FALSE(store.HasKey("before"));
    store.Close();

    EXPECT_EQ(Query(file, "SELECT count(*) FROM settings"), std::to_string(2 * kTexts.size()) + ";");
    EXPECT_EQ(Query(file, "SELECT name FROM sqlite_master WHERE type = 'table'"), "settings;");
    EXPECT_EQ(Query(file, "PRAGMA integrity_check"), "ok;");
    EXPECT_FALSE(fs::exists("/tmp/other.db"));
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
    EXPECT_EQ(log.CountOf(LogLevel::Warning), 0);
    fs::remove_all(dir);
}
