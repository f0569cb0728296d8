#pragma once

// The player's settings store: typed rows in one SQLite file, committed as they are written.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace engine {

// The player's progress and coins: typed int, float and string values by key, kept in one
// SQLite file in the user's data folder. Every write is committed before it returns, so a crash
// or a kill at any moment loses nothing that was set; reads come from a copy in memory and never
// touch the file, so they are cheap enough for every frame. A missing, locked, read-only or
// corrupt file never stops the game: a bad file is kept aside under another name, and when no
// file can be used at all the values live in memory for the session. A full disk is not damage:
// the values stay in memory and are saved once the disk takes them again. The write-ahead log is
// folded into the file, and started over with its sync, by a thread of the store's own, so no
// frame pays for either. Used from the main thread only, and one store per file (a second store
// on the same file would not see this one's writes).
class SettingsStore {
public:
    // The `type` column of a stored row.
    enum class ValueType : int { Int = 1, Float = 2, String = 3 };

    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Opens or creates the file and loads every value. Never throws. A file that SQLite finds is
    // not a database or is corrupt, fails its check or has the wrong table is moved aside to
    // "<path>.corrupt-YYYYMMDD-HHMMSS" (with "-2", "-3"... when taken) and a fresh store is made
    // in its place. A file without a settings table is reported and starts from defaults. When
    // the disk is full or fails to write, the file is left alone, its values are loaded and every
    // change is kept in memory until a later write or the pause finds room again. When no file
    // can be used (folder missing or unwritable, file locked by another process or read-only) the
    // store works in memory only. Each of those cases logs an error naming the files. Returns true
    // when writes are saved to the file.
    bool Open(const std::string& path);
    // Saves anything still unsaved, then forgets every value.
    void Close();
    // A store that keeps its values in memory only, without complaint (tests, tools).
    void OpenInMemory();
    // True from Open to Close, also when working in memory only: the store can be used.
    bool IsOpen() const { return open; }
    // True when open but nothing is saved to a file.
    bool IsMemoryOnly() const { return open && db == nullptr; }
    // The file given to Open; empty when closed.
    const std::string& Path() const { return path; }

    // A value stored with another type than the one asked for reads as the default and logs a
    // warning (once per key and asked type, since some values are read every frame). An int row
    // outside the int range reads as the nearest bound, with a warning. A row that cannot be read
    // at all (its value does not match its type) was reported when the file was loaded; it counts
    // as present (HasKey) and reads as the default.
    int GetInt(const std::string& key, int defaultValue = 0) const;
    float GetFloat(const std::string& key, float defaultValue = 0.0f) const;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    // GetInt held to [low, high]: a stored value outside (also beyond the int range) reads as
    // the nearest bound and logs a
    // warning naming the key, the file and the value (once, until the key is written again).
    // For values that only an edited or damaged file can put out of range.
    int GetIntInRange(const std::string& key, int defaultValue, int low, int high) const;
    // Each write is committed before it returns (or, inside Atomically, when the outermost call
    // ends). A write the file refuses (disk full, file gone read-only) logs an error once, keeps
    // the new value in memory and is saved again with the next write, at the pause or at Close;
    // the first save that succeeds again says so. A NaN float is refused with a warning: the
    // file could not keep it.
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const { return values.contains(key); }
    // Every stored key, sorted, with its type (a replay carries the progress it started from).
    std::vector<std::pair<std::string, ValueType>> Keys() const;
    // The type of the stored value; empty when the key is absent or its row cannot be read.
    std::optional<ValueType> TypeOf(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Runs `changes` so that all of its writes reach the file together or not at all (a coin
    // purchase: coins spent and knife unlocked). Nested calls join the outer one. When
    // `changes` throws, the writes it made are undone, in memory too, and the exception goes on.
    void Atomically(const std::function<void()>& changes);

    // The application goes to the background: unsaved changes are tried again and the log is
    // folded into the file, since the player may not come back.
    void OnApplicationPause();

    // The write-ahead log is folded into the file once it holds this many pages (4 KiB each)...
    static constexpr int kCheckpointPages = 32;
    // ...and cut back to this size when it is started again after a burst of writes.
    static constexpr int kLogSizeLimitBytes = 2 * kCheckpointPages * 4096;

    // Housekeeping of the write-ahead log so far. A round is the log started over from its
    // beginning, which syncs the log's new header: made by the game's own commit it is a sync in
    // that frame (the session's first commit, or a commit that met a freshly folded log before
    // the store's thread could start the round). Checkpoints by the game are made only where
    // there are no threads.
    struct Housekeeping {
        long long roundsByGame = 0;
        long long roundsByThread = 0;
        long long checkpointsByGame = 0;
        long long lockWaits = 0;  // the game's statements that found the file locked
    };
    Housekeeping HousekeepingCounts() const;

    // The folder for the store: `cliDataDir` when given (from --data-dir), else the environment
    // variable CORVANE_DATA_DIR, else SDL's per-user preference folder. Creates it. Returns it
    // without a trailing separator, or empty (after logging an error) when there is no such
    // folder at all.
    static std::string ResolveDataDir(const std::string& cliDataDir);
    // The store's file in `dataDir`; empty when `dataDir` is empty, which Open takes as
    // "memory only".
    static std::string FilePathIn(const std::string& dataDir);
    static constexpr const char* kFileName = "settings.db";

private:
    // A row whose value does not match its type column, kept as found so that writing the table
    // again keeps it too.
    struct Unreadable {
        int type = 0;
        std::shared_ptr<sqlite3_value> value;
    };
    using Value = std::variant<std::int64_t, double, std::string, Unreadable>;
    // Unwritable: an existing file that SQLite may not write or lock (a read-only folder, a log
    // file of another user); nothing says its contents are bad. NoRoom: the disk is full or
    // failed a write; nothing says the file is bad either.
    enum class OpenResult { Ok, ReadOnly, Corrupt, Unavailable, Unwritable, NoRoom };
    // Normal: open or create, load, make ready to write. Immutable: read the file as it is,
    // without locks or logs, for a folder SQLite cannot write in. Exclusive: read it holding the
    // lock, which needs no shared-memory file (a full disk cannot make one). Reopen: make ready to
    // write again after a full disk, keeping the values in memory.
    enum class OpenMode { Normal, Immutable, Exclusive, Reopen };
    class Checkpointer;
    struct UndoEntry {
        std::string key;
        std::optional<Value> previous;
    };

    OpenResult OpenFile(std::string& reason, OpenMode mode = OpenMode::Normal);
    // The file after a full disk: true once it is ready to write again.
    bool Reopen();
    int ReadInt(const std::string& key, int defaultValue, int low, int high) const;
    static int OnLogCommit(void* self, sqlite3* db, const char* name, int pages);
    OpenResult Classify(int resultCode, bool existed, std::string& reason) const;
    bool MoveAside(std::string& asidePath, std::string& reason) const;
    void CloseFile();
    const Value* Find(const std::string& key) const;
    void WarnWrongType(const std::string& key, const Value& stored, ValueType asked) const;
    // True the first time a bad read of `key` as `asked` is seen since the key was last written.
    bool FirstBadRead(const std::string& key, ValueType asked) const;
    void Write(const std::string& key, std::optional<Value> value);
    // Commits every unsaved change in one transaction; logs and keeps them on failure.
    bool Flush();
    int WriteRow(const std::string& key);
    int Step(sqlite3_stmt* statement);

    std::string path;
    bool open = false;
    sqlite3* db = nullptr;  // null when closed or in memory only
    sqlite3_stmt* upsertStatement = nullptr;
    sqlite3_stmt* deleteStatement = nullptr;
    sqlite3_stmt* deleteAllStatement = nullptr;
    sqlite3_stmt* beginStatement = nullptr;
    sqlite3_stmt* commitStatement = nullptr;
    sqlite3_stmt* rollbackStatement = nullptr;
    std::string lastError;  // message of the last failed step
    bool reopenPending = false;   // the disk was full at Open: the file is opened again on a write
    bool saveFailing = false;     // the last save failed (said once, until one succeeds again)
    bool tableWasMissing = false;  // set by OpenFile: a used file held no settings table
    std::unique_ptr<Checkpointer> checkpointer;  // where there are threads and a write-ahead log
    Housekeeping counts;

    std::unordered_map<std::string, Value> values;
    // Keys whose row may differ from `values` until the next successful Flush.
    std::set<std::string> unsaved;
    bool unsavedAll = false;      // the whole table is to be rewritten (after DeleteAll)
    int batchDepth = 0;           // nesting of Atomically
    std::vector<UndoEntry> undo;  // previous values of what the current batch changed
    mutable std::set<std::pair<std::string, ValueType>> warnedReads;
};

}  // namespace engine
