// The game executable started on a broken environment: a damaged, read-only or unreachable
// settings file, no sound device, no fonts. Each start reports the fault with the file or the
// device it concerns, reaches the home screen, draws its last frame and leaves the player's
// file as it was (or, when damaged, kept aside).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/store/SettingsStore.h"
#include "tests/app/GameProcess.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact for the before-and-after comparison. A file that cannot be
// opened reads as an empty string.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
// Replaces any earlier content. The stream is a temporary that closes at the end of the statement,
// so the bytes are written out before the game is started.
void WriteFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

struct GameExit {
    int code = -1;  // the exit status, 128 + the signal, or -1 when it timed out
    std::string output;
};

// Runs the game's executable with `args`; its standard output, then its error output.
GameExit RunCorvane(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                    bool unprivileged) {
    apptest::GameProcess game;
    GameExit result;
    // The lines checked below are information lines, which the console shows only when asked.
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--log-level", "info"});
    // A failed start returns code -1 with empty output, which sets it apart from a time-out, where
    // the output ends with "(timed out)".
    if (!game.Start(all, {environment, unprivileged}))
        return result;
    result.code = game.Wait(120);
    for (const std::string& line : game.RemainingLines())
        result.output += line + "\n";
    result.output += game.ErrorOutput();
    if (result.code == -1)
        result.output += "\n(timed out)";
    return result;
}

// The places of one run. `data` is where the settings live.
struct Places {
    // `content` stays empty unless a case sets it; only then is the game given a --content option.
    fs::path base, data, content, out;
    std::string File() const { return (data / engine::SettingsStore::kFileName).string(); }
    // The error code keeps a data folder that does not exist from throwing; the list is then
    // empty.
    std::vector<fs::path> Aside() const {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(data, ec))
            if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
                files.push_back(entry.path());
        return files;
    }
};

// A settings file with some progress in it.
void WriteProgress(const std::string& file) {
    // The coin count must agree with the 777 that FileKeptAsItWas looks for. A failed ASSERT
    // leaves only this function, so the calling case carries on.
    engine::SettingsStore store;
    ASSERT_TRUE(store.Open(file));
    store.SetInt("coin_count", 777);
    store.SetInt("active_level", 4);
    store.SetInt("first_time", 1);
}

// One row of the table. `prepare` runs before the game and may redirect `data` or `content`;
// `check` runs after it. Either may be empty. Cases that rest on permission bits set
// `unprivileged`, since root is not held back by them.
struct GameCase {
    const char* name;
    std::function<void(Places&)> prepare;
    bool unprivileged;
    std::vector<std::string> environment;
    std::vector<std::string> expected;  // texts of the output; "{file}" and "{data}" are filled in
    std::function<void(const Places&, const std::string& before)> check;
};
// GoogleTest finds this by its name and prints the case's name in messages instead of the raw
// bytes of the struct.
void PrintTo(const GameCase& c, std::ostream* os) {
    *os << c.name;
}

// The file is untouched, holds the progress, and nothing was kept aside.
void FileKeptAsItWas(const Places& places, const std::string& before) {
    // The bytes are compared before the store below opens the same file, so nothing the store does
    // can influence the result.
    EXPECT_EQ(ReadFile(places.File()), before) << "the settings file was changed";
    EXPECT_TRUE(places.Aside().empty());
    engine::SettingsStore store;
    store.Open(places.File());
    EXPECT_EQ(store.GetInt("coin_count"), 777);
}

const GameCase kGameCases[] = {
    {"DamagedFile",
     [](Places& p) { WriteFile(p.File(), std::string(3000, 'x') + "not a settings file"); },
     false,
     {},
     {"error: settings: {file} is damaged", "kept it as {file}.corrupt-", "started a fresh settings file"},
     [](const Places& p, const std::string& before) {
         // `before` was read after the damage was done, so the file kept aside has to match the
         // damaged bytes.
         const auto aside = p.Aside();
         ASSERT_EQ(aside.size(), 1u);
         EXPECT_EQ(ReadFile(aside[0]), before) << "the damaged file is kept as it was found";
         engine::SettingsStore store;
         ASSERT_TRUE(store.Open(p.File()));
         EXPECT_TRUE(store.HasKey("knife_1")) << "the fresh file takes the game's writes";
     }},
    {"SoundFileInAReadOnlyFolder",
     [](Places& p) {
         // The order matters: the file has to be written while its folder still accepts new files.
         // The file itself is then opened to everyone, so the folder's missing write permission is
         // the only obstacle.
         WriteProgress(p.File());
         fs::permissions(p.File(), fs::perms::all);
         fs::permissions(p.data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
     },
     true,
     {},
     {"error: settings: {file} is read-only", "its settings are loaded"},
     FileKeptAsItWas},
    {"ReadOnlyFile",
     [](Places& p) {
         // The reverse of the case above: the folder is writable and the file is not. Both are
         // expected to give the same message.
         WriteProgress(p.File());
         fs::permissions(p.data, fs::perms::all);
         fs::permissions(p.File(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     true,
     {},
     {"error: settings: {file} is read-only", "its settings are loaded"},
     FileKeptAsItWas},
    {"EmptyReadOnlyFolder",
     [](Places& p) {
         fs::permissions(p.data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
     },
     true,
     {},
     {"error: settings: cannot open {file}", "kept in memory only"},
     [](const Places& p, const std::string&) { EXPECT_TRUE(fs::is_empty(p.data)); }},
    {"DataFolderIsAFile",
     [](Places& p) {
         // A regular file stands where a parent folder is needed, so creating "sub" fails even for
         // root, and the case needs no reduced rights. File() and the "{data}" text follow the
         // changed path.
         WriteFile(p.base / "blocker", "a file where the folder should be");
         p.data = p.base / "blocker" / "sub";
     },
     false,
     {},
     {"error: settings: cannot create the data folder {data}", "kept in memory only"},
     {}},
    {"NoSoundDevice",
     {},
     false,
     {"SDL_AUDIODRIVER=no-such-driver"},
     {"error: audio: no sound device", "without sound"},
     {}},
    {"NoFonts",
     [](Places& p) {
         // Mirrors the content folder through links to everything but the fonts. An empty "fonts"
         // folder takes their place, so the fonts are the only thing the game lacks.
         p.content = p.base / "content";
         fs::create_directories(p.content / "fonts");
         for (const auto& entry : fs::directory_iterator(CORVANE_CONTENT_DIR))
             if (entry.path().filename() != "fonts")
                 fs::create_directory_symlink(entry.path(), p.content / entry.path().filename());
     },
     false,
     {},
     {"error: fonts/plain.ttf:0: missing font 'plain' (looked for fonts/plain.ttf and fonts/plain.otf)",
      "error: fonts/title.ttf:0: missing font 'title'",
      "templates/HomeScreen.json:", "error: Text 'Stage': font 'plain' is missing; the label draws nothing"},
     {}},
};

class BadEnvironmentTest : public ::testing::TestWithParam<GameCase> {
protected:
    void SetUp() override {
        // The process id and the case name keep runs that happen at the same time apart. Leftovers
        // under the same name are removed before the folders are made.
        places.base = fs::path(testing::TempDir()) /
                      ("badinput-game-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(places.base);
        places.data = places.base / "data";
        places.out = places.base / "out";
        for (const auto& dir : {places.base, places.data, places.out}) {
            fs::create_directories(dir);
            // Set explicitly because the umask may have removed bits, and a game running with
            // fewer rights must still get into these folders.
            fs::permissions(dir, fs::perms::all);
        }
    }
    void TearDown() override {
        // A read-only folder does not let its entries be deleted, so write permission comes back
        // before the removal. The error codes keep clean-up from throwing, and a data path that
        // was never created is skipped.
        std::error_code ec;
        if (fs::exists(places.data, ec))
            fs::permissions(places.data, fs::perms::all, ec);
        fs::remove_all(places.base, ec);
    }
    static std::string Fill(std::string text, const Places& p) {
        for (const auto& [token, value] : {std::pair<std::string, std::string>{"{file}", p.File()},
                                           std::pair<std::string, std::string>{"{data}", p.data.string()}}) {
            // Each search starts from the beginning again, so a value must not contain its own
            // token or the loop would not end.
            for (auto at = text.find(token); at != std::string::npos; at = text.find(token))
                text.replace(at, token.size(), value);
        }
        return text;
    }

    Places places;
};

}  // namespace

TEST_P(BadEnvironmentTest, StartsReportsTheFaultAndLeavesTheFileAsItWas) {
    const GameCase& c = GetParam();
    if (c.prepare)
        c.prepare(places);
    // Taken after `prepare` and before the run, so it holds exactly what the game will find; it is
    // empty when there is no settings file.
    const std::string before = fs::exists(places.File()) ? ReadFile(places.File()) : "";
    const fs::path picture = places.out / "last.png";
    std::vector<std::string> args{"--headless",         "--frames",     "300",           "--data-dir",
                                  places.data.string(), "--screenshot", picture.string()};
    if (!places.content.empty()) {
        args.push_back("--content");
        args.push_back(places.content.string());
    }
    const GameExit run = RunCorvane(args, c.environment, c.unprivileged);

    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("[ScreenController] Showing screen main"), std::string::npos)
        << "the home screen did not come up:\n"
        << run.output;
    // file_size throws for a missing file, so that case is turned into 0 and fails as an ordinary
    // expectation.
    EXPECT_GT(fs::exists(picture) ? fs::file_size(picture) : 0, 0u) << "the last frame was not drawn";
    for (const std::string& text : c.expected) {
        const std::string wanted = Fill(text, places);
        EXPECT_NE(run.output.find(wanted), std::string::npos) << "missing: " << wanted << "\n" << run.output;
    }
    // UndefinedBehaviorSanitizer prints this phrase and by default lets the program go on, so the
    // exit code alone would not reveal it.
    EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;
    if (c.check) {
        // The store must be able to work in the folder during the check. Bits are only added, and
        // only to the folder; the file keeps its own. The case whose data path cannot exist has no
        // check and so never gets here.
        fs::permissions(places.data, fs::perms::all, std::filesystem::perm_options::add);
        c.check(places, before);
    }
}

// The name becomes the end of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadEnvironmentTest, ::testing::ValuesIn(kGameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A real window (SDL's dummy video) of a degenerate size: the frame loop (in real time, so the
// launch screen), the letterbox and the window-to-screen mapping cope, and the last frame is
// drawn.
TEST(BadWindowSize, WindowedGameRunsAtSliverSizes) {
    const fs::path base = fs::path(testing::TempDir()) / ("badinput-window-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    for (const char* size : {"1x1", "1x4000", "4000x1"}) {
        SCOPED_TRACE(size);
        // Each size has its own picture, such as "1x4000.png", so an earlier run's image cannot
        // satisfy a later check. The data folder is shared by the three runs.
        const fs::path picture = base / (std::string(size) + ".png");
        const GameExit run = RunCorvane({"--frames", "60", "--size", size, "--data-dir",
                                         (base / "data").string(), "--screenshot", picture.string()},
                                        {}, false);
        EXPECT_EQ(run.code, 0) << run.output;
        EXPECT_NE(run.output.find("screenshot written"), std::string::npos) << run.output;
        EXPECT_TRUE(fs::exists(picture));
        // Stricter than the cases above: here the environment is sound, so no error line at all is
        // accepted.
        EXPECT_EQ(run.output.find("error:"), std::string::npos) << run.output;
    }
    fs::remove_all(base);
}
