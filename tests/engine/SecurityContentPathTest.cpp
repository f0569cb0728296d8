// Names in content files reach only files inside the content folder: no way up, no absolute
// path, no drive or backslash, no NUL to cut a name short, whatever kind of asset names them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/content/Assets.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Sprite.h"
#include "engine/ui/UIFont.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

const std::string kUnsafe[] = {
    "",
    "..",
    "../secret.txt",
    "a/../../secret.txt",
    "sprites/../../secret.txt",
    "a/..",
    "/etc/passwd",
    "//server/share",
    "\\secret.txt",
    "a\\..\\..\\secret.txt",
    "C:/Windows/win.ini",
    "c:secret.txt",
    "./secret.txt",
    "a/./b",
    "a//b",
    "a/",
    std::string("templates/Box.json\0../../secret.txt", 35),
    std::string("\0", 1),
};
const std::string kSafe[] = {"sprites/knife_01.svg", "a..b/c.json", "...", "data/Knife Data.json",
                             "данные/ナイフ.json"};

class SecurityContentPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        base = fs::path(testing::TempDir()) / ("security-content-" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base / "content" / "scenes");
        std::ofstream(base / "secret.txt") << "outside the content folder";
        Content::SetRoot((base / "content").string());
    }
    void TearDown() override { fs::remove_all(base); }

    fs::path base;
    LogCapture log;
};

}  // namespace

TEST_F(SecurityContentPathTest, PathsLeavingTheFolderAreRefusedAndLogged) {
    for (const std::string& path : kUnsafe) {
        SCOPED_TRACE(testing::PrintToString(path));
        EXPECT_FALSE(Content::IsSafePath(path));
        log.Clear();
        std::string out = "untouched";
        EXPECT_FALSE(Content::Read(path, out));
        EXPECT_EQ(out, "untouched");
        EXPECT_EQ(log.CountOf(LogLevel::Error), 1);
        EXPECT_FALSE(Content::Exists(path));
    }
    for (const std::string& path : kSafe) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(Content::IsSafePath(path));
    }
    // The absolute path of a real file outside is refused too, not just made-up ones.
    std::string out;
    EXPECT_FALSE(Content::Read((base / "secret.txt").string(), out));
    EXPECT_TRUE(out.empty());
}

// Every kind of named asset goes through the same check before any file is looked for.
TEST_F(SecurityContentPathTest, AssetNamesOfEveryKindCannotLeaveTheFolder) {
    Engine engine;
    Assets& assets = engine.GetAssets();
    for (const char* name : {"../secret", "../../secret", "/tmp/secret", "..\\secret"}) {
        SCOPED_TRACE(name);
        log.Clear();
        EXPECT_FALSE(assets.Load<Template>(name));
        EXPECT_FALSE(assets.Load<Sprite>(name));
        EXPECT_FALSE(assets.Load<AudioClip>(name));
        EXPECT_FALSE(assets.Load<Font>(name));
        for (const char* kind : {"template", "sprite", "sound", "font"})
            EXPECT_TRUE(log.Contains(LogLevel::Error, std::string("bad ") + kind + " name '" + name + "'"))
                << kind;
    }
}

// A refused name is quoted with its control bytes escaped: it cannot start a line of its own.
TEST_F(SecurityContentPathTest, RefusedNamesCannotForgeLogLines) {
    std::string out;
    EXPECT_FALSE(Content::Read("../x\nerror: forged", out));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "refused path outside the content folder: '../x\\x0aerror: forged'"));
    Engine engine;
    EXPECT_FALSE(engine.GetAssets().Load<Template>("../y\r\nforged"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "bad template name '../y\\x0d\\x0aforged'"));
    for (const LogLine& line : log.Lines()) {
        if (line.text.find("forged") != std::string::npos) {
            EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
        }
    }
}

// The build list names scene files: one naming a file outside loads nothing.
TEST_F(SecurityContentPathTest, SceneListCannotNameAFileOutside) {
    std::ofstream(base / "outside.json") << R"({"name": "Outside", "objects": [{"name": "Intruder"}]})";
    std::ofstream(base / "content/scenes/build.json")
        << R"({"scenes": ["../outside.json", ")" << (base / "outside.json").string() << R"("]})";
    Engine engine;
    EXPECT_EQ(engine.LoadScene(0), nullptr);
    EXPECT_EQ(engine.LoadScene(1), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "refused path outside the content folder: '../outside.json'"));
}
