// The game's one command line, run as a player or a script would: --help lists every option,
// --version, --log-level filters the console while corvane.log takes every line, --journal
// works without --soak, and --autoplay creates a missing --data-dir.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/GameProcess.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

// One finished run: its exit code and both output streams. The code stays -1 when the game could
// not be started, a value no test here accepts.
struct GameRun {
    int code = -1;
    std::string out, err;
};

// Waits for the game to end, with a limit of 120, and then gathers what it printed. Each line gets
// its newline back, and a run that printed nothing leaves `out` empty, which the check at level
// "error" relies on.
GameRun Corvane(const std::vector<std::string>& args) {
    GameProcess game;
    GameRun run;
    if (!game.Start(args))
        return run;
    run.code = game.Wait(120);
    for (const std::string& line : game.RemainingLines())
        run.out += line + "\n";
    run.err = game.ErrorOutput();
    return run;
}

// A missing file reads as empty text, so a log that was not written shows up in the callers as a
// line not found.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs side by side out of each other's folder; the
        // removal below clears what an earlier process with the same id left behind.
        folder = fs::path(testing::TempDir()) /
                 ("cli-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(CommandLineTest, HelpListsEveryOptionAndVersionPrintsTheVersion) {
    const GameRun help = Corvane({"--help"});
    EXPECT_EQ(help.code, 0) << help.err;
    for (const char* option :
         {"--headless", "--frames", "--screenshot", "--size", "--vsync", "--fullscreen", "--data-dir", "--content",
          "--show", "--log-level", "--autoplay", "--seed", "--soak", "--fail-every", "--journal", "--die-at-write",
          "--no-ads", "--no-banner", "--no-app-open", "--no-interstitials", "--no-rewarded", "--ads-startup",
          "--ad-close-delay", "--rewarded-length", "--sign-in", "--sign-in-delay", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option << " missing from\n" << help.out;

    const GameRun version = Corvane({"--version"});
    EXPECT_EQ(version.code, 0);
    // Just the leading word is pinned, so a new version number does not break the test.
    EXPECT_TRUE(version.out.starts_with("corvane ")) << version.out;
}

TEST_F(CommandLineTest, BadCommandLinesExitWithTwoAndSayWhy) {
    const std::vector<std::vector<std::string>> bad = {
        {"--log-level", "loud"},      {"--frames", "many"},      {"--size", "0x10"},
        {"--journal"},                {"--seed", "4"},           {"--autoplay", "0"},
        {"--autoplay", "2", "--show", "home"}, {"--autoplay", "2", "--soak", "--screenshot", "x.png"},
        {"--no-such-option"},         {"--sign-in", "maybe"},
    };
    for (const auto& args : bad) {
        // Some rows hold a single word, so the second is read only when there is one.
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const GameRun run = Corvane(args);
        EXPECT_EQ(run.code, 2) << run.out << run.err;
        EXPECT_NE(run.err.find("error: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    }
}

TEST_F(CommandLineTest, LogLevelFiltersTheConsoleAndTheLogFileTakesEveryLine) {
    // Looked for both on the console and in the log: finding it in the log proves that the quiet
    // run did produce the line and that the console filtered it out.
    const std::string infoLine = "[ScreenController] Showing screen main";
    const fs::path data = folder / "data";
    const GameRun quiet = Corvane({"--headless", "--frames", "300", "--data-dir", data.string()});
    ASSERT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_EQ(quiet.out.find(infoLine), std::string::npos) << "the default console shows no information";
    EXPECT_NE(ReadAll(data / "corvane.log").find(infoLine), std::string::npos);

    // The same data folder is used again on purpose: this second start is what turns the first
    // run's log into corvane.log.1.
    const GameRun told = Corvane({"--headless", "--frames", "300", "--data-dir", data.string(), "--log-level", "info"});
    ASSERT_EQ(told.code, 0) << told.err;
    EXPECT_NE(told.out.find(infoLine), std::string::npos) << told.out;
    // The run before is kept beside the new file.
    EXPECT_NE(ReadAll(data / "corvane.log.1").find(infoLine), std::string::npos);

    // A content folder that does not exist: its errors reach the console at every level.
    const fs::path missing = folder / "no-content";
    const GameRun errors = Corvane({"--headless", "--frames", "2", "--data-dir", data.string(), "--content",
                                missing.string(), "--log-level", "error"});
    EXPECT_NE(errors.err.find("error: "), std::string::npos) << errors.err;
    EXPECT_EQ(errors.err.find("warning: "), std::string::npos) << errors.err;
    EXPECT_EQ(errors.out, "") << "no information lines at \"error\"";
}

TEST_F(CommandLineTest, AutoplayJournalsWithoutSoakAndCreatesAMissingDataFolder) {
    // Two levels are missing here, since the fixture creates just `folder`; the game has to make
    // both "new" and "data".
    const fs::path data = folder / "new" / "data";
    const GameRun run = Corvane({"--headless", "--autoplay", "2", "--journal", "--data-dir", data.string()});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    // CrashDurabilityTest parses lines with these same "catalogue: " and "journal: " prefixes, so
    // a change of format has to be made in both tests.
    EXPECT_NE(run.out.find("catalogue: knives="), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("journal: start coins="), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("journal: stage "), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(data / "settings.db"));
}

}  // namespace
}  // namespace apptest
