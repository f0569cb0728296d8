/*
 * Tests the settings store against real SQLite files: ordinary values, rows of odd types, damaged
 * or locked files, full disks, batches that throw, and writers killed at random moments. Most
 * tests write through one SettingsStore, let it close, then reopen the file or read it through
 * RawDb, so that a value held only in memory cannot pass for a saved one. The fixture gives each
 * test its own folder and captures the log, because how often a problem is reported is part of
 * what is checked. Tests that limit file sizes or give up privileges do so in a child process.
 */
#include "engine/store/SettingsStore.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "tests/engine/ChildProcess.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using ValueType = SettingsStore::ValueType;

// mkdtemp replaces the X's in place, so it needs a writable buffer with its own terminating NUL;
// the folder's real name is read back from that buffer. The name is appended to TempDir()
// directly, which relies on that path ending in a slash.
std::string MakeTempDir() {
    std::string pattern = testing::TempDir() + "settings-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    return buffer.data();
}

// Binary mode keeps every byte, as the recovery tests compare whole files. A file that cannot be
// opened reads as no bytes and raises no error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are handed over
    // before the caller opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A row as plain SQLite sees it, read without the store.
struct RawRow {
    // The number in the type column, meant to match a ValueType. It is stored apart from the
    // value, so the two can disagree, which several tests bring about on purpose.
    int type = 0;
    int storage = 0;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT...
    std::string text;
    sqlite3_int64 integer = 0;
    double real = 0;
};

// A second, plain SQLite connection to the same file. It sees only what the store has committed,
// and it can write rows the store itself would not write. It owns its handle and closes it on
// destruction, so it cannot be copied; as a temporary it is closed again by the end of the
// statement.
class RawDb {
public:
    explicit RawDb(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            // SQLite normally provides a handle even when opening fails, which is why the error
            // text can be read from it here and the destructor still closes it.
            ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
        }
        // The store may hold a lock for a moment, so a statement waits up to 2 seconds before it
        // fails as busy.
        sqlite3_busy_timeout(db, 2000);
    }
    ~RawDb() { sqlite3_close_v2(db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Runs one or more statements separated by semicolons and stops at the first that fails. The
    // failure is recorded without ending the test.
    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error ? error : "?");
        }
        // The message is allocated by SQLite and must go back through its own free function, which
        // accepts null.
        sqlite3_free(error);
    }
    // Returns the first column of the first row as text, so a count of one reads as "1". A failed
    // statement or a result without rows gives an "<error: ...>" text, which makes the caller's
    // comparison fail and shows the reason.
    std::string Single(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        std::string result;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            // The text belongs to the statement, so it is copied before the statement is
            // finalized.
            result = text ? reinterpret_cast<const char*>(text) : "";
        } else {
            result = std::string("<error: ") + sqlite3_errmsg(db) + ">";
        }
        sqlite3_finalize(statement);
        return result;
    }
    std::map<std::string, RawRow> Rows() {
        std::map<std::string, RawRow> rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings", -1, &statement, nullptr) !=
            SQLITE_OK) {
            ADD_FAILURE() << "no settings table: " << sqlite3_errmsg(db);
            return rows;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            RawRow row;
            row.type = sqlite3_column_int(statement, 1);
            // Taken before the reads below: once SQLite has converted a value for a caller, the
            // reported type is no longer defined.
            row.storage = sqlite3_column_type(statement, 2);
            row.integer = sqlite3_column_int64(statement, 2);
            row.real = sqlite3_column_double(statement, 2);
            if (const auto* text = sqlite3_column_text(statement, 2)) {
                // The length comes from SQLite and not from a terminating NUL, so blobs and texts
                // with zero bytes inside are kept whole. A NULL value has no text and leaves the
                // string as it was.
                row.text.assign(reinterpret_cast<const char*>(text),
                                static_cast<std::size_t>(sqlite3_column_bytes(statement, 2)));
            }
            const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            rows[std::string(key, static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)))] = row;
        }
        sqlite3_finalize(statement);
        return rows;
    }
    sqlite3* Handle() const { return db; }

private:
    sqlite3* db = nullptr;
};

// Gives each test a new folder and the path of a store file in it that does not exist yet. The log
// capture is a member, so it is already in place when SetUp and the test body run.
class SettingsStoreTest : public testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir();
        path = dir + "/" + SettingsStore::kFileName;
    }
    void TearDown() override {
        // With an error code, a folder that cannot be fully removed does not throw out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Files moved aside next to the store.
    std::vector<std::string> AsideFiles() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            // SQLite's companion files may be moved along with the damaged one; leaving them out
            // makes one damaged file count as one entry.
            if (name.starts_with("settings.db.corrupt-") && !name.ends_with("-wal") &&
                !name.ends_with("-shm")) {
                found.push_back(entry.path().string());
            }
        }
        // Directory order is unspecified, so the names are sorted to give the same list each time.
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string dir;
    std::string path;
    LogCapture log;
};

TEST_F(SettingsStoreTest, ValuesOfEachTypeSurviveReopenWithTheirStoredTypes) {
    // Longer than the largest SQLite page of 65,536 bytes, so this value has to be spread over
    // several pages.
    const std::string longText(100000, 'x');
    {
        SettingsStore store;
        ASSERT_TRUE(store.Open(path));
        EXPECT_TRUE(store.IsOpen());
        EXPECT_FALSE(store.IsMemoryOnly());
        EXPECT_EQ(store.Path(), path);
        store.SetInt("coin_count", 250);
        store.SetInt("min", std::numeric_limits<int>::min());
        store.SetInt("max", std::numeric_limits<int>::max());
        store.SetFloat("volume", 0.1f);
        store.SetFloat("huge", std::numeric_limits<float>::max());
        store.SetFloat("inf", -std::numeric_limits<float>::infinity());
        store.SetString("last_reward_timestamp", "20240131");
        store.SetString("empty", "");
        store.SetString("long", longText);
        store.SetInt("changed", 5);
        store.SetString("changed", "now text");  // a key may change type
        store.SetInt("overwritten", 1);
        store.SetInt("overwritten", 2);
        store.SetFloat("volume_nan", 0.5f);
        store.SetFloat("volume_nan", std::nanf(""));  // refused: keeps 0.5
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "'volume_nan'"));
    }
    // A new store on the same path: the first was closed at the end of its block, so what is read
    // from here on came from the file.
    SettingsStore store;
    ASSERT_TRUE(store.Open(path));
    EXPECT_EQ(store.GetInt("coin_count"), 250);
    EXPECT_EQ(store.GetInt("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(store.GetInt("max"), std::numeric_limits<int>::max());
    // Exact comparison is right here: a float widened to SQLite's 64-bit real and narrowed again
    // is the same float.
    EXPECT_EQ(store.GetFloat("volume"), 0.1f);
    EXPECT_EQ(store.GetFloat("huge"), std::numeric_limits<float>::max());
    EXPECT_EQ(store.GetFloat("inf"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(store.GetString("last_reward_timestamp"), "20240131");
    EXPECT_TRUE(store.HasKey("empty"));
    EXPECT_EQ(store.GetString("empty", "default"), "");
    EXPECT_EQ(store.GetString("long"), longText);
    EXPECT_EQ(store.GetString("changed"), "now text");
    EXPECT_EQ(store.GetInt("overwritten"), 2);
    EXPECT_EQ(store.GetFloat("volume_nan"), 0.5f);

    // Absent keys read as the caller's default.
    EXPECT_FALSE(store.HasKey("active_level"));
    EXPECT_EQ(store.GetInt("active_level", 1), 1);
    EXPECT_EQ(store.GetFloat("absent", 2.5f), 2.5f);
    EXPECT_EQ(store.GetString("absent", "none"), "none");

    RawDb raw(path);
    auto rows = raw.Rows();
    // The type column and SQLite's own storage class are checked separately, since a value can
    // read back correctly through the store and still be stored in another form.
    EXPECT_EQ(rows["coin_count"].type, static_cast<int>(ValueType::Int));
    EXPECT_EQ(rows["coin_count"].storage, SQLITE_INTEGER);
    EXPECT_EQ(rows["volume"].type, static_cast<int>(ValueType::Float));
    EXPECT_EQ(rows["volume"].storage, SQLITE_FLOAT);
    EXPECT_EQ(rows["changed"].type, static_cast<int>(ValueType::String));
    EXPECT_EQ(rows["changed"].storage, SQLITE_TEXT);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

TEST_F(SettingsStoreTest, DeleteKeyAndDeleteAllAreSaved) {
    {
        SettingsStore store;
        store.Open(path);
        store.SetInt("knife_1", 1);
        store.SetInt("knife_2", 1);
        store.SetString("name", "x");
        store.DeleteKey("knife_2");
        // Deleting a key that was never stored is allowed and must leave the other rows alone.
        store.DeleteKey("never_there");
        EXPECT_FALSE(store.HasKey("knife_2"));
        EXPECT_EQ(store.GetInt("knife_2", -1), -1);
    }
    {
        SettingsStore store;
        store.Open(path);
        EXPECT_TRUE(store.HasKey("knife_1"));
        EXPECT_FALSE(store.HasKey("knife_2"));
        store.DeleteAll();
        EXPECT_FALSE(store.HasKey("knife_1"));
        store.SetInt("coin_count", 100);  // the store goes on after DeleteAll
    }
    SettingsStore store;
    store.Open(path);
    EXPECT_FALSE(store.HasKey("knife_1"));
    EXPECT_FALSE(store.HasKey("name"));
    EXPECT_EQ(store.GetInt("coin_count"), 100);
    // A count of one also rules out leftovers: DeleteAll removed the earlier rows from the file
    // and not only from memory.
    EXPECT_EQ(RawDb(path).Rows().size(), 1u);
}

// Values are never converted between types: even the text "12" does not read as a number. The
// caller gets its default, and the single warning names the key, the stored type and the type
// asked for.
TEST_F(SettingsStoreTest, WrongTypeReadReturnsTheDefaultAndNamesBothTypes) {
    SettingsStore store;
    store.Open(path);
    store.SetInt("an_int", 7);
    store.SetFloat("a_float", 1.5f);
    store.SetString("a_string", "12");

    struct Case {
        std::string key;
        ValueType asked;
        std::string storedAs;
    };
    const Case cases[] = {
        {"an_int", ValueType::Float, "an int"},   {"an_int", ValueType::String, "an int"},
        {"a_float", ValueType::Int, "a float"},   {"a_float", ValueType::String, "a float"},
        {"a_string", ValueType::Int, "a string"}, {"a_string", ValueType::Float, "a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case is a new pair of key and asked type, so each must warn once. Clearing first
        // makes the count belong to this read alone.
        log.Clear();
        switch (c.asked) {
            case ValueType::Int:
                EXPECT_EQ(store.GetInt(c.key, -3), -3);
                break;
            case ValueType::Float:
                EXPECT_EQ(store.GetFloat(c.key, -3.0f), -3.0f);
                break;
            case ValueType::String:
                EXPECT_EQ(store.GetString(c.key, "def"), "def");
                break;
        }
        ASSERT_EQ(log.Lines().size(), 1u);
        const std::string& line = log.Lines()[0].text;
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
        EXPECT_NE(line.find("'" + c.key + "'"), std::string::npos) << line;
        EXPECT_NE(line.find("stored as " + c.storedAs), std::string::npos) << line;
        const char* askedName = c.asked == ValueType::Int     ? "read as an int"
                                : c.asked == ValueType::Float ? "read as a float"
                                                              : "read as a string";
        EXPECT_NE(line.find(askedName), std::string::npos) << line;
    }
    // Once per key and asked type: some values are read every frame.
    log.Clear();
    EXPECT_EQ(store.GetInt("a_string", -3), -3);
    EXPECT_EQ(log.Lines().size(), 0u);
    // Writing the key again forgets that its warning was given, so the next read of the wrong type
    // warns once more.
    store.SetString("a_string", "13");
    EXPECT_EQ(store.GetInt("a_string", -3), -3);
    EXPECT_EQ(log.CountOf(LogLevel::Warning), 1) << "a new value is warned about again";

    // A bad read leaves the stored value alone.
    EXPECT_EQ(store.GetInt("an_int"), 7);
    EXPECT_EQ(store.GetFloat("a_float"), 1.5f);
    EXPECT_EQ(store.GetString("a_string"), "13");
}

TEST_F(SettingsStoreTest, OddRowsWrittenOutsideTheGameArePresentAndReadAsDefaults) {
    {
        SettingsStore store;
        store.Open(path);
        store.SetInt("coin_count", 300);
    }
    {
        RawDb raw(path);
        // Fits SQLite's 64-bit integers but not an int, whose largest value is 2,147,483,647. Such
        // a row is held at that bound and does not fall back to the caller's default of 42.
        raw.Exec("INSERT INTO settings VALUES ('big', 1, 5000000000)");
        raw.Exec("INSERT INTO settings VALUES ('int_as_text', 1, 'lots')");
        raw.Exec("INSERT INTO settings VALUES ('unknown_type', 9, 1)");
        raw.Exec("INSERT INTO settings VALUES ('float_as_integer', 2, 3)");
        raw.Exec("INSERT INTO settings VALUES ('double_too_big', 2, 1e300)");
    }
    SettingsStore store;
    ASSERT_TRUE(store.Open(path));
    // The mismatched rows are warned about while the file loads, before anyone asks for them. The
    // two values that are merely too large are reported only when they are read, as the cleared
    // log below shows.
    EXPECT_EQ(store.GetInt("coin_count"), 300);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "'int_as_text' has type 1 but holds text"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "'unknown_type' has type 9"));
    EXPECT_TRUE(store.HasKey("int_as_text"));
    EXPECT_TRUE(store.HasKey("unknown_type"));
    // An integer in a float row is accepted, since 3 has an exact float value.
    EXPECT_EQ(store.GetFloat("float_as_integer"), 3.0f);

    log.Clear();
    EXPECT_EQ(store.GetInt("big", 42), std::numeric_limits<int>::max());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "'big' holds 5000000000, outside the int range; read as 2147483647"));
    // 1e300 is far beyond the largest float, about 3.4e38. Unlike the oversized int, it gives the
    // default and not the nearest bound.
    EXPECT_EQ(store.GetFloat("double_too_big", 1.0f), 1.0f);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "'double_too_big'"));
    EXPECT_TRUE(AsideFiles().empty());
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

void MakeGoodFile(const std::string& path, int rows);

// A row whose value does not match its type: present, read as the default without a second word,
// and kept as found, also when the whole table is written again.
TEST_F(SettingsStoreTest, UnreadableRowsCountAsPresentAndAreKeptAsFound) {
    // One way for a row marked as an int to hold something else, with the words the load warning
    // must use for it.
    struct Case {
        const char* sqlValue;
        int storage;
        const char* held;
    };
    const Case cases[] = {
        {"x'01ff'", SQLITE_BLOB, "holds a blob"},
        {"1.5", SQLITE_FLOAT, "holds a real number"},
        {"'yes'", SQLITE_TEXT, "holds text"},
        {"NULL", SQLITE_NULL, "holds null"},
    };
    MakeGoodFile(path, 1);
    {
        RawDb raw(path);
        for (std::size_t i = 0; i < std::size(cases); ++i)
            raw.Exec("INSERT INTO settings VALUES ('knife_" + std::to_string(i) + "', 1, " + cases[i].sqlValue + ")");
    }
    // Reads the rows over a separate connection, so it tests the file and not the store's memory.
    // Contents are compared as well as storage classes, because a blob turned into text or a
    // rounded number would also count as a change.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        auto rows = RawDb(path).Rows();
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const RawRow& row = rows["knife_" + std::to_string(i)];
            EXPECT_EQ(row.type, 1) << cases[i].sqlValue;
            EXPECT_EQ(row.storage, cases[i].storage) << cases[i].sqlValue;
        }
        EXPECT_EQ(rows["knife_0"].text, "\x01\xff");
        EXPECT_EQ(rows["knife_1"].real, 1.5);
    };
    {
        SettingsStore store;
        ASSERT_TRUE(store.Open(path));
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_TRUE(log.Contains(LogLevel::Warning,
                                     "'knife_" + std::to_string(i) + "' has type 1 but " + cases[i].held));
        }
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const std::string key = "knife_" + std::to_string(i);
            SCOPED_TRACE(key);
            EXPECT_TRUE(store.HasKey(key));
            // TypeOf gives no type both for an unreadable row and for an absent key, so HasKey is
            // the call that tells the two apart.
            EXPECT_EQ(store.TypeOf(key), std::nullopt);
            log.Clear();
            EXPECT_EQ(store.GetInt(key, 7), 7);
            EXPECT_EQ(store.GetString(key, "d"), "d");
            EXPECT_EQ(log.Lines().size(), 0u) << "said once, when the file was loaded";
        }
        EXPECT_EQ(store.TypeOf("row0"), ValueType::String);
        EXPECT_EQ(store.TypeOf("absent"), std::nullopt);
        store.SetInt("coin_count", 5);
        check("after another write");
        // Undone: the table is written again from memory at the next write.
        EXPECT_THROW(store.Atomically([&] {
            // Takes the unreadable rows out of memory too, so undoing this call must bring them
            // back along with the readable ones.
            store.DeleteAll();
            throw std::runtime_error("reset failed");
        }),
                     std::runtime_error);
        store.SetInt("coin_count", 6);
    }
    check("after the table was written again");
    EXPECT_TRUE(AsideFiles().empty());
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

// Outside the int range or only outside the caller's range: held at the nearest bound alike.
TEST_F(SettingsStoreTest, IntRowsBeyondEitherRangeReadAsTheNearestBound) {
    // One stored number with the two results it must give: held to the int range alone, and held
    // to the caller's range.
    struct Case {
        const char* sqlValue;
        int asInt;
        int inRange;  // held to [0, 1000]
    };
    const Case cases[] = {
        {"3000000000", std::numeric_limits<int>::max(), 1000},
        {"9223372036854775807", std::numeric_limits<int>::max(), 1000},
        {"-3000000000", std::numeric_limits<int>::min(), 0},
        {"5000", 5000, 1000},
        {"-5", -5, 0},
        {"500", 500, 500},
    };
    MakeGoodFile(path, 0);
    {
        RawDb raw(path);
        for (const Case& c : cases)
            raw.Exec(std::string("INSERT INTO settings VALUES ('v") + c.sqlValue + "', 1, " + c.sqlValue + ")");
    }
    SettingsStore store;
    ASSERT_TRUE(store.Open(path));
    for (const Case& c : cases) {
        const std::string key = std::string("v") + c.sqlValue;
        SCOPED_TRACE(key);
        log.Clear();
        // A value outside the caller's range reads as the nearest bound: 5000 gives 1000 and -5
        // gives 0. The default of 1 is used only when the key is absent.
        EXPECT_EQ(store.GetIntInRange(key, 1, 0, 1000), c.inRange);
        // Asks for a warning only where the result differs from the stored number. For 500 both
        // halves are false; for 5000 the int is 5000 but the held value is 1000, so a warning is
        // due.
        if (c.inRange != c.asInt || std::to_string(c.inRange) != c.sqlValue) {
            EXPECT_TRUE(log.Contains(LogLevel::Warning, "'" + key + "' holds " + c.sqlValue + ", outside 0 to 1000; read as " +
                                                            std::to_string(c.inRange)));
        }
        // Reading within a range must not change what is stored: after 5000 was read as 1000, a
        // plain read still gives 5000.
        EXPECT_EQ(store.GetInt(key, 1), c.asInt);
    }
    EXPECT_EQ(store.GetIntInRange("absent", 1, 0, 1000), 1);
}

TEST_F(SettingsStoreTest, HostileKeysAndValuesAreStoredLiterally) {
    const std::vector<std::string> texts = {
        "a'); DROP TABLE settings;--", "\"quoted\" and 'single'",
        "?1 :name @x $y %s%n",         "line\nbreak\ttab",
        "ключ 🗡 ナイフ",     "",
        std::string(5000, '\''),
    };
    {
        SettingsStore store;
        store.Open(path);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Pairing the list with its own reverse uses each text once as a key and once as a
            // value. The second row per text puts it inside a longer key, so seven texts make 14
            // rows.
            store.SetString(texts[i], texts[texts.size() - 1 - i]);
            store.SetInt("n" + texts[i], static_cast<int>(i));
        }
    }
    SettingsStore store;
    store.Open(path);
    auto rows = RawDb(path).Rows();
    EXPECT_EQ(rows.size(), 2 * texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(store.GetString(texts[i]), texts[texts.size() - 1 - i]);
        EXPECT_EQ(store.GetInt("n" + texts[i]), static_cast<int>(i));
        EXPECT_EQ(rows[texts[i]].text, texts[texts.size() - 1 - i]);
    }
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

// How a damaged file is made, for the recovery cases.
struct Damage {
    const char* name;
    // Leaves a file at the given path that the store must treat as damaged.
    std::function<void(const std::string& path)> make;
};

// GoogleTest finds this function through the parameter's namespace and uses it to print the case;
// without it a failure would show the struct's raw bytes.
void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

// Adds a Damage parameter to the normal fixture, so each kind of damage runs the same test in a
// folder of its own.
class SettingsStoreRecoveryTest : public SettingsStoreTest, public testing::WithParamInterface<Damage> {};

TEST_P(SettingsStoreRecoveryTest, DamagedFileIsKeptAsideAndTheStoreStartsFresh) {
    GetParam().make(path);
    // Taken before the store opens the file, as this is the evidence that the copy set aside is
    // the file exactly as it was found.
    const std::string original = ReadFile(path);

    {
        SettingsStore store;
        EXPECT_TRUE(store.Open(path));
        EXPECT_TRUE(store.IsOpen());
        EXPECT_FALSE(store.IsMemoryOnly());
        EXPECT_FALSE(store.HasKey("coin_count"));
        EXPECT_EQ(store.GetInt("coin_count", 100), 100);
        store.SetInt("coin_count", 120);
    }

    const auto aside = AsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    // The name must match in full: eight digits for the date and six for the time, with nothing
    // after them when no other file has been set aside.
    EXPECT_TRUE(std::regex_match(fs::path(aside[0]).filename().string(),
                                 std::regex(R"(settings\.db\.corrupt-\d{8}-\d{6})")))
        << aside[0];
    // Compared inside EXPECT_TRUE, so that a mismatch prints this sentence and not thousands of
    // binary bytes.
    EXPECT_TRUE(ReadFile(aside[0]) == original) << "the file kept aside is not the file as found";
    ASSERT_EQ(log.CountOf(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, path + " "));
    EXPECT_TRUE(log.Contains(LogLevel::Error, aside[0]));

    // The replacement must be an ordinary store file: it opens without a second error and still
    // holds the value written after the recovery.
    SettingsStore store;
    EXPECT_TRUE(store.Open(path));
    EXPECT_EQ(store.GetInt("coin_count"), 120);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 1);
}

// Makes a healthy file with a settings table and the given number of rows, each 200 characters
// long; zero rows still leaves a table for other tests to insert into. One batch means one commit
// for all rows. The store closes on return, so callers may then alter the file.
void MakeGoodFile(const std::string& path, int rows) {
    SettingsStore store;
    store.Open(path);
    store.Atomically([&] {
        for (int i = 0; i < rows; ++i)
            store.SetString("row" + std::to_string(i), std::string(200, 'v'));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Damage, SettingsStoreRecoveryTest,
    testing::Values(Damage{"RandomBytes",
                           [](const std::string& path) {
                               // A fixed seed gives the same bytes on each run, so a failure can
                               // be repeated.
                               std::mt19937 random(7);
                               std::string bytes(8192, '\0');
                               for (char& c : bytes)
                                   c = static_cast<char>(random());
                               WriteFile(path, bytes);
                           }},
                    Damage{"ShortText", [](const std::string& path) { WriteFile(path, "coins=100\n"); }},
                    Damage{"WrongTable",
                           [](const std::string& path) {
                               // A valid SQLite file whose settings table has the wrong columns is
                               // treated as damaged. A file with no such table at all is kept in
                               // place instead, as a later test shows.
                               RawDb(path).Exec("CREATE TABLE settings (name TEXT, amount INTEGER)");
                           }},
                    Damage{"DamagedPage",
                           [](const std::string& path) {
                               // 400 rows of 200 characters are about 80,000 bytes, so the middle
                               // lies well past the first page. The header stays intact and the
                               // damage shows only deeper in the file.
                               MakeGoodFile(path, 400);
                               std::string bytes = ReadFile(path);
                               // Smash the middle of the file: b-tree pages past the first.
                               for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 4096; ++i)
                                   bytes[i] = '\xA5';
                               WriteFile(path, bytes);
                           }}),
    [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

// The three files go bad within moments of each other, so names made from the time to the second
// can coincide. Each must still get a name of its own, or a later file would replace an earlier
// one.
TEST_F(SettingsStoreTest, RepeatedDamageKeepsEveryBadFile) {
    for (const char* garbage : {"first bad file", "second bad file", "third bad file"}) {
        WriteFile(path, garbage);
        SettingsStore store;
        EXPECT_TRUE(store.Open(path));
    }
    const auto aside = AsideFiles();
    ASSERT_EQ(aside.size(), 3u);
    std::vector<std::string> contents;
    for (const auto& file : aside)
        contents.push_back(ReadFile(file));
    // The order of the names need not follow the order of the damage, so the contents are sorted
    // too; the expected list is already in alphabetical order.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first bad file", "second bad file", "third bad file"}));
}

TEST_F(SettingsStoreTest, EmptyFileIsAFreshStoreNotDamage) {
    // SQLite itself takes a file of zero bytes as a new, blank database.
    WriteFile(path, "");  // a kill before the first page was written
    SettingsStore store;
    EXPECT_TRUE(store.Open(path));
    store.SetInt("first_time", 1);
    EXPECT_TRUE(AsideFiles().empty());
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

// A sound database without a settings table stays where it is and gets one added. TableDropped and
// NoTableYet both end up with no table at all, yet only the first may be reported, so the absence
// of tables cannot be what decides it.
TEST_F(SettingsStoreTest, FileWithoutASettingsTableIsReportedAndKept) {
    struct Case {
        const char* name;
        const char* sql;  // run on a new file
        bool reported;
    };
    const Case cases[] = {
        {"TableDropped",
         "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID;"
         "INSERT INTO settings VALUES ('coin_count', 1, 900); DROP TABLE settings",
         true},
        {"AnotherProgramsTable", "CREATE TABLE scores (name TEXT, points INTEGER)", true},
        // Killed after the log was set up, before the first table: a new file.
        {"NoTableYet", "PRAGMA journal_mode=WAL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        log.Clear();
        // The temporary connection is gone at the end of this statement, so the store opens a file
        // that nobody else holds.
        RawDb(path).Exec(c.sql);
        {
            SettingsStore store;
            EXPECT_TRUE(store.Open(path));
            EXPECT_FALSE(store.HasKey("coin_count"));
            store.SetInt("coin_count", 120);
        }
        EXPECT_EQ(log.CountOf(LogLevel::Error), c.reported ? 1 : 0);
        if (c.reported) {
            EXPECT_TRUE(log.Contains(LogLevel::Error, path + " has no settings table"));
            EXPECT_TRUE(log.Contains(LogLevel::Error, "default values"));
        }
        EXPECT_TRUE(AsideFiles().empty());
        // The one row is the value just written: the new table sits in the same file, and the
        // dropped 900 has not come back.
        EXPECT_EQ(RawDb(path).Rows().size(), 1u);
    }
    EXPECT_EQ(RawDb(path).Single("SELECT count(*) FROM sqlite_master WHERE name = 'settings'"), "1");
}

// No file may grow in the child from here on: writes fail with an I/O error, as on a full disk.
// Returns the limit to put back.
rlim_t StopFileGrowth() {
    // Going over the size limit raises this signal, which by default ends the process. Ignored, it
    // lets the write return an error that SQLite can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t normal = limit.rlim_cur;
    // Only the soft limit drops. The hard limit stays as it was, so the process can raise the soft
    // one again later without special rights.
    limit.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &limit);
    return normal;
}

void AllowFileGrowth(rlim_t normal) {
    rlimit limit{};
    // Reads the current limits first, so that the hard limit is passed back unchanged.
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = normal;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// A start on a full disk: the good file stays where it is, its values are loaded, and the
// session's changes reach it once the disk takes them, at the next change or at the pause.
TEST_F(SettingsStoreTest, FullDiskAtStartKeepsTheFileAndSavesTheSessionWhenThereIsRoom) {
    for (const bool byPause : {false, true}) {
        SCOPED_TRACE(byPause ? "saved at the pause" : "saved with the next change");
        std::error_code ec;
        // Empties the folder between the two passes, SQLite's companion files included, so the
        // second pass does not start from the first one's values.
        for (const auto& entry : fs::directory_iterator(dir))
            fs::remove(entry.path(), ec);
        {
            SettingsStore store;
            store.Open(path);
            store.SetInt("coin_count", 2132);
            store.SetInt("active_level", 200);
        }
        // The file size limit applies to a whole process, so it is set in a child and the test
        // itself can go on writing. GoogleTest failures recorded there would not reach this
        // process, so the child collects its findings as text and returns them.
        const std::string report = RunInChild([&] {
            LogCapture childLog;
            std::string problems;
            const rlim_t normal = StopFileGrowth();
            SettingsStore store;
            // False here means only that changes cannot be saved for now: the checks that follow
            // still expect the file's values to be loaded.
            if (store.Open(path))
                problems += "Open said the file is writable; ";
            if (store.GetInt("coin_count") != 2132 || store.GetInt("active_level") != 200)
                problems += "stored values not loaded; ";
            if (childLog.CountOf(LogLevel::Error) != 1 || !childLog.Contains(LogLevel::Error, "cannot write " + path))
                problems += "not said once, naming the file; ";
            if (childLog.Contains(LogLevel::Error, "damaged"))
                problems += "taken for a damaged file; ";
            // Both writes fail again while the limit holds. The values 2140 and 201 stay in
            // memory, waiting for a write that succeeds, and the error count must stay at one.
            store.SetInt("coin_count", 2140);
            store.SetInt("active_level", 201);
            if (childLog.CountOf(LogLevel::Error) != 1)
                problems += "failed retries were reported again; ";
            AllowFileGrowth(normal);
            if (byPause) {
                store.OnApplicationPause();
            } else {
                // Only high_score changes here, yet this write must also carry the two values that
                // could not be saved before.
                store.SetInt("high_score", 36);
            }
            if (store.IsMemoryOnly())
                problems += "the file was not opened again; ";
            return problems;  // killed, not closed
        });
        EXPECT_EQ(report, "");
        EXPECT_TRUE(AsideFiles().empty());
        // The killed child may have left its commits in the write-ahead log. Opening the file
        // through SQLite includes them, which reading the main file's bytes would not.
        auto rows = RawDb(path).Rows();
        EXPECT_EQ(rows["coin_count"].integer, 2140);
        EXPECT_EQ(rows["active_level"].integer, 201);
        // The key exists only in the pass that saved by a further change, which confirms that the
        // two passes took different routes.
        EXPECT_EQ(rows.contains("high_score"), !byPause);
    }
}

// Every commit appends to the write-ahead log. It is folded into the file as the store is written
// (SQLite's own checkpoint would wait for 1,000 pages), and once folded, the next commit starts
// it over and cuts it back to its limit.
TEST_F(SettingsStoreTest, WriteAheadLogIsFoldedAndCutBackAsTheStoreIsWritten) {
    SettingsStore store;
    ASSERT_TRUE(store.Open(path));
    // A burst of about 600 log pages: faster than the folding's syncs can follow.
    for (int i = 0; i < 300; ++i) {
        store.Atomically([&] {
            store.SetInt("coin_count", i);
            // Only 50 different keys are used over the 300 batches, so the table stays small while
            // the log keeps growing.
            store.SetString("k" + std::to_string(i % 50), std::string(1000, 'x'));
        });
    }
    std::error_code ec;
    // Sets up the rest of the test: the log has to be over its limit first, or its shrinking later
    // would show nothing.
    EXPECT_GT(fs::file_size(path + "-wal", ec), static_cast<std::uintmax_t>(SettingsStore::kLogSizeLimitBytes));
    // Then play's pace: a commit now and then.
    bool small = false;
    // Polls instead of expecting a fixed moment: up to 100 rounds of 50 ms, about 5 seconds. Each
    // round has to write, because the log is cut back by a commit that follows the folding and not
    // by the folding itself.
    for (int i = 0; i < 100 && !small; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        store.SetInt("coin_count", 1000 + i);
        small = fs::file_size(path + "-wal", ec) <= static_cast<std::uintmax_t>(SettingsStore::kLogSizeLimitBytes);
    }
    EXPECT_TRUE(small) << "the log is " << fs::file_size(path + "-wal", ec) << " bytes";
    // The rounds after the first were started by the store's thread, and nothing was folded by a write.
    const auto housekeeping = store.HousekeepingCounts();
    EXPECT_GT(housekeeping.roundsByThread, 0);
    // Folding costs disk syncs. None may have run inside a write call, where the game would have
    // had to wait for it.
    EXPECT_EQ(housekeeping.checkpointsByGame, 0);
    // The loop ends at an unforeseen round, so the last value is read here for comparison after
    // the reopening.
    const int last = store.GetInt("coin_count");
    store.Close();
    // SQLite folds and deletes the log when the last connection closes in good order, so a file
    // left here would mean that a connection or a fold was still outstanding.
    EXPECT_FALSE(fs::exists(path + "-wal"));
    SettingsStore again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.GetInt("coin_count"), last);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

TEST_F(SettingsStoreTest, FileLockedByAnotherProcessIsLeftAloneAndTheStoreRunsInMemory) {
    MakeGoodFile(path, 3);
    RawDb other(path);
    // In write-ahead mode readers can go on beside a writer, so the journal mode is changed first;
    // with a rollback journal an exclusive transaction shuts out readers as well. The second
    // connection is in this process, but SQLite's locks hold between connections all the same.
    other.Exec("PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE; UPDATE settings SET value = 'x'");

    SettingsStore store;
    EXPECT_FALSE(store.Open(path));
    EXPECT_TRUE(store.IsOpen());
    EXPECT_TRUE(store.IsMemoryOnly());
    EXPECT_TRUE(log.Contains(LogLevel::Error, path));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "memory only"));
    store.SetInt("coin_count", 5);
    EXPECT_EQ(store.GetInt("coin_count"), 5);
    // Closed while the lock is still held, so the value set in memory has no chance to reach the
    // file and upset the row count below.
    store.Close();

    other.Exec("ROLLBACK");
    EXPECT_TRUE(AsideFiles().empty());
    // The three rows are as before: the rollback undid the other connection's update, and the
    // store added nothing.
    EXPECT_EQ(other.Rows().size(), 3u);
}

TEST_F(SettingsStoreTest, NoUsableFolderRunsInMemoryOnly) {
    // A path that leads through a regular file cannot be created as a folder, whatever rights the
    // test runs with.
    WriteFile(dir + "/blocker", "a file where a folder should be");
    for (const std::string& where : {dir + "/blocker/settings.db", std::string()}) {
        SCOPED_TRACE(where);
        log.Clear();
        SettingsStore store;
        EXPECT_FALSE(store.Open(where));
        EXPECT_TRUE(store.IsOpen());
        EXPECT_TRUE(store.IsMemoryOnly());
        ASSERT_EQ(log.CountOf(LogLevel::Error), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Error, where));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "memory only"));

        store.SetInt("coin_count", 90);
        // Batches have to work without a database behind them: the writes take effect in memory
        // and no further error is logged.
        store.Atomically([&] {
            store.SetInt("coin_count", 40);
            store.SetInt("knife_3", 1);
        });
        store.DeleteKey("knife_3");
        EXPECT_EQ(store.GetInt("coin_count"), 40);
        EXPECT_FALSE(store.HasKey("knife_3"));
        EXPECT_EQ(log.CountOf(LogLevel::Error), 1);  // said once, not at every write
    }
}

// As root, file modes do not bind: the child gives up root first.
void BecomeUnprivileged() {
    // The group goes first: once the user is no longer root, changing the group would be refused.
    // _exit ends the child at once, without running the exit handlers it shares with the test
    // process.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(3);
}

TEST_F(SettingsStoreTest, ReadOnlyFileIsLoadedAndChangesStayInMemory) {
    MakeGoodFile(path, 2);
    // mkdtemp makes a folder that only its owner may enter. Opening it to all lets the child reach
    // the file after changing user, so the file's own mode is the only obstacle left.
    fs::permissions(dir, fs::perms::all);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const std::string report = RunInChild([&] {
        BecomeUnprivileged();
        LogCapture childLog;
        SettingsStore store;
        std::string problems;
        if (store.Open(path))
            problems += "Open said the file is writable; ";
        if (!store.IsMemoryOnly())
            problems += "not memory only; ";
        // The rows made by MakeGoodFile must be loaded although Open returned false.
        if (store.GetString("row1") != std::string(200, 'v'))
            problems += "values not loaded; ";
        if (!childLog.Contains(LogLevel::Error, path + " is read-only"))
            problems += "no error naming the file; ";
        store.SetInt("coin_count", 1);
        if (store.GetInt("coin_count") != 1)
            problems += "write not kept in memory; ";
        return problems;
    });
    EXPECT_EQ(report, "");
    EXPECT_TRUE(AsideFiles().empty());
    EXPECT_EQ(RawDb(path).Rows().size(), 2u);
}

TEST_F(SettingsStoreTest, FailedWriteKeepsTheValueAndIsSavedWithTheNextChange) {
    const std::string report = RunInChild([&] {
        LogCapture childLog;
        SettingsStore store;
        std::string problems;
        store.Open(path);
        store.SetInt("coin_count", 100);

        // Here the file was opened and written normally before the disk filled up, unlike the
        // start on a full disk above.
        const rlim_t normal = StopFileGrowth();
        store.SetInt("coin_count", 250);
        // Memory is now ahead of the file: 250 here, while the last value saved is 100. A failed
        // save must not roll back what the game sees.
        if (store.GetInt("coin_count") != 250)
            problems += "value not kept; ";
        if (!childLog.Contains(LogLevel::Error, "'coin_count'") ||
            !childLog.Contains(LogLevel::Error, path)) {
            problems += "no error naming key and file; ";
        }
        store.Atomically([&] {
            store.SetInt("coin_count", 150);
            store.SetInt("knife_3", 1);
        });
        if (store.GetInt("coin_count") != 150 || !store.HasKey("knife_3"))
            problems += "batch not kept; ";
        // The batch failed as well, but the store had already reported that it cannot save, so the
        // count stays at one.
        if (childLog.CountOf(LogLevel::Error) != 1)
            problems += "not said once; ";

        AllowFileGrowth(normal);
        childLog.Clear();
        // One successful write has to bring the whole backlog with it: coin_count at 150 and
        // knife_3, besides its own key.
        store.SetInt("high_score", 7);
        if (childLog.CountOf(LogLevel::Error) != 0)
            problems += "save after recovery failed; ";
        if (!childLog.Contains(LogLevel::Info, "saved to " + path + " again"))
            problems += "recovery not said; ";
        return problems;  // killed, not closed: what is saved must already be in the file
    });
    EXPECT_EQ(report, "");

    SettingsStore store;
    ASSERT_TRUE(store.Open(path));
    EXPECT_EQ(store.GetInt("coin_count"), 150);
    EXPECT_TRUE(store.HasKey("knife_3"));
    EXPECT_EQ(store.GetInt("high_score"), 7);
}

TEST_F(SettingsStoreTest, AtomicallyLandsAllWritesTogetherAndNestedCallsJoin) {
    SettingsStore store;
    store.Open(path);
    store.SetInt("coin_count", 500);
    // A separate connection sees committed data only, which makes it possible to tell from inside
    // a batch whether anything was saved too early.
    RawDb other(path);

    store.Atomically([&] {
        store.SetInt("coin_count", 300);
        // The inner call must not commit when it ends, or half of the outer batch would be in the
        // file before the rest.
        store.Atomically([&] { store.SetInt("knife_4", 1); });
        store.DeleteKey("free_gift");
        // Nothing has reached the file yet, inner call included; memory already has it all.
        EXPECT_EQ(other.Single("SELECT value FROM settings WHERE key = 'coin_count'"), "500");
        EXPECT_EQ(other.Single("SELECT count(*) FROM settings WHERE key = 'knife_4'"), "0");
        EXPECT_EQ(store.GetInt("coin_count"), 300);
        EXPECT_TRUE(store.HasKey("knife_4"));
    });
    EXPECT_EQ(other.Single("SELECT value FROM settings WHERE key = 'coin_count'"), "300");
    EXPECT_EQ(other.Single("SELECT count(*) FROM settings WHERE key = 'knife_4'"), "1");
}

TEST_F(SettingsStoreTest, AtomicallyUndoesTheWritesOfACallThatThrows) {
    {
        SettingsStore store;
        store.Open(path);
        store.SetInt("coin_count", 500);
        store.SetInt("knife_1", 1);

        // Changes one key, adds one and deletes one, so the undo has to put back an old value,
        // remove a new key and restore a missing one.
        EXPECT_THROW(store.Atomically([&] {
            store.SetInt("coin_count", 300);
            store.SetInt("knife_4", 1);
            store.DeleteKey("knife_1");
            throw std::runtime_error("purchase failed");
        }),
                     std::runtime_error);
        EXPECT_EQ(store.GetInt("coin_count"), 500);
        EXPECT_FALSE(store.HasKey("knife_4"));
        EXPECT_TRUE(store.HasKey("knife_1"));

        EXPECT_THROW(store.Atomically([&] {
            // Emptying the store and then writing to it in the same call must be undone as a
            // whole: coin_count returns to 500 and not to 1.
            store.DeleteAll();
            store.SetInt("coin_count", 1);
            throw std::runtime_error("reset failed");
        }),
                     std::runtime_error);
        EXPECT_EQ(store.GetInt("coin_count"), 500);
        EXPECT_TRUE(store.HasKey("knife_1"));

        // A caught inner failure undoes only the inner call.
        store.Atomically([&] {
            store.SetInt("high_score", 80);
            try {
                store.Atomically([&] {
                    // Undone on its own: coin_count goes back to 500, while the outer call's
                    // high_score of 80 stays and is committed with it.
                    store.SetInt("coin_count", 0);
                    throw std::runtime_error("inner");
                });
            } catch (const std::runtime_error&) {
            }
        });
        EXPECT_EQ(store.GetInt("coin_count"), 500);
        EXPECT_EQ(store.GetInt("high_score"), 80);
    }
    // Reopening proves that the undone writes never reached the file and that the surviving outer
    // write did.
    SettingsStore store;
    store.Open(path);
    EXPECT_EQ(store.GetInt("coin_count"), 500);
    EXPECT_TRUE(store.HasKey("knife_1"));
    EXPECT_FALSE(store.HasKey("knife_4"));
    EXPECT_EQ(store.GetInt("high_score"), 80);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

// The writer killed by the durability test. Step i writes, by i % 4: an Atomically batch of
// "a<i>", "coins", "knife_<i / 4 % 8>" and "b<i>"; an int "k<i>" = i; a string "k<i>" = "v<i>"; a float
// "k<i>" = i + 0.5. Every 200 steps it closes and reopens the store, so kills also land in Open and Close.
[[noreturn]] void RunWriter(const std::string& path, int start, int ackFd) {
    // The loop below has no end of its own, so the kernel is asked to kill this process if the
    // test process dies first.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    LogCapture quiet;
    // The fork copied the parent's count, so only a rise above this number means that a write
    // failed here.
    const int errorsBefore = Log::Count(LogLevel::Error);
    SettingsStore store;
    store.Open(path);
    for (int i = start;; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 4) {
            case 0:
                store.Atomically([&] {
                    // The a and b keys are the first and last writes of the batch and are never
                    // written again, so finding one without the other later proves a torn batch.
                    store.SetInt("a" + n, i);
                    store.SetInt("coins", i);
                    // The eight knife keys are reused in turn: step 36 gives 36 / 4 = 9 and 9 % 8
                    // = 1, so it overwrites what step 4 stored in knife_1.
                    store.SetInt("knife_" + std::to_string(i / 4 % 8), i);
                    store.SetInt("b" + n, i);
                });
                break;
            case 1:
                store.SetInt("k" + n, i);
                break;
            case 2:
                store.SetString("k" + n, "v" + n);
                break;
            case 3:
                store.SetFloat("k" + n, static_cast<float>(i) + 0.5f);
                break;
        }
        // Sent only after the store call has returned. The step number means that the write was
        // saved; -1 means that the store logged an error or lost its file, after which the writer
        // stops.
        const std::int32_t ack =
            Log::Count(LogLevel::Error) == errorsBefore && store.IsOpen() && !store.IsMemoryOnly() ? i : -1;
        if (write(ackFd, &ack, sizeof ack) != sizeof ack || ack < 0)
            _exit(3);
        if (i % 200 == 199) {
            store.Close();
            store.Open(path);
        }
    }
}

TEST_F(SettingsStoreTest, KilledWriterLosesNoAcknowledgedWriteAndNeverCorruptsTheFile) {
    // Fixes the sequence of kill delays. The seed is printed with the round on failure, though the
    // exact moment of each kill still depends on the machine.
    constexpr unsigned kSeed = 20240611;
    constexpr int kRounds = 40;
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> delayMs(1, 30);
    // A write that was under way at the kill may or may not have landed; the next round goes on
    // after it rather than redoing it, so that redoing cannot hide half a batch.
    std::set<int> acked;
    // At most one step per round lands here, because the writer acknowledges each step before it
    // begins the next.
    std::set<int> unsure;
    int next = 0;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("seed " + std::to_string(kSeed) + ", round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const int start = next;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            RunWriter(path, start, fds[1]);
        }
        // The parent gives up its copy of the write end, so the pipe can report its end once the
        // writer is gone.
        close(fds[1]);

        // Even rounds count the delay from the start, so some kills land inside Open; odd rounds
        // from the first acknowledged write, so every round also makes progress.
        std::vector<std::int32_t> acks;
        std::string pending;
        // Waits up to the given time and takes in one chunk of acknowledgements. False means that
        // nothing came in time, the pipe has ended or reading failed.
        auto readAcks = [&](int timeoutMs) {
            pollfd poller{fds[0], POLLIN, 0};
            if (poll(&poller, 1, timeoutMs) <= 0)
                return false;
            char buffer[4096];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got <= 0)
                return false;
            // A chunk may stop in the middle of a number, so the bytes gather here and only whole
            // groups of four are taken off; the rest waits for the next read.
            pending.append(buffer, static_cast<std::size_t>(got));
            while (pending.size() >= sizeof(std::int32_t)) {
                std::int32_t ack;
                // Copied byte by byte, because a position in a character buffer need not be
                // aligned for an integer.
                std::memcpy(&ack, pending.data(), sizeof ack);
                acks.push_back(ack);
                pending.erase(0, sizeof ack);
            }
            return true;
        };
        using Clock = std::chrono::steady_clock;
        if (round % 2 == 1) {
            const auto giveUp = Clock::now() + std::chrono::seconds(10);
            while (acks.empty() && Clock::now() < giveUp)
                readAcks(50);
            ASSERT_FALSE(acks.empty()) << "the writer made no progress";
        }
        const auto killAt = Clock::now() + std::chrono::milliseconds(delayMs(random));
        while (Clock::now() < killAt) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(killAt - Clock::now());
            // The remaining time is rounded down to whole milliseconds. The extra one keeps the
            // last fraction from becoming a wait of zero that spins.
            readAcks(static_cast<int>(left.count()) + 1);
        }
        kill(pid, SIGKILL);
        int status = 0;
        // The pipe is drained only after the writer is known to be dead, so no acknowledgement can
        // arrive behind the last read.
        waitpid(pid, &status, 0);
        while (readAcks(0)) {
        }
        close(fds[0]);
        // A writer that gave up with _exit(3) did not die by the signal, so this tells a failed
        // store from a successful kill.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped by itself";

        for (std::size_t j = 0; j < acks.size(); ++j) {
            ASSERT_EQ(acks[j], start + static_cast<int>(j)) << "the writer reported a failed write";
        }
        acked.insert(acks.begin(), acks.end());
        // With start 10 and acknowledgements 10, 11 and 12, step 13 was perhaps under way: it is
        // noted as unsure and the next round begins at 14.
        unsure.insert(start + static_cast<int>(acks.size()));
        next = start + static_cast<int>(acks.size()) + 1;
    }
    // Each of the 20 odd rounds waited for at least one acknowledgement, so fewer than 20 would
    // mean that the rounds did not run as planned.
    ASSERT_GE(acked.size(), 20u) << "too few writes to say anything";

    RawDb raw(path);
    EXPECT_EQ(raw.Single("PRAGMA integrity_check"), "ok");
    const auto rows = raw.Rows();
    int lastBatch = -1;
    for (const auto& [key, row] : rows) {
        SCOPED_TRACE(key);
        // These keys are overwritten again and again, so they have no step number in their name;
        // their values are checked after the loop.
        if (key == "coins" || key.starts_with("knife_")) {
            ASSERT_EQ(row.storage, SQLITE_INTEGER);
            continue;
        }
        const int i = std::atoi(key.c_str() + 1);
        // Turning the number back into text confirms that the key is one letter and a plain
        // number, with nothing that atoi would have skipped over.
        ASSERT_EQ(key.substr(1), std::to_string(i));
        ASSERT_TRUE(acked.contains(i) || unsure.contains(i)) << "a value that was never written";
        if (key[0] == 'a' || key[0] == 'b') {
            ASSERT_EQ(i % 4, 0);
            EXPECT_EQ(row.type, static_cast<int>(ValueType::Int));
            EXPECT_EQ(row.integer, i);
            EXPECT_TRUE(rows.contains(std::string(key[0] == 'a' ? "b" : "a") + key.substr(1)))
                << "half of a batch";
            // Includes a batch that landed without being acknowledged, since that one also set
            // coins.
            lastBatch = std::max(lastBatch, i);
            continue;
        }
        ASSERT_EQ(key[0], 'k');
        switch (i % 4) {
            case 1:
                EXPECT_EQ(row.type, static_cast<int>(ValueType::Int));
                EXPECT_EQ(row.integer, i);
                break;
            case 2:
                EXPECT_EQ(row.type, static_cast<int>(ValueType::String));
                EXPECT_EQ(row.text, "v" + std::to_string(i));
                break;
            case 3:
                EXPECT_EQ(row.type, static_cast<int>(ValueType::Float));
                EXPECT_EQ(row.storage, SQLITE_FLOAT);
                // Exact, because a float holds halves without rounding up to 2 to the power 23,
                // far more steps than these short rounds are likely to reach.
                EXPECT_EQ(row.real, i + 0.5);
                break;
            default:
                ADD_FAILURE() << "no k key is written at this step";
        }
    }
    for (int i : acked) {
        const std::string n = std::to_string(i);
        // The central promise: once the writer has reported a step, its key must be in the file
        // whatever moment the kill came. Only step numbers divisible by four use an a key.
        EXPECT_TRUE(rows.contains(i % 4 == 0 ? "a" + n : "k" + n)) << "acknowledged write " << i << " lost";
    }
    // Overwritten keys hold the value of the newest batch that wrote them.
    ASSERT_TRUE(rows.contains("coins"));
    EXPECT_EQ(rows.at("coins").integer, lastBatch);
    for (int slot = 0; slot < 8; ++slot) {
        int newest = -1;
        // A slot comes round every 8 batches, which is 32 steps: slot 1 belongs to steps 4, 36, 68
        // and so on. A step whose a key is missing never landed, so it cannot be the newest writer
        // of the slot.
        for (int i = 4 * slot; i <= lastBatch; i += 32) {
            if (rows.contains("a" + std::to_string(i)))
                newest = i;
        }
        const std::string knife = "knife_" + std::to_string(slot);
        EXPECT_EQ(rows.contains(knife) ? rows.at(knife).integer : -1, newest) << knife;
    }
    EXPECT_TRUE(AsideFiles().empty()) << "a killed writer's file was taken for a damaged one";

    // The store must also accept the file left by the last kill as healthy, without a warning or
    // an error.
    SettingsStore store;
    EXPECT_TRUE(store.Open(path));
    EXPECT_EQ(log.CountOf(LogLevel::Warning) + log.CountOf(LogLevel::Error), 0);
}

TEST_F(SettingsStoreTest, DataDirComesFromTheCommandLineThenTheEnvironmentThenThePreferenceFolder) {
    const char* oldData = std::getenv("CORVANE_DATA_DIR");
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the pointers from getenv may no longer be valid after the setenv
    // calls below.
    const std::string savedData = oldData ? oldData : "";
    const std::string savedXdg = oldXdg ? oldXdg : "";
    // Points the preference folder into the test's own directory, so the lookup below does not
    // create anything in the user's real data folder.
    setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);

    setenv("CORVANE_DATA_DIR", (dir + "/from_env").c_str(), 1);
    // The command line wins although the environment variable is set. The trailing slash is
    // dropped, and missing parent folders are created.
    EXPECT_EQ(SettingsStore::ResolveDataDir(dir + "/cli/nested/"), dir + "/cli/nested");
    EXPECT_TRUE(fs::is_directory(dir + "/cli/nested"));
    EXPECT_EQ(SettingsStore::ResolveDataDir(""), dir + "/from_env");
    EXPECT_TRUE(fs::is_directory(dir + "/from_env"));
    // With neither an argument nor the variable, the preference folder is the only source left.
    unsetenv("CORVANE_DATA_DIR");
    const std::string preferences = SettingsStore::ResolveDataDir("");
    EXPECT_EQ(preferences, dir + "/xdg/Pellmoor/corvane");
    EXPECT_TRUE(fs::is_directory(preferences));
    EXPECT_EQ(SettingsStore::FilePathIn(preferences), preferences + "/settings.db");
    EXPECT_EQ(SettingsStore::FilePathIn(""), "");

    WriteFile(dir + "/blocker", "");
    // A folder that cannot be created is still returned, with an error logged. No other place is
    // chosen silently, and a store opened there then runs in memory, as an earlier test shows.
    EXPECT_EQ(SettingsStore::ResolveDataDir(dir + "/blocker/sub"), dir + "/blocker/sub");
    EXPECT_TRUE(log.Contains(LogLevel::Error, dir + "/blocker/sub"));

    // Puts back only a value that existed before; otherwise the variable is already unset by the
    // call above. XDG_DATA_HOME was set for the whole test, so it has to be removed explicitly if
    // it was absent.
    if (oldData)
        setenv("CORVANE_DATA_DIR", savedData.c_str(), 1);
    if (oldXdg) {
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
}  // namespace engine
