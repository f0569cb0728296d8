// The game on a tiny file system filled to the last byte: a start keeps the player's progress,
// play goes on with every change kept in memory, and once the space is freed the whole session
// reaches the file. The file system is a tmpfs mounted in a mount namespace of the test's own;
// where the machine allows none, the test says so and is skipped.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/GameProcess.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

// "key=value" words of a journal line.
std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> out;
    std::istringstream words(line);
    for (std::string word; words >> word;)
        if (auto eq = word.find('='); eq != std::string::npos)
            out[word.substr(0, eq)] = word.substr(eq + 1);
    return out;
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// A private mount namespace (becoming root of a user namespace first where not root) with a
// tmpfs of `bytes` at `where`. Empty on success, else why not.
std::string MountTinyDisk(const std::string& where, std::size_t bytes) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("no mount namespace: ") + std::strerror(errno);
        if (!WriteText("/proc/self/setgroups", "deny") ||
            !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "cannot map the user namespace";
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make mounts private: ") + std::strerror(errno);
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return {};
}

// Writes `path` until the file system takes not one byte more.
bool FillToTheLastByte(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    std::vector<char> chunk(1 << 16, 'f');
    for (std::size_t size = chunk.size(); size > 0; size /= 2) {
        while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
        }
    }
    ::close(fd);
    return true;
}

// The stored values the journal reports, read from the file.
std::map<std::string, std::string> StoredProgress(const std::string& file) {
    std::map<std::string, std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const char* sql =
            "SELECT key, value FROM settings WHERE key IN ('coin_count', 'active_level', 'high_score', "
            "'trunk_level', 'boss_level')";
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                out[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))] =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    // Absent keys read as the game's defaults.
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"coin_count", "100"}, {"active_level", "1"}, {"high_score", "0"}, {"trunk_level", "0"}, {"boss_level", "0"}})
        out.emplace(key, value);
    return out;
}

// The journal's names for the same values.
std::map<std::string, std::string> JournalProgress(const std::string& line) {
    auto fields = Fields(line);
    return {{"coin_count", fields["coins"]},
            {"active_level", fields["stage"]},
            {"high_score", fields["best"]},
            {"trunk_level", fields["trunk"]},
            {"boss_level", fields["boss"]}};
}

std::string Describe(const std::map<std::string, std::string>& values) {
    std::string text;
    for (const auto& [key, value] : values)
        text += key + "=" + value + " ";
    return text;
}

// The whole run, in a child that owns the mount namespace; empty when all held, "SKIP: ..." when
// no tiny disk could be made.
std::string RunOnTinyDisk(const std::string& disk) {
    if (std::string why = MountTinyDisk(disk, 512 * 1024); !why.empty())
        return "SKIP: " + why;
    const std::string file = disk + "/settings.db";
    const std::vector<std::string> common = {"--headless", "--data-dir", disk, "--seed", "7"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), common.begin(), common.end());
        return args;
    };

    // Progress from an earlier session, made while there was room.
    {
        GameProcess game;
        if (!game.Start(with({"--autoplay", "3"})))
            return "the game did not start";
        if (game.Wait(120) != 0)
            return "the first session failed: " + game.ErrorOutput();
    }
    const auto before = StoredProgress(file);
    if (before.empty() || before.at("active_level") == "1")
        return "the first session stored no progress: " + Describe(before);

    if (!FillToTheLastByte(disk + "/filler"))
        return "cannot fill the disk";
    GameProcess game;
    if (!game.Start(with({"--autoplay", "40", "--soak", "--journal"})))
        return "the game did not start";
    std::string problems;
    std::string last;
    int seen = 0;
    bool freed = false;
    while (auto line = game.NextLine(120)) {
        if (line->rfind("journal: ", 0) != 0)
            continue;
        if (seen++ == 0 && JournalProgress(*line) != before) {
            problems += "the start on a full disk lost the progress (" + Describe(before) + "became " +
                        Describe(JournalProgress(*line)) + "); ";
        }
        last = *line;
        // Several changes with no room at all, then the space returns in the middle of play.
        if (seen == 12 && !freed) {
            fs::remove(disk + "/filler");
            freed = true;
        }
    }
    const int status = game.Wait(30);
    for (const std::string& line : game.RemainingLines())
        if (line.rfind("journal: ", 0) == 0)
            last = line;
    if (status < 0)
        problems += "the game did not end; ";
    if (!freed)
        problems += "too few changes to free the disk in the middle of play; ";
    const std::string& errors = game.ErrorOutput();
    // Said at the start or at the first save, by whichever meets the full disk first.
    if (errors.find("cannot write " + file) == std::string::npos &&
        errors.find("could not save") == std::string::npos)
        problems += "no word about the full disk; ";
    if (errors.find("damaged") != std::string::npos)
        problems += "the file was taken for a damaged one; ";
    for (const auto& entry : fs::directory_iterator(disk))
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
            problems += "a file was moved aside: " + entry.path().string() + "; ";
    const auto stored = StoredProgress(file);
    if (stored != JournalProgress(last))
        problems += "stored " + Describe(stored) + "where the session reached " + Describe(JournalProgress(last)) + "; ";
    return problems;
}

TEST(TinyDiskTest, FullDiskLosesNothingOnceTheSpaceIsFreed) {
    const fs::path disk = fs::path(testing::TempDir()) / ("tiny-disk-" + std::to_string(::getpid()));
    fs::create_directories(disk);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        const std::string report = RunOnTinyDisk(disk.string());
        const ssize_t ignored = ::write(fds[1], report.data(), report.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::error_code ec;
    fs::remove_all(disk, ec);
    if (report.rfind("SKIP: ", 0) == 0)
        GTEST_SKIP() << "no tiny file system can be made here (" << report.substr(6) << ")";
    ASSERT_TRUE(WIFEXITED(status)) << "the test's child ended abnormally";
    EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace apptest
