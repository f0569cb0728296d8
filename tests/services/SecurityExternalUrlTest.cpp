// The store address leaves the game only as an http or https address, and never through a
// shell: characters a shell would act on are refused, or reach the desktop's opener as one
// literal argument.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "services/DesktopHostBridge.h"
#include "services/ExternalUrl.h"
#include "services/Services.h"

using namespace services;
using engine::LogCapture;
using engine::LogLevel;

namespace {

namespace fs = std::filesystem;

// Shell syntax no address may carry (spaces, double quotes and the common schemes are in the
// host bridge's own table): refused before anything is run.
const char* const kRefused[] = {
    "https://example.com/a|id",
    "https://example.com/`id`",
    "https://example.com/a>out",
    "https://example.com/a<in",
    "https://example.com/${IFS}id",
    "https://example.com/a\\b",
    "https://example.com/a\nid",
    "https://example.com/a\rid",
    "https://example.com/a\tid",
    "https://example.com/^x",
    "JavaScript://example.com/%0aalert(1)",
    "data:text/html,<script>x</script>",
};

// Characters an address may hold (RFC 3986 sub-delimiters) that a shell would act on. They are
// allowed, and reach the opener unchanged.
const char* const kLiteral[] = {
    "https://example.com/;id",
    "https://example.com/$(id)",
    "https://example.com/'$(touch'pwned')'",
    "https://example.com/a&b=c;d!e*f(g)",
};

class SecurityExternalUrlTest : public ::testing::Test {
protected:
    void SetUp() override { Services::Reset(); }
    void TearDown() override { Services::Reset(); }
    LogCapture log;
};

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(SecurityExternalUrlTest, ShellSyntaxIsRefusedOrHandedOnAsOneLiteralArgument) {
    std::vector<std::string> handed;
    DesktopHostBridge bridge([&](const std::string& url) {
        handed.push_back(url);
        return true;
    });
    for (const char* url : kRefused) {
        SCOPED_TRACE(PrintableForLog(url));
        EXPECT_FALSE(bridge.OpenUrl(url));
    }
    EXPECT_TRUE(handed.empty());
    for (const char* url : kLiteral) {
        SCOPED_TRACE(url);
        handed.clear();
        EXPECT_TRUE(bridge.OpenUrl(url));
        EXPECT_EQ(handed, std::vector<std::string>{url});
    }
}

// The desktop's own opener, with an xdg-open of ours first on the PATH that writes down its
// arguments: a shell on the way would have expanded $(...) or split at ';'.
TEST_F(SecurityExternalUrlTest, DesktopOpenerRunsNoShell) {
    const fs::path dir = fs::path(testing::TempDir()) / ("security-url-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path record = dir / "arguments";
    {
        std::ofstream script(dir / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << (dir / "partial").string() << "\"\nmv \""
               << (dir / "partial").string() << "\" \"" << record.string() << "\"\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (dir.string() + ":" + savedPath).c_str(), 1);

    DesktopHostBridge bridge;  // SDL_OpenURL
    for (const char* url : kLiteral) {
        SCOPED_TRACE(url);
        fs::remove(record);
        ASSERT_TRUE(bridge.OpenUrl(url));
        // xdg-open runs in a process of its own, after the call returned.
        for (int i = 0; i < 500 && !fs::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(ReadFile(record), "1\n" + std::string(url) + "\n");
    }
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
    ::setenv("PATH", savedPath.c_str(), 1);
    fs::remove_all(dir);
}

// With no host bridge installed the refusal is logged on one line, control characters shown
// escaped: an address cannot forge further log lines.
TEST_F(SecurityExternalUrlTest, RefusalWithoutABridgeLogsTheAddressOnOneLine) {
    EXPECT_FALSE(Services::Host().OpenUrl("javascript:x\nerror: forged line\x1b[2J"));
    for (const auto& line : log.Lines())
        EXPECT_EQ(line.text.find_first_of("\n\r\x1b"), std::string::npos) << line.text;
    EXPECT_TRUE(log.Contains(LogLevel::Error, "javascript:x\\x0aerror: forged line\\x1b[2J"));
}
