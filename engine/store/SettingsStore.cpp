#include "engine/store/SettingsStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

namespace engine {

SettingsStore& Engine::Settings() {
    if (!settings) {
        settings = std::make_shared<SettingsStore>();
        settings->OpenInMemory();
    }
    return *settings;
}

void Engine::PauseSettings() {
    if (settings)
        settings->OnApplicationPause();
}

// Folds the write-ahead log into the file on a thread of its own, with its own connection, when
// asked. A passive checkpoint never takes the writer's lock, so the game's commits never wait
// for it, and its syncs and copies cost no frame. Once everything in the log is in the file, this
// thread also makes the first commit of the log's next round: that commit writes the log's header
// anew and must sync it before any later commit may follow it into the log, which made by the
// game's connection would be a sync inside a frame. The game's next commits then only append.
class SettingsStore::Checkpointer {
public:
    explicit Checkpointer(std::string file) : path(std::move(file)), thread([this] { Run(); }) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        thread.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    void Request() {
        {
            std::lock_guard lock(mutex);
            requested = true;
        }
        wake.notify_one();
    }
    // False once its connection could not be opened: the store then folds the log itself.
    bool Usable() const { return usable; }
    // How many rounds of the log this thread started.
    long long Restarts() const { return restarts; }

private:
    void Run() {
        sqlite3* db = nullptr;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return requested || stopping; });
            if (stopping)
                break;
            requested = false;
            lock.unlock();
            if (!db)
                db = Connect();
            if (db)
                Fold(db);
            lock.lock();
        }
        lock.unlock();
        sqlite3_close_v2(db);
    }

    sqlite3* Connect() {
        sqlite3* db = nullptr;
        // A connection learns that the file keeps a log from its first read. The log's limit is
        // kept by whichever connection starts the log over, so this one needs it too.
        const std::string setup = "PRAGMA schema_version; PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=" +
                                  std::to_string(kLogSizeLimitBytes);
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
            // Closing is the game's connection's business.
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_wal_hook(db, &Checkpointer::OnOwnCommit, this);
            return db;
        }
        sqlite3_close_v2(db);
        usable = false;
        return nullptr;
    }

    void Fold(sqlite3* db) {
        // A failure (a full disk) leaves the log as it was; the next request tries again.
        int logFrames = 0;
        int folded = 0;
        if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &folded) != SQLITE_OK ||
            logFrames <= 0 || folded != logFrames)
            return;
        // No busy wait: the game holding the lock is committing, and that commit starts the round.
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return;
        // Setting the schema's user version to what it is changes no data but writes a page.
        int version = 0;
        sqlite3_stmt* read = nullptr;
        bool ok = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &read, nullptr) == SQLITE_OK &&
                  sqlite3_step(read) == SQLITE_ROW;
        if (ok)
            version = sqlite3_column_int(read, 0);
        sqlite3_finalize(read);
        const std::string write = "PRAGMA user_version=" + std::to_string(version);
        ok = ok && sqlite3_exec(db, write.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    // One page in the log after this thread's commit: the commit started the round.
    static int OnOwnCommit(void* self, sqlite3*, const char*, int pages) {
        if (pages == 1)
            ++static_cast<Checkpointer*>(self)->restarts;
        return SQLITE_OK;
    }

    const std::string path;
    std::mutex mutex;
    std::condition_variable wake;
    bool requested = false;
    bool stopping = false;
    std::atomic<bool> usable{true};
    std::atomic<long long> restarts{0};
    std::thread thread;  // last: it starts running once everything above is made
};

namespace {

namespace fs = std::filesystem;

// Long enough to ride out another connection's commit, short enough that a file held by a second
// running game does not stall the start noticeably.
constexpr auto kBusyTimeout = std::chrono::milliseconds(250);

// SQLite's own waiting sleeps a millisecond and more at a time, which alone would exceed a
// frame's share; the lock is held for far less (this store's thread starting the log over).
int WaitBriefly(void* waits, int attempt) {
    static thread_local std::chrono::steady_clock::time_point since;
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) {
        since = now;
        ++*static_cast<long long*>(waits);
    }
    if (now - since >= kBusyTimeout)
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
    return 1;
}

const char* TypeName(SettingsStore::ValueType type) {
    switch (type) {
        case SettingsStore::ValueType::Int:
            return "an int";
        case SettingsStore::ValueType::Float:
            return "a float";
        case SettingsStore::ValueType::String:
            return "a string";
    }
    return "an unknown type";
}

const char* StorageName(int storage) {
    switch (storage) {
        case SQLITE_INTEGER:
            return "an integer";
        case SQLITE_FLOAT:
            return "a real number";
        case SQLITE_TEXT:
            return "text";
        case SQLITE_BLOB:
            return "a blob";
    }
    return "null";
}

std::string Quoted(const std::string& key) {
    return "'" + key + "'";
}

// The start of a warning about a stored value: the file (when there is one) and the key.
std::string StoredValue(const std::string& path, const std::string& key) {
    return "settings: " + (path.empty() ? std::string() : path + ": ") + Quoted(key);
}

// One statement run to completion; finalised on scope exit.
class Query {
public:
    Query(sqlite3* db, const char* sql) { rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr); }
    ~Query() { sqlite3_finalize(statement); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // SQLITE_ROW with a row to read, SQLITE_DONE at the end, or an error.
    int Next() {
        if (rc != SQLITE_OK && rc != SQLITE_ROW)
            return rc;
        rc = sqlite3_step(statement);
        return rc;
    }
    // Runs to the end; SQLITE_OK or the error.
    int Run() {
        int result;
        while ((result = Next()) == SQLITE_ROW) {
        }
        return result == SQLITE_DONE ? SQLITE_OK : result;
    }
    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                    : std::string();
    }
    sqlite3_stmt* Statement() const { return statement; }

private:
    sqlite3_stmt* statement = nullptr;
    int rc;
};

std::string LocalTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

SettingsStore::SettingsStore() = default;

SettingsStore::~SettingsStore() {
    Close();
}

void SettingsStore::OpenInMemory() {
    Close();
    path.clear();
    open = true;
}

bool SettingsStore::Open(const std::string& filePath) {
    Close();
    path = filePath;
    open = true;
    if (path.empty()) {
        Log::Error(
            "settings: no folder for the settings file; settings are kept in memory only and will "
            "not be saved");
        return false;
    }

    std::string reason;
    OpenResult result = OpenFile(reason);
    if (result == OpenResult::Unwritable) {
        // Loaded as it is and left alone; moving a sound file aside would hide the progress.
        std::string readReason;
        result = OpenFile(readReason, OpenMode::Immutable) == OpenResult::ReadOnly ? OpenResult::ReadOnly
                                                                                   : OpenResult::Unavailable;
    }
    if (result == OpenResult::NoRoom) {
        // The file is most likely sound: read it without writing anything, and save the session
        // into it once there is room. Without its values, saving could overwrite progress unseen.
        std::string readReason;
        if (!Exists(path) || OpenFile(readReason, OpenMode::Exclusive) == OpenResult::ReadOnly) {
            reopenPending = true;
            Log::Error("settings: cannot write " + path + " (" + reason +
                       "); its settings are loaded, changes are kept in memory and saved as soon as "
                       "the disk takes them");
            return false;
        }
        Log::Error("settings: cannot read " + path + " (" + reason + "; then " + readReason +
                   "); it is left as it is, and settings are kept in memory only and will not be saved");
        return false;
    }
    if (result == OpenResult::Ok) {
        if (tableWasMissing) {
            Log::Error("settings: " + path +
                       " has no settings table (removed, or made by another program); the rest of the "
                       "file is left as it is and the game starts with default values");
        }
        return true;
    }
    if (result == OpenResult::ReadOnly) {
        Log::Error("settings: " + path + " is read-only (" + reason +
                   "); its settings are loaded but changes are kept in memory only and will not be saved");
        return false;
    }
    if (result == OpenResult::Unavailable) {
        Log::Error("settings: cannot open " + path + " (" + reason +
                   "); settings are kept in memory only and will not be saved");
        return false;
    }

    std::string asidePath;
    std::string moveReason;
    if (!MoveAside(asidePath, moveReason)) {
        Log::Error("settings: " + path + " is damaged (" + reason + ") and could not be moved aside (" +
                   moveReason + "); it is left as it is, and settings are kept in memory only");
        return false;
    }
    std::string freshReason;
    if (OpenFile(freshReason) == OpenResult::Ok) {
        Log::Error("settings: " + path + " is damaged (" + reason + "); kept it as " + asidePath +
                   " and started a fresh settings file with default values");
        return true;
    }
    Log::Error("settings: " + path + " is damaged (" + reason + "); kept it as " + asidePath +
               ", but a fresh file could not be made (" + freshReason +
               "); settings are kept in memory only");
    return false;
}

SettingsStore::OpenResult SettingsStore::Classify(int resultCode, bool existed, std::string& reason) const {
    reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(resultCode);
    const int primary = resultCode & 0xff;
    // Only SQLite's own verdict on the contents makes a file damaged.
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        return existed ? OpenResult::Corrupt : OpenResult::Unavailable;
    // A full or failing disk says nothing about the file: it is kept, and written once there is room.
    const int systemError = db ? sqlite3_system_errno(db) : 0;
    if (primary == SQLITE_FULL || primary == SQLITE_IOERR || systemError == ENOSPC)
        return OpenResult::NoRoom;
    // Nor does being refused the right to write it, or the files beside it.
    if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM)
        return existed ? OpenResult::Unwritable : OpenResult::Unavailable;
    // Someone else holding the file, no memory, or a file of a newer SQLite: leave it alone.
    return OpenResult::Unavailable;
}

SettingsStore::OpenResult SettingsStore::OpenFile(std::string& reason, OpenMode mode) {
    const bool existed = Exists(path);
    tableWasMissing = false;
    int rc;
    if (mode == OpenMode::Immutable) {
        std::string uri = "file:";
        for (char c : path)
            uri += c == '%' ? "%25" : c == '?' ? "%3f" : c == '#' ? "%23" : std::string(1, c);
        rc = sqlite3_open_v2((uri + "?immutable=1").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                             nullptr);
    } else if (mode == OpenMode::Exclusive) {
        rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    } else {
        rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    auto fail = [&](int code) {
        OpenResult result = Classify(code, existed, reason);
        CloseFile();
        if (mode != OpenMode::Reopen)
            values.clear();
        return result;
    };
    if (rc != SQLITE_OK)
        return fail(rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_handler(db, &WaitBriefly, &counts.lockWaits);
    if (mode == OpenMode::Exclusive) {
        // Before the first read: the log's index then lives in this process's memory, and
        // closing writes nothing.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if ((rc = Query(db, "PRAGMA locking_mode=EXCLUSIVE").Run()) != SQLITE_OK)
            return fail(rc);
    }

    // The first read of the file's contents: a file that is not a database fails here.
    if ((rc = Query(db, "SELECT count(*) FROM sqlite_master").Run()) != SQLITE_OK)
        return fail(rc);
    const bool readOnly = sqlite3_db_readonly(db, "main") == 1;

    std::string verdict;
    {
        Query check(db, "PRAGMA quick_check(1)");
        rc = check.Next();
        if (rc == SQLITE_ROW)
            verdict = check.Text(0);
    }
    if (rc != SQLITE_ROW)
        return fail(rc);
    if (verdict != "ok") {
        CloseFile();
        reason = "failed its check: " + verdict;
        return OpenResult::Corrupt;
    }

    bool hasTable = false;
    bool hasKey = false;
    bool hasType = false;
    bool hasValue = false;
    {
        Query columns(db, "PRAGMA table_info(settings)");
        while ((rc = columns.Next()) == SQLITE_ROW) {
            hasTable = true;
            const std::string name = columns.Text(1);
            const bool primaryKey = sqlite3_column_int(columns.Statement(), 5) != 0;
            hasKey |= name == "key" && primaryKey;
            hasType |= name == "type";
            hasValue |= name == "value";
            if (primaryKey && name != "key")
                hasKey = false;
        }
    }
    if (rc != SQLITE_DONE)
        return fail(rc);
    if (hasTable && !(hasKey && hasType && hasValue)) {
        CloseFile();
        reason = "its settings table has the wrong columns";
        return OpenResult::Corrupt;
    }
    if (hasTable && mode != OpenMode::Reopen) {
        {  // finalised before the check below may close the connection
            Query rows(db, "SELECT key, type, value FROM settings");
            while ((rc = rows.Next()) == SQLITE_ROW) {
                sqlite3_stmt* row = rows.Statement();
                std::string key = rows.Text(0);
                const int type = sqlite3_column_int(row, 1);
                const int storage = sqlite3_column_type(row, 2);
                if (type == static_cast<int>(ValueType::Int) && storage == SQLITE_INTEGER) {
                    values[key] = static_cast<std::int64_t>(sqlite3_column_int64(row, 2));
                } else if (type == static_cast<int>(ValueType::Float) &&
                           (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER)) {
                    values[key] = sqlite3_column_double(row, 2);
                } else if (type == static_cast<int>(ValueType::String) && storage == SQLITE_TEXT) {
                    values[key] = rows.Text(2);
                } else {
                    // Kept: a present row may mean something whatever its value ("knife_5" = unlocked).
                    values[key] = Unreadable{type, std::shared_ptr<sqlite3_value>(
                                                       sqlite3_value_dup(sqlite3_column_value(row, 2)),
                                                       sqlite3_value_free)};
                    Log::Warning(StoredValue(path, key) + " has type " + std::to_string(type) + " but holds " +
                                 StorageName(storage) +
                                 "; it is kept and counts as present, but reads as the default");
                }
            }
        }
        if (rc != SQLITE_DONE)
            return fail(rc);
    }
    if (mode == OpenMode::Exclusive) {
        CloseFile();
        return OpenResult::ReadOnly;
    }
    if (!hasTable && existed && mode == OpenMode::Normal) {
        // A schema that was ever changed held tables; a file killed before its first table was
        // made has none and is simply new.
        Query version(db, "PRAGMA schema_version");
        if ((rc = version.Next()) != SQLITE_ROW)
            return fail(rc);
        tableWasMissing = sqlite3_column_int(version.Statement(), 0) > 0;
    }

    // Only now that the file has passed its checks is it changed, so a file kept aside is kept as
    // it was found.
    if (!readOnly) {
        // WAL with synchronous=NORMAL: a commit is in the log file (in the OS's hands) before it
        // returns, so a killed or crashed process loses nothing that returned and never leaves a
        // torn file; only a power cut may drop the newest commits, still without corruption.
        // It also keeps a commit to one append, with no sync, which is what makes write-through
        // cheap. Where WAL is unavailable, the rollback journal with FULL sync is as safe.
        bool wal = false;
        {
            // Without shared memory for its index (a browser's file system) WAL cannot work.
            Query journal(db, platform::SupportsWriteAheadLog() ? "PRAGMA journal_mode=WAL"
                                                                 : "PRAGMA journal_mode=DELETE");
            if ((rc = journal.Next()) == SQLITE_ROW) {
                wal = journal.Text(0) == "wal";
                rc = journal.Run();
            } else if (rc == SQLITE_DONE) {
                rc = SQLITE_OK;
            }
        }
        if (rc != SQLITE_OK)
            return fail(rc);
        const char* sync = wal ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL";
        if ((rc = Query(db, sync).Run()) != SQLITE_OK)
            return fail(rc);
        if (wal) {
            // SQLite's own checkpoint waits for 1,000 pages and then runs, with its syncs, inside
            // whichever write passes the mark: a frame of play, and a log of 4 MB on a small disk.
            const std::string limit = "PRAGMA journal_size_limit=" + std::to_string(kLogSizeLimitBytes);
            if ((rc = Query(db, limit.c_str()).Run()) != SQLITE_OK)
                return fail(rc);
            if (platform::HasThreads()) {
                checkpointer = std::make_unique<Checkpointer>(path);
                sqlite3_wal_hook(db, &SettingsStore::OnLogCommit, this);
            } else {
                sqlite3_wal_autocheckpoint(db, kCheckpointPages);
            }
        }
    }

    if (!hasTable && !readOnly) {
        rc = Query(db,
                   "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) "
                   "WITHOUT ROWID")
                 .Run();
        if (rc != SQLITE_OK)
            return fail(rc);
    }

    if (readOnly) {
        reason = "the file cannot be written";
        CloseFile();
        return OpenResult::ReadOnly;
    }

    struct {
        sqlite3_stmt** target;
        const char* sql;
    } const statements[] = {
        {&upsertStatement, "INSERT OR REPLACE INTO settings (key, type, value) VALUES (?1, ?2, ?3)"},
        {&deleteStatement, "DELETE FROM settings WHERE key = ?1"},
        {&deleteAllStatement, "DELETE FROM settings"},
        {&beginStatement, "BEGIN IMMEDIATE"},
        {&commitStatement, "COMMIT"},
        {&rollbackStatement, "ROLLBACK"},
    };
    for (const auto& statement : statements) {
        rc = sqlite3_prepare_v3(db, statement.sql, -1, SQLITE_PREPARE_PERSISTENT, statement.target, nullptr);
        if (rc != SQLITE_OK)
            return fail(rc);
    }
    return OpenResult::Ok;
}

bool SettingsStore::MoveAside(std::string& asidePath, std::string& reason) const {
    const std::string base = path + ".corrupt-" + LocalTimestamp();
    asidePath = base;
    for (int counter = 2; Exists(asidePath); ++counter)
        asidePath = base + "-" + std::to_string(counter);

    std::error_code ec;
    fs::rename(path, asidePath, ec);
    if (ec) {
        reason = ec.message();
        return false;
    }
    // The logs belong to the bad file. Left behind they would do no harm (SQLite discards logs
    // next to an empty file), but they are part of what someone may want to look at.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        if (Exists(path + suffix))
            fs::rename(path + suffix, asidePath + suffix, ec);
    }
    return true;
}

void SettingsStore::CloseFile() {
    // Before the game's connection closes, so that one folds what is left and removes the log.
    if (checkpointer)
        counts.roundsByThread += checkpointer->Restarts();
    checkpointer.reset();
    for (sqlite3_stmt** statement : {&upsertStatement, &deleteStatement, &deleteAllStatement, &beginStatement,
                                     &commitStatement, &rollbackStatement}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    if (db) {
        // Closing checkpoints the log into the file; a failure there loses nothing, since the
        // log is replayed on the next open.
        sqlite3_close_v2(db);
        db = nullptr;
    }
}

void SettingsStore::Close() {
    if ((db || reopenPending) && (unsavedAll || !unsaved.empty()))
        Flush();
    CloseFile();
    reopenPending = false;
    saveFailing = false;
    values.clear();
    unsaved.clear();
    unsavedAll = false;
    undo.clear();
    warnedReads.clear();
    batchDepth = 0;
    open = false;
    path.clear();
}

const SettingsStore::Value* SettingsStore::Find(const std::string& key) const {
    auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
}

bool SettingsStore::FirstBadRead(const std::string& key, ValueType asked) const {
    return warnedReads.emplace(key, asked).second;
}

void SettingsStore::WarnWrongType(const std::string& key, const Value& stored, ValueType asked) const {
    // Said once already, when the file was loaded.
    if (std::holds_alternative<Unreadable>(stored) || !FirstBadRead(key, asked))
        return;
    static constexpr ValueType kinds[] = {ValueType::Int, ValueType::Float, ValueType::String};
    Log::Warning(StoredValue(path, key) + " is stored as " + TypeName(kinds[stored.index()]) +
                 " but was read as " + TypeName(asked) + "; using the default");
}

std::optional<SettingsStore::ValueType> SettingsStore::TypeOf(const std::string& key) const {
    const Value* stored = Find(key);
    if (!stored || std::holds_alternative<Unreadable>(*stored))
        return std::nullopt;
    static constexpr ValueType kinds[] = {ValueType::Int, ValueType::Float, ValueType::String};
    return kinds[stored->index()];
}

int SettingsStore::GetInt(const std::string& key, int defaultValue) const {
    return ReadInt(key, defaultValue, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

int SettingsStore::GetIntInRange(const std::string& key, int defaultValue, int low, int high) const {
    return ReadInt(key, defaultValue, low, high);
}

int SettingsStore::ReadInt(const std::string& key, int defaultValue, int low, int high) const {
    const Value* stored = Find(key);
    if (stored && !std::holds_alternative<std::int64_t>(*stored))
        WarnWrongType(key, *stored, ValueType::Int);
    const auto* number = stored ? std::get_if<std::int64_t>(stored) : nullptr;
    if (!number)
        return std::clamp(defaultValue, low, high);
    // Beyond the int range or only beyond [low, high]: held at the nearest bound alike.
    const std::int64_t held = std::clamp<std::int64_t>(*number, low, high);
    if (held != *number && FirstBadRead(key, ValueType::Int)) {
        const bool wholeRange = low == std::numeric_limits<int>::min() && high == std::numeric_limits<int>::max();
        Log::Warning(StoredValue(path, key) + " holds " + std::to_string(*number) + ", outside " +
                     (wholeRange ? std::string("the int range")
                                 : std::to_string(low) + " to " + std::to_string(high)) +
                     "; read as " + std::to_string(held));
    }
    return static_cast<int>(held);
}

float SettingsStore::GetFloat(const std::string& key, float defaultValue) const {
    const Value* stored = Find(key);
    if (!stored)
        return defaultValue;
    if (const auto* number = std::get_if<double>(stored)) {
        if (std::isfinite(*number) && std::fabs(*number) > std::numeric_limits<float>::max()) {
            if (FirstBadRead(key, ValueType::Float)) {
                Log::Warning(StoredValue(path, key) + " holds " + std::to_string(*number) +
                             ", outside the float range; using the default");
            }
            return defaultValue;
        }
        return static_cast<float>(*number);
    }
    WarnWrongType(key, *stored, ValueType::Float);
    return defaultValue;
}

std::string SettingsStore::GetString(const std::string& key, const std::string& defaultValue) const {
    const Value* stored = Find(key);
    if (!stored)
        return defaultValue;
    if (const auto* text = std::get_if<std::string>(stored))
        return *text;
    WarnWrongType(key, *stored, ValueType::String);
    return defaultValue;
}

void SettingsStore::SetInt(const std::string& key, int value) {
    Write(key, Value(std::int64_t{value}));
}

void SettingsStore::SetFloat(const std::string& key, float value) {
    if (std::isnan(value)) {
        Log::Warning("settings: refused to store NaN in " + Quoted(key) + "; it keeps its value");
        return;
    }
    Write(key, Value(static_cast<double>(value)));
}

void SettingsStore::SetString(const std::string& key, const std::string& value) {
    Write(key, Value(value));
}

void SettingsStore::DeleteKey(const std::string& key) {
    Write(key, std::nullopt);
}

void SettingsStore::DeleteAll() {
    if (batchDepth > 0) {
        for (const auto& [key, value] : values)
            undo.push_back({key, value});
    }
    values.clear();
    warnedReads.clear();
    if (!db && !reopenPending)
        return;
    unsaved.clear();
    unsavedAll = true;
    if (batchDepth == 0)
        Flush();
}

void SettingsStore::Write(const std::string& key, std::optional<Value> value) {
    if (!open) {
        Log::Warning("settings: " + Quoted(key) +
                     " was changed before the store was opened; it is not saved");
    }
    if (batchDepth > 0) {
        const Value* previous = Find(key);
        undo.push_back({key, previous ? std::optional<Value>(*previous) : std::nullopt});
    }
    if (!warnedReads.empty()) {
        for (ValueType type : {ValueType::Int, ValueType::Float, ValueType::String})
            warnedReads.erase({key, type});
    }
    if (value) {
        values.insert_or_assign(key, std::move(*value));
    } else {
        values.erase(key);
    }
    if (!db && !reopenPending)
        return;
    unsaved.insert(key);
    if (batchDepth == 0)
        Flush();
}

void SettingsStore::Atomically(const std::function<void()>& changes) {
    if (!changes)
        return;
    const std::size_t mark = undo.size();
    ++batchDepth;
    try {
        changes();
    } catch (...) {
        // Only this call's writes are undone: an outer call that catches the exception keeps its own.
        while (undo.size() > mark) {
            UndoEntry& entry = undo.back();
            if (entry.previous) {
                values.insert_or_assign(entry.key, std::move(*entry.previous));
            } else {
                values.erase(entry.key);
            }
            undo.pop_back();
        }
        --batchDepth;
        // The undone keys stay marked unsaved; saving them again later writes what the file has.
        throw;
    }
    if (--batchDepth == 0) {
        undo.clear();
        Flush();
    }
}

int SettingsStore::Step(sqlite3_stmt* statement) {
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        lastError = sqlite3_errmsg(db);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

int SettingsStore::WriteRow(const std::string& key) {
    const Value* value = Find(key);
    if (!value) {
        sqlite3_bind_text(deleteStatement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        return Step(deleteStatement);
    }
    sqlite3_bind_text(upsertStatement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const auto* number = std::get_if<std::int64_t>(value)) {
        sqlite3_bind_int(upsertStatement, 2, static_cast<int>(ValueType::Int));
        sqlite3_bind_int64(upsertStatement, 3, *number);
    } else if (const auto* real = std::get_if<double>(value)) {
        sqlite3_bind_int(upsertStatement, 2, static_cast<int>(ValueType::Float));
        sqlite3_bind_double(upsertStatement, 3, *real);
    } else if (const auto* text = std::get_if<std::string>(value)) {
        sqlite3_bind_int(upsertStatement, 2, static_cast<int>(ValueType::String));
        sqlite3_bind_text(upsertStatement, 3, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    } else {
        const auto& row = std::get<Unreadable>(*value);
        sqlite3_bind_int(upsertStatement, 2, row.type);
        sqlite3_bind_value(upsertStatement, 3, row.value.get());
    }
    return Step(upsertStatement);
}

bool SettingsStore::Reopen() {
    std::string reason;
    if (OpenFile(reason, OpenMode::Reopen) != OpenResult::Ok)
        return false;  // said once at Open
    reopenPending = false;
    Log::Info("settings: " + path + " can be written again; saving the changes kept in memory");
    return true;
}

int SettingsStore::OnLogCommit(void* self, sqlite3* db, const char* /*name*/, int pages) {
    auto* store = static_cast<SettingsStore*>(self);
    // Every page of this commit is the whole log: this commit started the log's round, with its sync.
    int written = 0;
    int highest = 0;
    if (sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &written, &highest, 1) == SQLITE_OK && written > 0 &&
        pages == written)
        ++store->counts.roundsByGame;
    if (pages < kCheckpointPages)
        return SQLITE_OK;
    if (store->checkpointer && store->checkpointer->Usable()) {
        store->checkpointer->Request();
    } else {
        ++store->counts.checkpointsByGame;
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    return SQLITE_OK;
}

SettingsStore::Housekeeping SettingsStore::HousekeepingCounts() const {
    Housekeeping result = counts;
    result.roundsByThread += checkpointer ? checkpointer->Restarts() : 0;
    return result;
}

void SettingsStore::OnApplicationPause() {
    if (!open || batchDepth > 0)
        return;
    Flush();
    if (checkpointer) {
        checkpointer->Request();
    } else if (db) {
        // No thread here: the pause is a moment no frame is drawn. Nothing happens without a log.
        ++counts.checkpointsByGame;
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
}

bool SettingsStore::Flush() {
    if (!unsavedAll && unsaved.empty())
        return true;
    if (!db && !(reopenPending && Reopen()))
        return false;
    // A single row commits on its own; several go in one transaction so they land together.
    const bool transaction = unsavedAll || unsaved.size() > 1;
    int rc = transaction ? Step(beginStatement) : SQLITE_OK;
    if (rc == SQLITE_OK && unsavedAll)
        rc = Step(deleteAllStatement);
    if (rc == SQLITE_OK) {
        if (unsavedAll) {
            for (const auto& [key, value] : values) {
                if ((rc = WriteRow(key)) != SQLITE_OK)
                    break;
            }
        } else {
            for (const auto& key : unsaved) {
                if ((rc = WriteRow(key)) != SQLITE_OK)
                    break;
            }
        }
    }
    if (rc == SQLITE_OK && transaction)
        rc = Step(commitStatement);
    if (rc == SQLITE_OK) {
        unsaved.clear();
        unsavedAll = false;
        platform::StorageWritten(path);
        if (saveFailing) {
            saveFailing = false;
            Log::Info("settings: saved to " + path + " again; nothing kept in memory is lost");
        }
        return true;
    }

    const std::string error = lastError;
    if (!sqlite3_get_autocommit(db))
        Step(rollbackStatement);
    // A log folded into the file starts over in place, which a full disk may still allow.
    if (checkpointer)
        checkpointer->Request();
    if (saveFailing)
        return false;
    saveFailing = true;
    std::string what;
    if (unsavedAll) {
        what = "all settings";
    } else {
        constexpr std::size_t kNamed = 6;
        std::size_t named = 0;
        for (const auto& key : unsaved) {
            if (named == kNamed) {
                what += " and " + std::to_string(unsaved.size() - kNamed) + " more";
                break;
            }
            what += (named++ ? ", " : "") + Quoted(key);
        }
    }
    Log::Error("settings: could not save " + what + " to " + path + " (" + error +
               "); the new values are kept for this session and saved with the next change or at the "
               "pause (said once until a save succeeds)");
    return false;
}

std::string SettingsStore::ResolveDataDir(const std::string& cliDataDir) {
    std::string dir = cliDataDir;
    if (dir.empty()) {
        if (const char* fromEnvironment = std::getenv("CORVANE_DATA_DIR"))
            dir = fromEnvironment;
    }
    if (dir.empty()) {
        std::string error;
        dir = platform::UserDataFolder(error);
        if (dir.empty()) {
            Log::Error("settings: no per-user data folder (" + error + "); settings are kept in memory only");
            return {};
        }
    }
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        Log::Error("settings: cannot create the data folder " + dir + " (" + ec.message() + ")");
    return dir;
}

std::string SettingsStore::FilePathIn(const std::string& dataDir) {
    if (dataDir.empty())
        return {};
    return (fs::path(dataDir) / kFileName).string();
}

std::vector<std::pair<std::string, SettingsStore::ValueType>> SettingsStore::Keys() const {
    std::vector<std::pair<std::string, ValueType>> keys;
    for (const auto& [key, value] : values)
        keys.emplace_back(key, value.index() == 0 ? ValueType::Int : value.index() == 1 ? ValueType::Float
                                                                                        : ValueType::String);
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace engine
