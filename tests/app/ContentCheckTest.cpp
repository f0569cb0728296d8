// The content checker run as a program on a copy of the shipped content with one file damaged:
// each damage is reported once, naming the file, and the count it prints is the lines it
// printed. The shipped content passes clean.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads in binary mode because the WAV tests pass sound bytes through the same strings; with
// WriteText the bytes go back unchanged. A missing file gives an empty string.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the checker is started on it.
void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}
// Changes the first occurrence only. When the text is absent the ASSERT leaves this helper, not
// the calling test: the file stays as it was and the failure is recorded, so a damage that no
// longer matches the shipped content cannot go unnoticed.
void Replace(const fs::path& file, const std::string& find, const std::string& replace) {
    std::string text = ReadText(file);
    const auto at = text.find(find);
    ASSERT_NE(at, std::string::npos) << find << " is not in " << file;
    text.replace(at, find.size(), replace);
    WriteText(file, text);
}
// A 32-bit little-endian value at a byte offset of a file.
void Poke32(const fs::path& file, std::size_t at, std::uint32_t value) {
    std::string bytes = ReadText(file);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    WriteText(file, bytes);
}
// Low byte first, as WAV headers store numbers: 0x1234 at offset 20 puts 0x34 in byte 20 and 0x12
// in byte 21. The file must reach past at + 1, since the indexing is not range-checked.
void Poke16(const fs::path& file, std::size_t at, std::uint16_t value) {
    std::string bytes = ReadText(file);
    bytes[at] = static_cast<char>(value);
    bytes[at + 1] = static_cast<char>(value >> 8);
    WriteText(file, bytes);
}

// The catalogue written again without the last entry of one of its lists.
void DropLast(const fs::path& file, const char* list) {
    // Parsing and dumping lays the whole file out anew, so line numbers of the shipped file no
    // longer hold. That is why the rows using this helper expect "data/TargetData.json:" without a
    // number.
    nlohmann::json data = nlohmann::json::parse(ReadText(file));
    // The list must exist and have an entry, because size() - 1 would wrap around on an empty one.
    data["fields"][list].erase(data["fields"][list].size() - 1);
    WriteText(file, data.dump(2));
}

// What one run of the checker printed and how it ended. The status stays -1 when the tool could
// not be launched or did not exit normally; `all` keeps the whole output for failure messages.
struct CheckRun {
    int status = -1;
    std::vector<std::string> errors;  // "error: " lines, without the prefix
    std::string summary;
    std::string all;
};

CheckRun Check(const fs::path& content) {
    // The tool is found beside the shipped content folder, even when the content being checked is
    // a temporary copy: /b/content gives /b/tools/content-check/content-check.
    const fs::path tool = fs::path(CORVANE_CONTENT_DIR).parent_path() / "tools/content-check/content-check";
    CheckRun run;
    // Our own temporary path and the built tool: nothing from outside goes into the command.
    const std::string command = "'" + tool.string() + "' --content '" + content.string() + "' 2>&1";
    // popen hands over standard output alone, so the command's 2>&1 is what brings in anything
    // written to the error stream.
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return run;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, out)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        run.all += line + "\n";
        // rfind with position 0 matches at the start of the line only; 7 is the length of "error:
        // ".
        if (line.rfind("error: ", 0) == 0) run.errors.push_back(line.substr(7));
        if (line.rfind("content-check: ", 0) == 0) run.summary = line;
    }
    // pclose waits for the command and returns a wait status, which has to be unpacked. A tool
    // that is not there makes the shell exit with 127, which neither the clean test nor the damage
    // tests accept.
    const int status = ::pclose(out);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// "3 problems" gives 3. A summary that is empty or worded otherwise gives the largest size_t,
// which equals no real number of errors, so a lost summary cannot pass for zero. The plural is
// matched even for one: "1 problems".
std::size_t CountIn(const std::string& summary) {
    std::smatch m;
    static const std::regex problems(R"((\d+) problems)");
    return std::regex_search(summary, m, problems) ? std::stoul(m[1]) : ~std::size_t{0};
}

// One way to spoil the content and the complete list of problems it must cause; an extra error
// fails the test just as a missing one does. The name becomes part of the test's name, so it must
// be unique and made of letters, digits and underscores.
struct Damage {
    const char* name;
    std::function<void(const fs::path& content)> apply;
    // Each printed problem: how its line starts (the file and line) and a text in it.
    std::vector<std::pair<const char*, const char*>> expected;
};
// GoogleTest finds this overload by argument type and prints the name instead of the raw bytes of
// the struct.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

const fs::path kSounds = "sounds";
// A sound the game refuses leaves its sound id without a clip, said where the id is set.
const std::pair<const char*, const char*> kCoinUnused{"templates/SoundManager.json:", "missing sound 'coin'"};

// Each row is applied to its own fresh copy. A number in an expected start is the line in the
// shipped file, so inserting lines above it there means updating the row; a start ending in a bare
// colon leaves the line open, and ":0: " is what sounds and the empty picture report.
const Damage kDamages[] = {
    // Files of the local stand-ins, read as they read them.
    {"ServicesConfigBroken", [](const fs::path& c) { WriteText(c / "services.json", "{\"ads\": 3}"); },
     {{"services.json:1: ", "ads: expected an object"}}},
    {"HouseAdSpriteUnknown", [](const fs::path& c) { Replace(c / "services.json", "\"knife_06\"", "\"knife_66\""); },
     {{"services.json:8: ", "ads.houseAds[0].sprite: no sprite named \"knife_66\""}}},
    {"AdCardWithoutCloseButton",
     [](const fs::path& c) { Replace(c / "templates/ads_interstitial.json", "\"Close\"", "\"Shut\""); },
     {{"templates/ads_interstitial.json: ", "the part Close is missing"}}},
    {"LeaderboardWithoutRow",
     [](const fs::path& c) { Replace(c / "templates/leaderboard_view.json", "\"Row\"", "\"Line\""); },
     {{"templates/leaderboard_view.json: ", "the part Panel/Rows/Row is missing"}}},
    // Pictures: markup the reader would half draw, or a picture of nothing.
    {"SvgCutShort",
     [](const fs::path& c) {
         const std::string text = ReadText(c / "sprites/background.svg");
         WriteText(c / "sprites/background.svg", text.substr(0, text.size() / 2));
     },
     {{"sprites/background.svg:", "damaged SVG (not well-formed XML)"}}},
    {"SvgTagTorn", [](const fs::path& c) { Replace(c / "sprites/apple.svg", "<path", "<pa th"); },
     {{"sprites/apple.svg:3: ", "damaged SVG (not well-formed XML)"}}},
    {"SvgEmptyPicture",
     [](const fs::path& c) {
         // Well-formed markup that draws nothing, so this reaches the empty-picture error and not
         // the one for damaged XML.
         WriteText(c / "sprites/coin.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"></svg>");
     },
     {{"sprites/coin.svg:0: ", "the picture is empty"}}},
    // Sounds: decoded by the mixer, as play decodes them.
    {"WavCutShort",
     [](const fs::path& c) {
         // The first third keeps the header, whose data chunk now declares more bytes than follow.
         // Unlike the undecodable sounds below, this one is not also expected to leave 'coin'
         // missing.
         const std::string bytes = ReadText(c / kSounds / "coin.wav");
         WriteText(c / kSounds / "coin.wav", bytes.substr(0, bytes.size() / 3));
     },
     {{"sounds/coin.wav:0: ", "cut short: the data chunk declares"}}},
    {"WavUnknownFormat", [](const fs::path& c) { Poke16(c / kSounds / "coin.wav", 20, 0x1234); },
     {{"sounds/coin.wav:0: ", "could not decode the sound"}, kCoinUnused}},
    {"WavNoBitsPerSample", [](const fs::path& c) { Poke16(c / kSounds / "coin.wav", 34, 0); },
     {{"sounds/coin.wav:0: ", "could not decode the sound"}, kCoinUnused}},
    {"WavNoSampleRate", [](const fs::path& c) { Poke32(c / kSounds / "coin.wav", 24, 0); },
     {{"sounds/coin.wav:0: ", "could not decode the sound"}, kCoinUnused}},
    {"WavBadBlockAlign", [](const fs::path& c) { Poke16(c / kSounds / "coin.wav", 32, 3); },
     {{"sounds/coin.wav:0: ", "could not decode the sound"}, kCoinUnused}},
    // Rules between files and inside catalogues.
    {"NoKnives",
     [](const fs::path& c) {
         WriteText(c / "data/KnifeData.json", "{\"type\": \"KnifeData\", \"fields\": {\"_knives\": []}}");
     },
     {{"data/KnifeData.json:1: ", "fields._knives: the list is empty"}}},
    {"NoKnifeOne", [](const fs::path& c) { Replace(c / "data/KnifeData.json", "\"_id\": 1,", "\"_id\": 13,"); },
     {{"data/KnifeData.json:4: ", "fields._knives: no knife with _id 1"}}},
    {"KnifeOneNotFree",
     [](const fs::path& c) {
         // The image name is part of the searched text so that the price changed is that of knife
         // 1 and not another zero price.
         Replace(c / "data/KnifeData.json", "\"_image\": \"knife_01\", \"_coinPrice\": 0",
                 "\"_image\": \"knife_01\", \"_coinPrice\": 50");
     },
     {{"data/KnifeData.json:5: ", "fields._knives[0]._coinPrice: knife 1 is every player's first knife and must be free"}}},
    {"DuplicateKnifeId", [](const fs::path& c) { Replace(c / "data/KnifeData.json", "\"_id\": 3,", "\"_id\": 2,"); },
     {{"data/KnifeData.json:7: ", "fields._knives[2]._id: knife id 2 is already used by _knives[1]"}}},
    {"DuplicateLevelName",
     [](const fs::path& c) { Replace(c / "data/LevelData.json", "\"A little quicker\"", "\"Slow and steady\""); },
     {{"data/LevelData.json:8: ", "fields._levels[1]._name: level name \"Slow and steady\" is already used by _levels[0]"}}},
    {"NoOrdinaryLevels",
     [](const fs::path& c) { Replace(c / "data/LevelData.json", "\"_levels\": [", "\"_levels\": [], \"unused\": ["); },
     {{"data/LevelData.json:4: ", "fields.unused: unknown field"}, {"data/LevelData.json:4: ", "fields._levels: the list is empty"}}},
    {"FewerBossLayoutsThanBossLevels", [](const fs::path& c) { DropLast(c / "data/TargetData.json", "_bossObstacles"); },
     {{"data/TargetData.json:", "fields._bossObstacles: 3 boss obstacle layouts for the 4 boss levels"}}},
    {"FewerBossesThanBossLevels", [](const fs::path& c) { DropLast(c / "data/TargetData.json", "_bosses"); },
     {{"data/TargetData.json:", "fields._bosses: 3 bosses for the 4 boss levels"}}},
    // What was printed twice: a bad value in a catalogue read under two kinds.
    {"BadKnifePicture", [](const fs::path& c) { Replace(c / "data/KnifeData.json", "\"knife_02\"", "\"knife_99\""); },
     {{"data/KnifeData.json:6: ", "fields._knives[1]._image: missing sprite 'knife_99'"}}},
};

class ContentCheckTest : public ::testing::TestWithParam<Damage> {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("content-check-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        // The name of a parameterised test contains a slash, as in
        // ReportsEachDamageOnceNamingTheFile/NoKnives, so the path has more than one new level to
        // create.
        fs::create_directories(folder);
        fs::copy(CORVANE_CONTENT_DIR, folder / "content", fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

// Compares every pair of error lines once; for three lines these are 0-1, 0-2 and 1-2. Lines that
// differ only in their text or line number count as different problems.
void ExpectEachOnceAndCounted(const CheckRun& run) {
    EXPECT_EQ(CountIn(run.summary), run.errors.size()) << run.all;
    for (std::size_t i = 0; i < run.errors.size(); ++i)
        for (std::size_t j = i + 1; j < run.errors.size(); ++j)
            EXPECT_NE(run.errors[i], run.errors[j]) << "printed twice";
}

}  // namespace

// The baseline for the damage tests: an error already in the shipped content would appear in their
// copies too and upset their totals.
TEST(ShippedContentCheck, PassesClean) {
    const CheckRun run = Check(CORVANE_CONTENT_DIR);
    EXPECT_EQ(run.status, 0) << run.all;
    EXPECT_TRUE(run.errors.empty()) << run.all;
    EXPECT_EQ(CountIn(run.summary), 0u) << run.all;
}

TEST_P(ContentCheckTest, ReportsEachDamageOnceNamingTheFile) {
    const Damage& d = GetParam();
    d.apply(folder / "content");
    const CheckRun run = Check(folder / "content");
    EXPECT_EQ(run.status, 1) << run.all;
    ExpectEachOnceAndCounted(run);
    for (const auto& [start, text] : d.expected) {
        int lines = 0;
        // Each comparison adds 0 or 1, so `lines` counts the errors that have both the expected
        // start and the expected text.
        for (const std::string& e : run.errors) lines += e.rfind(start, 0) == 0 && e.find(text) != std::string::npos;
        EXPECT_EQ(lines, 1) << "'" << start << "..." << text << "' in\n" << run.all;
    }
    // Nothing but what the damage explains.
    EXPECT_EQ(run.errors.size(), d.expected.size()) << run.all;
}

INSTANTIATE_TEST_SUITE_P(Damages, ContentCheckTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });
