// A short soak of the built game: 20 stages played like a person (failures, revives, a restart,
// the way home, a knife purchase, the daily reward), in a child process on a settings folder of
// its own. The long soak is scripts/soak.sh.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/app/GameProcess.h"

namespace apptest {
namespace {

// Runs the game once as a child process and judges it only by its exit code and the text it
// printed. The fixture gives each test an empty data folder, which the command line hands to the
// game. After the process ends, its lines are matched against three report patterns, whose
// captured numbers are checked against minimums, and the error output is searched last.
class SoakTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        folder = std::filesystem::path(testing::TempDir()) / ("soak-" + std::to_string(::getpid()));
        // An id can come round again, so a folder left by a killed run is emptied first; old
        // progress would change the counts.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};

int Count(const std::smatch& m, int i) {
    // Throws on a group that captured nothing, so call it only after a successful match.
    return std::stoi(m[i].str());
}

TEST_F(SoakTest, TwentyStagesWithFailuresRevivesPurchasesAndRewardsEndCleanly) {
    ASSERT_TRUE(std::filesystem::exists(GameProcess::Executable())) << GameProcess::Executable();
    GameProcess game;
    ASSERT_TRUE(game.Start({"--headless", "--autoplay", "20", "--soak", "--fail-every", "4", "--seed", "3",
                            "--data-dir", folder.string()}));
    const int code = game.Wait(240);
    const std::vector<std::string> lines = game.RemainingLines();
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    EXPECT_EQ(code, 0) << out << game.ErrorOutput();

    std::smatch m;
    static const std::regex result(
        R"(^autoplay: cleared (\d+) stages, stage (\d+), score (\d+), coins (-?\d+), frames (\d+), )"
        R"(frame ms median [0-9.]+ max [0-9.]+, wall median [0-9.]+ max [0-9.]+$)");
    // Groups are numbered across the joined literals, and escaped parentheses don't count: fails
    // is 1, revives are 2 and 3, daily rewards 13. A new group shifts every index after it.
    static const std::regex summary(
        R"(^autoplay: soak: (\d+) fails \(revived (\d+) by video and (\d+) by coins, (\d+) restarts, )"
        R"((\d+) home\), (\d+) pauses \((\d+) quit\), (\d+) bonuses \((\d+) doubled\), (\d+) home visits, )"
        R"((\d+) knives bought, (\d+) chosen, (\d+) daily rewards, (\d+) free gifts, )"
        R"((\d+) videos closed early$)");
    static const std::regex memory(R"(^autoplay: memory MB after warm-up ([0-9.]+), at end ([0-9.]+)$)");
    // A reworded report line would match no pattern and skip its checks silently; these flags turn
    // that into a failure.
    bool haveResult = false, haveSummary = false, haveMemory = false;
    for (const std::string& line : lines) {
        if (std::regex_match(line, m, result)) {
            haveResult = true;
            EXPECT_EQ(Count(m, 1), 20) << line;
        } else if (std::regex_match(line, m, summary)) {
            haveSummary = true;
            EXPECT_GE(Count(m, 1), 2) << "failures: " << line;
            // Either kind is enough: 0 by video and 1 by coins passes.
            EXPECT_GE(Count(m, 2) + Count(m, 3), 1) << "revives: " << line;
            EXPECT_GE(Count(m, 4) + Count(m, 5), 1) << "restarts or ways home: " << line;
            EXPECT_GE(Count(m, 8), 3) << "level bonuses: " << line;
            EXPECT_GE(Count(m, 9), 1) << "doubled bonuses: " << line;
            EXPECT_GE(Count(m, 11), 1) << "purchases: " << line;
            EXPECT_GE(Count(m, 13), 1) << "daily rewards: " << line;
        } else if (std::regex_match(line, m, memory)) {
            haveMemory = true;
            EXPECT_GT(std::stod(m[1].str()), 0) << line;
        }
    }
    EXPECT_TRUE(haveResult) << out;
    EXPECT_TRUE(haveSummary) << out;
    EXPECT_TRUE(haveMemory) << out;

    // Warnings are part of the game's behaviour; errors and sanitizer reports are findings.
    const std::string& err = game.ErrorOutput();
    // This also catches the "runtime error:" lines of UndefinedBehaviorSanitizer.
    EXPECT_EQ(err.find("error:"), std::string::npos) << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
}

}  // namespace
}  // namespace apptest
