// A sound settings file that SQLite may not write next to (the folder is read-only, so no log
// file can be made) is no damage: it is loaded as it is, left in place, and changes stay in
// memory for the session.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/Log.h"
#include "engine/store/SettingsStore.h"
#include "tests/engine/ChildProcess.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// Binary mode and a copy of the whole buffer keep the bytes as they are, so comparing two results
// compares the file byte for byte. A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(BadInputSettingsFolder, SoundFileInAReadOnlyFolderIsLoadedAndLeftAlone) {
    const fs::path dir = fs::path(testing::TempDir()) / ("badinput-folder-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / SettingsStore::kFileName).string();
    {
        // The scope ends this store's life before the folder is locked and the file's bytes are
        // taken for comparison.
        SettingsStore store;
        ASSERT_TRUE(store.Open(path));
        store.SetInt("coin_count", 777);
        store.SetString("last_reward_timestamp", "20250310");
    }
    // The file itself stays writable and only the folder loses its write bits, so no entry can be
    // made, renamed or removed in it.
    fs::permissions(path, fs::perms::all);
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string before = ReadFile(path);

    // A gtest failure recorded in a forked child would not reach the parent, so the checks are
    // gathered as text and sent back.
    const std::string report = RunInChild([&] {
        LogCapture log;
        SettingsStore store;
        std::string problems;
        if (store.Open(path))
            problems += "Open said the file is saved to; ";
        if (!store.IsOpen() || !store.IsMemoryOnly())
            problems += "not open in memory; ";
        if (store.GetInt("coin_count") != 777 || store.GetString("last_reward_timestamp") != "20250310")
            problems += "the stored values were not loaded; ";
        if (!log.Contains(LogLevel::Error, path + " is read-only"))
            problems += "no error naming the file as read-only; ";
        if (log.Contains(LogLevel::Error, "damaged"))
            problems += "called damaged; ";
        store.SetInt("coin_count", 778);
        if (store.GetInt("coin_count") != 778)
            problems += "a change is not kept in memory; ";
        return problems;
    }, /*unprivileged=*/true);
    EXPECT_EQ(report, "");

    // Write permission must be back before remove_all can delete the file inside.
    fs::permissions(dir, fs::perms::all);
    EXPECT_EQ(ReadFile(path), before) << "the file was changed";
    // The settings file is the one entry; a log or a moved copy would make it two.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 1) << "nothing is moved aside or made beside the file";
    fs::remove_all(dir);
}
