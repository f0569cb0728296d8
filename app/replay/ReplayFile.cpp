/*
 * Turns a recorded session into text and back, and computes a hash of the content folder. Write
 * puts the start on one JSON line and each event on its own line; Read reverses this, checks as it
 * goes and stops at the first bad line. Both sides rely on the same kind table, value layout and
 * fourteen-digit moments, so a change of format has to be made in both. Events are expected in
 * frame order: Write puts them out as they stand, and Read refuses a frame number that goes
 * backwards.
 */
#include "app/replay/ReplayFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef CORVANE_VERSION
// A build that sets no version still compiles, and its replays carry "0".
#define CORVANE_VERSION "0"
#endif

namespace Corvane {

const char* GameVersion() {
    return CORVANE_VERSION;
}

namespace {

using Kind = ReplayEvent::Kind;

struct KindName {
    Kind kind;
    const char* name;
};
// Writing and reading both search this table. A new kind needs a row here, and if it carries
// values, a case in the switches of Write and Read too; without a row it would be written as
// "end".
constexpr KindName kKinds[] = {{Kind::Delta, "dt"},         {Kind::Down, "down"},     {Kind::Move, "move"},
                               {Kind::Up, "up"},            {Kind::Back, "back"},     {Kind::Cancel, "cancel"},
                               {Kind::Action, "action"},    {Kind::PauseButton, "pausebutton"},
                               {Kind::Pause, "pause"},      {Kind::Resume, "resume"}, {Kind::Clock, "clock"},    {Kind::Answer, "answer"},
                               {Kind::End, "end"}};

const char* NameOf(Kind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind)
            return k.name;
    return "end";
}

// The match is exact, case included. An empty result lets Read report the unknown name with its
// line.
std::optional<Kind> KindOf(const std::string& name) {
    for (const KindName& k : kKinds)
        if (name == k.name)
            return k.kind;
    return std::nullopt;
}

// Floats as exact text: a replay must put back the very same values.
std::string Exact(float v) {
    char buffer[32];
    // Nine significant digits bring back every finite float exactly, where the default six would
    // not: 1/60 as a float becomes 0.0166666675.
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    return buffer;
}

// Takes exactly fourteen digits. Checking them first means std::stoi below cannot throw; the first
// eight are left to ParseDate and the rest are range-checked here, so a tail of 093005 gives 9, 30
// and 5, while 240000 is refused.
std::optional<engine::LocalDateTime> ParseMoment(const std::string& text) {
    if (text.size() != 14 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    auto date = engine::LocalDateTime::ParseDate(text.substr(0, 8));
    if (!date)
        return std::nullopt;
    date->hour = std::stoi(text.substr(8, 2));
    date->minute = std::stoi(text.substr(10, 2));
    date->second = std::stoi(text.substr(12, 2));
    if (date->hour > 23 || date->minute > 59 || date->second > 59)
        return std::nullopt;
    return date;
}

// Unset settings are left out altogether, so that reading back keeps "not set" apart from "set to
// false" or zero.
nlohmann::json OverridesToJson(const services::ServicesOverrides& o) {
    nlohmann::json j = nlohmann::json::object();
    auto put = [&j](const char* name, const auto& value) {
        if (value)
            j[name] = *value;
    };
    put("banner", o.banner);
    put("appOpen", o.appOpen);
    put("interstitial", o.interstitial);
    put("rewarded", o.rewarded);
    put("startupSeconds", o.startupSeconds);
    put("closeDelaySeconds", o.closeDelaySeconds);
    put("rewardedSeconds", o.rewardedSeconds);
    put("signInSucceeds", o.signInSucceeds);
    put("signInSeconds", o.signInSeconds);
    return j;
}

// A name that is absent leaves its setting unset. A value of the wrong type throws, which Read
// turns into a "bad start line" error. The names must stay the same as in OverridesToJson.
services::ServicesOverrides OverridesFromJson(const nlohmann::json& j) {
    services::ServicesOverrides o;
    auto get = [&j](const char* name, auto& out) {
        if (j.contains(name))
            out = j.at(name).get<typename std::remove_reference_t<decltype(out)>::value_type>();
    };
    get("banner", o.banner);
    get("appOpen", o.appOpen);
    get("interstitial", o.interstitial);
    get("rewarded", o.rewarded);
    get("startupSeconds", o.startupSeconds);
    get("closeDelaySeconds", o.closeDelaySeconds);
    get("rewardedSeconds", o.rewardedSeconds);
    get("signInSucceeds", o.signInSucceeds);
    get("signInSeconds", o.signInSeconds);
    return o;
}

}  // namespace

bool ReplayFile::Write(const std::string& path, std::string& error) const {
    // "replay" is the number of the format, which Read insists on, and "version" that of the game.
    // The seed is written as a string because many JSON tools hold numbers as doubles and would
    // round a 64-bit value above 2^53; Read expects a string as well.
    nlohmann::json head = {{"replay", 1},
                           {"version", version},
                           {"content", contentHash},
                           {"seed", std::to_string(seed)},
                           {"clock", clockStart.Format("yyyyMMddHHmmss")},
                           {"stage", stage},
                           {"focus", focusFrame},
                           {"services", OverridesToJson(services)}};
    nlohmann::json rows = nlohmann::json::array();
    for (const StoredRow& row : store)
        rows.push_back({row.key, row.type, row.value});
    head["store"] = rows;

    std::ostringstream out;
    // dump() without an indent stays on one line, since JSON escapes line breaks inside strings.
    // Read depends on that when it takes the start with a single getline.
    out << head.dump() << '\n';
    for (const ReplayEvent& e : events) {
        out << e.frame << ' ' << NameOf(e.kind);
        switch (e.kind) {
            case Kind::Delta:
                out << ' ' << Exact(e.seconds);
                break;
            case Kind::Down:
            case Kind::Move:
            case Kind::Up:
                out << ' ' << Exact(e.point.x) << ' ' << Exact(e.point.y);
                break;
            case Kind::Clock:
                out << ' ' << e.moment.Format("yyyyMMddHHmmss");
                break;
            case Kind::Answer:
                // The answer is written raw to the end of the line, so it must hold no line break;
                // NoteAnswer in the recorder replaces them.
                out << ' ' << e.answer;
                break;
            default:
                break;
        }
        out << '\n';
    }
    // Written beside and moved over, so a crash never leaves half a report.
    const std::string partial = path + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << out.str();
        // Buffered bytes may fail only when they reach the disk, so the stream is flushed before
        // its state is tested.
        file.flush();
        if (!file) {
            error = "could not write " + partial;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        // The message is built before the clean-up, because remove reuses ec and would overwrite
        // the reason.
        error = "could not write " + path + ": " + ec.message();
        std::filesystem::remove(partial, ec);
        return false;
    }
    return true;
}

std::optional<ReplayFile> ReplayFile::Read(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be opened";
        return std::nullopt;
    }
    ReplayFile replay;
    std::string line;
    int lineNo = 1;
    // lineNo is captured by reference, so the error names the line being read at that moment. The
    // returned nullopt converts to the function's own result, which lets callers fail in one
    // statement.
    auto fail = [&](const std::string& why) {
        error = path + ":" + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    if (!std::getline(file, line))
        return fail("empty file, not a replay");
    try {
        // Missing fields take the defaults given here, except that a missing "replay" reads as 0
        // and is refused, and a missing "clock" fails to parse. Bad JSON, wrong types, short store
        // rows and an unreadable seed all throw and end in the catch below.
        const nlohmann::json head = nlohmann::json::parse(line);
        if (!head.is_object() || head.value("replay", 0) != 1)
            return fail("not a replay of a known format");
        replay.version = head.value("version", "");
        replay.contentHash = head.value("content", "");
        replay.seed = std::stoull(head.value("seed", "1"));
        auto moment = ParseMoment(head.value("clock", ""));
        if (!moment)
            return fail("\"clock\" is not a YYYYMMDDHHMMSS moment");
        replay.clockStart = *moment;
        replay.stage = head.value("stage", 0);
        replay.focusFrame = head.value("focus", 0LL);
        if (head.contains("services"))
            replay.services = OverridesFromJson(head.at("services"));
        for (const auto& row : head.value("store", nlohmann::json::array())) {
            StoredRow r{row.at(0).get<std::string>(), row.at(1).get<int>(), row.at(2).get<std::string>()};
            if (r.type < 1 || r.type > 3)
                return fail("stored key \"" + r.key + "\" has an unknown type");
            replay.store.push_back(std::move(r));
        }
    } catch (const std::exception& e) {
        return fail(std::string("bad start line: ") + e.what());
    }
    long long lastFrame = 0;
    while (std::getline(file, line)) {
        ++lineNo;
        // Blank lines are skipped but still counted, so later errors point at the right line.
        if (line.empty())
            continue;
        std::istringstream in(line);
        ReplayEvent e;
        std::string name;
        if (!(in >> e.frame >> name))
            return fail("expected FRAME KIND");
        auto kind = KindOf(name);
        if (!kind)
            return fail("unknown event \"" + name + "\"");
        // Several events may share a frame: after frame 3 another 3 is accepted and a 2 is not.
        if (e.frame < 1 || e.frame < lastFrame)
            return fail("frame " + std::to_string(e.frame) + " is out of order");
        e.kind = *kind;
        bool ok = true;
        switch (e.kind) {
            case Kind::Delta:
                ok = static_cast<bool>(in >> e.seconds) && e.seconds >= 0 && e.seconds <= 1;
                break;
            case Kind::Down:
            case Kind::Move:
            case Kind::Up:
                ok = static_cast<bool>(in >> e.point.x >> e.point.y);
                break;
            case Kind::Answer:
                // Skipping the blanks first drops the separator; the rest of the line, inner
                // spaces included, is the answer.
                std::getline(in >> std::ws, e.answer);
                ok = !e.answer.empty();
                break;
            case Kind::Clock: {
                std::string text;
                auto moment = (in >> text) ? ParseMoment(text) : std::nullopt;
                ok = moment.has_value();
                if (moment)
                    e.moment = *moment;
                break;
            }
            // Kinds without values need nothing more, and further text on their line is ignored.
            default:
                break;
        }
        if (!ok)
            return fail("bad values for \"" + name + "\"");
        lastFrame = e.frame;
        replay.events.push_back(e);
    }
    return replay;
}

std::string ContentHash(const std::string& contentRoot) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(contentRoot, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path());
    if (ec || files.empty())
        return "";
    // Directory order is unspecified, so the files are sorted to give the same tree the same hash.
    std::sort(files.begin(), files.end());
    // FNV-1a over each file's name within the folder and its bytes.
    std::uint64_t hash = 1469598103934665603ULL;
    auto feed = [&hash](const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            hash ^= static_cast<unsigned char>(data[i]);
            hash *= 1099511628211ULL;
        }
    };
    std::vector<char> buffer(1 << 16);
    for (const fs::path& f : files) {
        // The path relative to the root, with forward slashes, keeps the folder's own location and
        // the platform's separator out of the hash.
        const std::string name = fs::relative(f, contentRoot, ec).generic_string();
        // One byte more than the name takes in its closing zero, which marks where the name ends
        // and the contents begin.
        feed(name.data(), name.size() + 1);
        std::ifstream in(f, std::ios::binary);
        // The last block is usually short: read then fails, but gcount still tells how many bytes
        // arrived, and they must be hashed too.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            feed(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace Corvane
