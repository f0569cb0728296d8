/*
 * Runs arbitrary bytes through the content, configuration, media and settings readers and checks
 * what those readers promise about their results. Each entry returns an empty string when the
 * promises hold, or a sentence naming the first one broken. Inputs that need a file are written
 * below a scratch folder of the process, and the content root is pointed there for the length of
 * the call. The scratch folder, the content copy and the prepared sprites live until exit and are
 * shared by successive inputs, while guard objects restore the content root and clock on every
 * return. Targets() pairs each entry with its name.
 */
#include "fuzz/FuzzEntries.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <random>
#include <optional>
#include <system_error>

#include "economy/RewardManager.h"
#include "engine/core/AnimationCurve.h"
#include "engine/content/Assets.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Clock.h"
#include "engine/content/ContentLoader.h"
#include "engine/core/Copy.h"
#include "engine/core/Engine.h"
#include "engine/content/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/store/SettingsStore.h"
#include "engine/render/Sprite.h"
#include "engine/core/Transform.h"
#include "services/LocalGameServices.h"
#include "services/ServicesConfig.h"

#ifndef CORVANE_CONTENT_DIR
#error "CORVANE_CONTENT_DIR names the built content folder the content targets copy"
#endif

namespace fuzz {

namespace {

namespace fs = std::filesystem;
using namespace engine;

// A folder of this process for the files the inputs are written to, removed at exit.
class Scratch {
public:
    Scratch() {
        std::error_code ec;
        // The random suffix keeps processes running at the same time out of each other's folders.
        // The error_code overloads report a failing file system through `ec` instead of throwing.
        root = fs::temp_directory_path(ec) / ("corvane-fuzz-" + std::to_string(std::random_device{}()));
        fs::remove_all(root, ec);
        fs::create_directories(root, ec);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

const fs::path& ScratchRoot() {
    static Scratch scratch;
    return scratch.root;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // Truncating matters because successive inputs reuse the same path: a short input must not
    // keep the tail of a longer one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A copy of the game's content, so inputs may name its real templates, sprites and sounds
// while the input files themselves never land in the build's content folder.
const fs::path& ContentCopy() {
    // Copying happens once per process, on first use. Whatever an entry writes here stays visible
    // to later inputs.
    static const fs::path copy = [] {
        fs::path to = ScratchRoot() / "content";
        std::error_code ec;
        fs::copy(CORVANE_CONTENT_DIR, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                 ec);
        return to;
    }();
    return copy;
}

// Points the content folder somewhere else for one input.
class ContentRootSwap {
public:
    // The old root is saved in the initialiser, before the body replaces it. Restoring it in the
    // destructor covers the many early returns of the entries.
    explicit ContentRootSwap(const fs::path& root) : previous(Content::Root()) {
        Content::SetRoot(root.string());
    }
    ~ContentRootSwap() { Content::SetRoot(previous); }

private:
    std::string previous;
};

std::string Text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

int LineCount(const std::string& text) {
    // Text after the last newline counts as a line even when it is empty, so "" has 1 line and
    // "a\n" has 2. An error at the very end of the input therefore still falls inside the file.
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Every error about the input file names a line inside it; errors about other files (the
// content the input refers to) name the file.
std::string CheckErrors(const ContentErrors& errors, const std::string& file, const std::string& text) {
    const int lines = LineCount(text);
    for (const ContentError& e : errors.List()) {
        if (e.file.empty() || e.message.empty())
            return "an error without its file or message: " + e.Format();
        if (e.file == file && (e.line < 1 || e.line > lines))
            return "an error outside the file's " + std::to_string(lines) + " lines: " + e.Format();
        if (e.file != file && e.line < 0)
            return "an error with a negative line: " + e.Format();
    }
    return "";
}

// Visits every value as the loaders name them and asks for its line.
std::string CheckLines(const JsonDocument& doc, const Json& value, const std::string& path, int lines,
                       std::size_t& budget) {
    // The budget is passed by reference and shared by the whole walk, so it limits the total
    // number of values visited, not the depth. Running out ends the walk as a success.
    if (budget == 0)
        return "";
    --budget;
    const int line = doc.LineOf(path);
    if (line < 1 || line > lines)
        return "'" + path + "' is on line " + std::to_string(line);
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (auto p = CheckLines(doc, it.value(), JsonDocument::Child(path, it.key()), lines, budget);
                !p.empty())
                return p;
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            if (auto p = CheckLines(doc, value[i], JsonDocument::Child(path, i), lines, budget); !p.empty())
                return p;
    }
    return "";
}

// What the loader promises of the values it leaves in fields: finite numbers within their
// declared ranges.
class LoadedValueCheck final : public FieldVisitor {
public:
    std::string problem;

    void Visit(const char*, bool&) override {}
    void Visit(const char* name, int& v, FieldRange r) override { InRange(name, v, r); }
    void Visit(const char* name, std::int64_t& v, FieldRange r) override {
        // The shared range check works on doubles, so whole numbers beyond 2^53 are rounded before
        // they are compared.
        InRange(name, static_cast<double>(v), r);
    }
    void Visit(const char* name, float& v, FieldRange r) override {
        // A NaN passes InRange, because both of its comparisons are false, so finiteness needs a
        // check of its own.
        Finite(name, {v});
        InRange(name, v, r);
    }
    void Visit(const char*, std::string&) override {}
    void Visit(const char* name, Vec2& v) override { Finite(name, {v.x, v.y}); }
    void Visit(const char* name, Vec3& v) override { Finite(name, {v.x, v.y, v.z}); }
    void Visit(const char* name, Color& v) override { Finite(name, {v.r, v.g, v.b, v.a}); }
    void Visit(const char* name, AnimationCurve& v) override {
        for (const auto& k : v.Keys())
            Finite(name, {k.time, k.value, k.inTangent, k.outTangent});
    }
    void VisitEnum(const char* name, EnumField& f) override {
        // Valid values are the indexes of the names: with three names, 0 to 2 pass and 3 fails.
        if (f.Get() < 0 || f.Get() >= static_cast<int>(f.Names().size()))
            Fail(name, "an enumeration outside its names");
    }
    void VisitRef(const char*, RefField&) override {}
    void VisitAsset(const char*, AssetField&) override {}
    // Records and list elements are visited with this same visitor, so nested fields get the same
    // checks and report into the same `problem`.
    void VisitRecord(const char*, RecordField& f) override { f.Visit(*this); }
    void VisitList(const char*, ListField& f) override {
        for (std::size_t i = 0; i < f.Size(); ++i)
            f.VisitElement(*this, i);
    }

private:
    void Fail(const char* name, const std::string& what) {
        // The first problem is kept and later ones are dropped. A null name is shown as
        // "(element)".
        if (problem.empty())
            problem = std::string("field '") + (name ? name : "(element)") + "' holds " + what;
    }
    void Finite(const char* name, std::initializer_list<float> values) {
        for (float v : values)
            if (!std::isfinite(v))
                Fail(name, "a number that is not finite");
    }
    void InRange(const char* name, double v, FieldRange r) {
        // Both ends belong to the range, and a field without a bounded range accepts any number
        // here.
        if (r.bounded && (v < r.min || v > r.max))
            Fail(name, "a value outside its range");
    }
};

std::string CheckLoadedValues(const SceneObject& object) {
    // Each object gets its own checker so that the message can carry that object's name. A parent
    // is checked before its children, and the first failure ends the walk.
    LoadedValueCheck check;
    for (const auto& component : object.Components())
        component->VisitFields(check);
    if (!check.problem.empty())
        return "'" + object.Name() + "': " + check.problem;
    for (const Transform* child : object.GetTransform()->Children())
        if (auto p = CheckLoadedValues(*child->GetSceneObject()); !p.empty())
            return p;
    return "";
}

// The inputs' clock: the reward code compares stored dates with today.
class FixedClock {
public:
    // Whether the clock was injected is remembered along with its time. Setting the saved time on
    // a clock that had followed the system would leave it frozen.
    FixedClock() : wasInjected(Clock::IsInjected()), previous(Clock::Now()) {
        Clock::Set({2025, 3, 10, 12, 0, 0});
    }
    ~FixedClock() {
        if (wasInjected)
            Clock::Set(previous);
        else
            Clock::UseSystemClock();
    }

private:
    bool wasInjected;
    LocalDateTime previous;
};

}  // namespace

std::string JsonDocumentEntry(const std::uint8_t* data, std::size_t size) {
    LogCapture quiet;
    const std::string text = Text(data, size);
    const std::string file = "fuzz.json";
    JsonDocument doc;
    ContentErrors errors;
    const bool parsed = doc.Parse(file, text, errors);
    if (auto p = CheckErrors(errors, file, text); !p.empty())
        return p;
    // A failed parse must explain itself with exactly one error, and a good one, checked next,
    // must report none.
    if (!parsed)
        return errors.Count() == 1 ? ""
                                   : "a failed parse reports " + std::to_string(errors.Count()) + " errors";
    if (!errors.Empty())
        return "a good parse reports errors";
    // The cap of 20000 values keeps the line lookups of a large document within bounds.
    std::size_t budget = 20000;
    return CheckLines(doc, doc.Root(), "", LineCount(text), budget);
}

std::string ContentLoaderEntry(const std::uint8_t* data, std::size_t size) {
    LogCapture quiet;
    const std::string text = Text(data, size);
    const fs::path& root = ContentCopy();
    // The same bytes are tried as a template, a data asset and a scene. All three files exist
    // before any loading starts, so an input that refers to "fuzz_input" can find itself.
    for (const char* file : {"templates/fuzz_input.json", "data/fuzz_input.json", "scenes/fuzz_input.json"})
        WriteFile(root / file, text);
    ContentRootSwap swap(root);
    // Locals are destroyed in reverse order, so the engine goes before the swap puts the old
    // content root back. The inner blocks in turn release their templates, copies and builds while
    // the engine still exists.
    Engine engine;
    {
        ContentErrors errors;
        auto made = ContentLoader::LoadTemplate("fuzz_input", errors);
        if (auto p = CheckErrors(errors, "templates/fuzz_input.json", text); !p.empty())
            return p;
        // No template is an acceptable outcome for a bad input; the checks below apply only to one
        // that was made.
        if (made) {
            if (!made->Root())
                return "a template without a root object";
            if (auto p = CheckLoadedValues(*made->Root()); !p.empty())
                return p;
            // Instantiate's copy step, without the hooks a scene would run.
            std::vector<std::unique_ptr<SceneObject>> copies;
            if (!TreeCopy::Clone(*made->Root(), copies))
                return "a template that does not copy";
        }
    }
    {
        ContentErrors errors;
        // The result is not looked at; this block checks only the errors that loading reports.
        ContentLoader::LoadDataAsset("fuzz_input", typeid(DataAsset), errors);
        if (auto p = CheckErrors(errors, "data/fuzz_input.json", text); !p.empty())
            return p;
    }
    {
        ContentLoader::SceneBuild build("scenes/fuzz_input.json");
        // Each step builds at least one object, and there are fewer objects than bytes.
        std::size_t steps = 0;
        float progress = 0;
        while (!build.Advance(16)) {
            // Up to size + 2 unfinished steps are accepted, so an empty input may take two and
            // fails on the third. This turns an endless build into a reported problem.
            if (++steps > size + 2)
                return "the scene build does not end";
            // Progress may stand still between steps but may not fall back or pass 1.
            if (build.Progress() < progress || build.Progress() > 1)
                return "the scene build's progress goes wrong";
            progress = build.Progress();
        }
        if (auto p = CheckErrors(build.Errors(), "scenes/fuzz_input.json", text); !p.empty())
            return p;
    }
    {
        // The build list is read on its own.
        WriteFile(root / "scenes/build.json", text);
        ContentErrors errors;
        const int count = ContentLoader::SceneCount(errors);
        // Starts below the first index and, for short lists, ends one past the last: a count of 2
        // asks for -1, 0, 1 and 2. The cap of 4 keeps a huge count from driving the loop.
        for (int i = -1; i <= std::min(count, 4); ++i)
            ContentLoader::SceneFileOf(i, errors);
        if (auto p = CheckErrors(errors, "scenes/build.json", text); !p.empty())
            return p;
        std::error_code ec;
        // Later inputs read the same folder, so the real build list is copied back over the input.
        fs::copy_file(fs::path(CORVANE_CONTENT_DIR) / "scenes/build.json", root / "scenes/build.json",
                      fs::copy_options::overwrite_existing, ec);
    }
    return "";
}

std::string SpriteManifestEntry(const std::uint8_t* data, std::size_t size) {
    LogCapture quiet;
    const std::string text = Text(data, size);
    // The three pictures are written once and only the manifest changes with each input. They give
    // the size in different ways: width and height attributes, a viewBox alone, and a PNG header.
    static const fs::path root = [] {
        fs::path r = ScratchRoot() / "sprites-content";
        WriteFile(r / "sprites/a.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"32\"></svg>");
        WriteFile(r / "sprites/b.svg", "<svg viewBox=\"0 0 10 20\"></svg>");
        // The length is spelled out because the data contains zero bytes, and the constructor
        // without a length would stop at the first one.
        std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x08\x08\x06\0\0\0", 29);
        WriteFile(r / "sprites/c.png", png);
        return r;
    }();
    WriteFile(root / Sprite::kManifest, text);
    ContentRootSwap swap(root);
    ContentErrors errors;
    std::vector<std::string> names = Sprite::ListNames();
    if (names.size() > 32)
        names.resize(32);
    // Added after the cut to 32 names, so that "a" is always loaded, even when the manifest yields
    // no names.
    names.push_back("a");
    for (const std::string& name : names) {
        auto sprite = Sprite::Load(name, errors);
        // A null sprite is accepted. The negated form also catches a NaN size, which `<= 0` would
        // let through.
        if (sprite && !(sprite->PixelSize().x > 0 && sprite->PixelSize().y > 0))
            return "a sprite without a size";
    }
    return CheckErrors(errors, Sprite::kManifest, text);
}

std::string ServicesConfigEntry(const std::uint8_t* data, std::size_t size) {
    LogCapture quiet;
    const std::string text = Text(data, size);
    ContentRootSwap swap(ContentCopy());  // house advertisements name the game's sprites
    ContentErrors errors;
    // The text is handed over directly, without a file. The name must match the one given to
    // CheckErrors, which uses it to tell errors about the input from errors about other files.
    services::ServicesConfig::Parse("services.json", text, errors);
    return CheckErrors(errors, "services.json", text);
}

std::string MediaHeaderEntry(const std::uint8_t* data, std::size_t size) {
    LogCapture quiet;
    const std::string bytes = Text(data, size);
    // The bytes are read as both formats whatever they look like, so each reader also meets data
    // that is not its own.
    for (auto format : {Sprite::Format::Svg, Sprite::Format::Png}) {
        Vec2 pixels;
        std::string problem;
        if (Sprite::ReadPixelSize(bytes, format, pixels, problem) && !(pixels.x > 0 && pixels.y > 0))
            return "a picture size that is not above 0";
    }
    static const fs::path root = ScratchRoot() / "media-content";
    WriteFile(root / "sounds/fuzz_input.wav", bytes);
    ContentRootSwap swap(root);
    ContentErrors errors;
    auto clip = AudioClip::Load("fuzz_input", errors);
    // A length of 0 is allowed. NaN fails the first comparison and infinity fails the second test.
    if (clip && !(clip->Length() >= 0 && std::isfinite(clip->Length())))
        return "a sound with a bad length";
    // The input is binary, so there are no line numbers to check; every error just has to name the
    // sound file and carry a message.
    for (const ContentError& e : errors.List())
        if (e.file != "sounds/fuzz_input.wav" || e.message.empty())
            return "an error not naming the sound: " + e.Format();
    return "";
}

namespace {

// Reads the settings input: a schema byte, then rows of
//   key: 1 byte (one of the game's keys, or the last choice: a length byte and the key's bytes)
//   type column: 1 byte (0..4 mostly, else any small signed number)
//   value: 1 byte of storage class (integer, real, text, blob, null) and its bytes
// Schema 5 writes the rest of the input as the file itself.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : at(data), left(size) {}
    bool Empty() const { return left == 0; }
    // Past the end this gives 0 instead of failing, so an input cut off in the middle of a row
    // still decodes to a complete row.
    std::uint8_t U8() {
        if (!left)
            return 0;
        --left;
        return *at++;
    }
    std::uint64_t U64() {
        std::uint64_t v = 0;
        // The first byte becomes the highest. An input that ends early is filled with zeros at the
        // low end, so a lone 0x01 gives 0x0100000000000000.
        for (int i = 0; i < 8; ++i)
            v = v << 8 | U8();
        return v;
    }
    std::string Str() {
        // The length is cut to what remains: a length byte of 200 with 10 bytes after it gives 10.
        // `min` takes `left` by reference, so it sees the count after U8() has taken the length
        // byte, whichever argument is evaluated first.
        std::size_t n = std::min<std::size_t>(U8(), left);
        std::string s(reinterpret_cast<const char*>(at), n);
        at += n;
        left -= n;
        return s;
    }
    std::string Rest() {
        std::string s(reinterpret_cast<const char*>(at), left);
        at += left;
        left = 0;
        return s;
    }

private:
    const std::uint8_t* at;
    std::size_t left;
};

const std::vector<std::string>& GameKeys() {
    // Inputs pick a key by its position, so adding, removing or reordering keys changes what
    // already saved inputs mean.
    static const std::vector<std::string> keys = {"active_day_reward",
                                                  "last_reward_timestamp",
                                                  "coin_count",
                                                  "active_level",
                                                  "trunk_level",
                                                  "boss_level",
                                                  "target_counter",
                                                  "high_score",
                                                  "left_hand",
                                                  "first_time",
                                                  "km_active_knife",
                                                  "knife_1",
                                                  "knife_2",
                                                  "_set_music",
                                                  "_set_sound",
                                                  "_set_vibrate",
                                                  "gs_leaderboard_best_score",
                                                  "gs_leaderboard_stage"};
    return keys;
}

// Writes the settings file the input describes; returns the keys of its rows.
std::vector<std::string> WriteStore(const std::string& path, Bytes& in) {
    std::vector<std::string> keys;
    // Values 0 to 4 choose one of the table layouts below; 5 makes the remaining bytes the file
    // itself, in which case no row keys are known.
    const int schema = in.U8() % 6;
    if (schema == 5) {
        WriteFile(path, in.Rest());
        return keys;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it has to be closed
        // all the same; closing null does nothing.
        sqlite3_close(db);
        return keys;
    }
    // The layouts vary in column types, keys and columns. The one without a `type` column makes
    // preparing the insert fail, which leaves `insert` null. Where `type` is the primary key, a
    // row replaces an earlier one of the same type, whatever their keys.
    static const char* const schemas[] = {
        "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID",
        "",
        "CREATE TABLE settings (key TEXT PRIMARY KEY, value)",
        "CREATE TABLE settings (key TEXT, type INTEGER PRIMARY KEY, value)",
        "CREATE TABLE settings (key TEXT PRIMARY KEY, type, value, note)",
    };
    sqlite3_exec(db, schemas[schema], nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO settings (key, type, value) VALUES (?1, ?2, ?3)", -1,
                       &insert, nullptr);
    const auto& gameKeys = GameKeys();
    for (int row = 0; row < 64 && !in.Empty(); ++row) {
        // With 18 game keys the byte is taken modulo 19: 20 picks index 1, while 18 means that the
        // input spells out its own key.
        const std::size_t pick = in.U8() % (gameKeys.size() + 1);
        const std::string key = pick < gameKeys.size() ? gameKeys[pick] : in.Str();
        const std::uint8_t typeByte = in.U8();
        // Bytes below 0xF0 fold into 0 to 4, so 0x07 becomes 2. The top sixteen become -16 to -1,
        // so 0xFE becomes -2.
        const int type = typeByte < 0xF0 ? typeByte % 5 : static_cast<std::int8_t>(typeByte);
        // Without a statement the row's value bytes stay unread and are taken as the start of the
        // next row. The loop still ends, since each pass uses up input.
        if (!insert)
            continue;
        // SQLite refuses new bindings on a statement that has been stepped until it is reset. Old
        // bindings survive a reset, but each row binds all three parameters again.
        sqlite3_reset(insert);
        sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, type);
        // Declared ahead of the switch because a jump to a case label may not skip a string's
        // initialisation.
        std::string blob;
        switch (in.U8() % 5) {
            case 0:
                sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(in.U64()));
                break;
            case 1:
                // Any bit pattern is possible, including infinities and NaN; SQLite stores a NaN
                // as NULL.
                sqlite3_bind_double(insert, 3, std::bit_cast<double>(in.U64()));
                break;
            case 2:
                blob = in.Str();
                sqlite3_bind_text(insert, 3, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
                break;
            case 3:
                blob = in.Str();
                sqlite3_bind_blob(insert, 3, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
                break;
            default:
                sqlite3_bind_null(insert, 3);
                break;
        }
        sqlite3_step(insert);
        // The key is noted even if the step was refused, since a key missing from the file must
        // also read the same both times.
        keys.push_back(key);
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has open
    // statements. Finalizing null does nothing.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return keys;
}

struct Reading {
    bool has;
    int asInt;
    // Kept as bits because a NaN never equals itself, which would make two identical readings look
    // different.
    std::uint32_t asFloatBits;
    std::string asString;
    bool operator==(const Reading&) const = default;
};

std::map<std::string, Reading> ReadAll(const SettingsStore& store, const std::vector<std::string>& keys) {
    std::map<std::string, Reading> out;
    for (const std::string& key : keys)
        out[key] = {store.HasKey(key), store.GetInt(key, -7),
                    std::bit_cast<std::uint32_t>(store.GetFloat(key, -7.5f)),
                    store.GetString(key, "default")};
    return out;
}

}  // namespace

std::string SettingsStoreEntry(const std::uint8_t* data, std::size_t size) {
    LogCapture quiet;
    const fs::path folder = ScratchRoot() / "settings";
    std::error_code ec;
    // Clears the previous input's database and anything SQLite left beside it, so that no state
    // carries over.
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    const std::string path = (folder / SettingsStore::kFileName).string();
    Bytes in(data, size);
    std::vector<std::string> keys = WriteStore(path, in);
    // The game's own keys are compared even when the input wrote none of them.
    for (const std::string& key : GameKeys())
        keys.push_back(key);

    // Declared before the engine, so the fixed time stays in force until the engine has been
    // destroyed.
    FixedClock clock;
    Engine engine;
    SettingsStore& store = engine.Settings();
    store.Open(path);
    // This holds for every input, including a file that is no database at all: Open has to end
    // with an open store.
    if (!store.IsOpen())
        return "the store is not usable after Open";
    const auto first = ReadAll(store, keys);
    // The first readings are compared with those after a reopen, so whatever Open made of a
    // damaged file must come out the same the second time.
    store.Close();
    store.Open(path);
    const auto again = ReadAll(store, keys);
    for (const auto& [key, reading] : first)
        if (again.at(key) != reading)
            return "'" + key + "' reads differently after the file is reopened";

    // The game's own readers of stored text.
    const std::string stamp = store.GetString(Corvane::RewardManager::kLastRewardKey);
    // Text that does not parse as a date is accepted; text that does must format back to exactly
    // the same characters.
    if (auto date = LocalDateTime::ParseDate(stamp);
        date && date->Format(Corvane::RewardManager::kDateFormat) != stamp)
        return "the date '" + stamp + "' does not read back as itself";
    services::LocalGameServices games(services::ServicesConfig::Defaults().gameServices);
    for (const auto& board : games.Config().leaderboards)
        games.StoredScore(board.name);

    Scene& scene = engine.CreateScene("Fuzz");
    auto* rewards = scene.CreateObject("RewardManager")->AddComponent<Corvane::RewardManager>();
    engine.Step(1 / 60.0f);
    const int day = rewards->ActiveDayReward();
    if (day < 1 || day > Corvane::RewardManager::kLastDay)
        return "the reward ladder starts on day " + std::to_string(day);
    if (!std::isfinite(rewards->GetDiffDayReward()))
        return "the days since the last reward are not a number";
    const double remaining = rewards->GetRemainingTime();
    // 86400 is 24 × 60 × 60 seconds. A full day is allowed and 0 is not, and the negated form also
    // rejects NaN.
    if (!(remaining > 0 && remaining <= 86400))
        return "the time to midnight is " + std::to_string(remaining);
    return "";
}

const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = {
        {"json_document", JsonDocumentEntry},     {"content_loader", ContentLoaderEntry},
        {"sprite_manifest", SpriteManifestEntry}, {"services_config", ServicesConfigEntry},
        {"media_header", MediaHeaderEntry},       {"settings_store", SettingsStoreEntry},
    };
    return targets;
}

}  // namespace fuzz
