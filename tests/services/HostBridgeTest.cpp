/*
 * Checks what leaves the game through the host bridge: web addresses, vibration and the request to
 * quit. The fixture installs a desktop bridge with two recording outputs, a URL handler that
 * appends to `handed` and a rumble output that appends to `rumbles`. A test calls the bridge
 * directly or through `Services::Host()`, then compares those lists and the captured log with what
 * it expects. Vibration patterns advance with engine frames, so their tests step the engine in 10
 * ms frames. The fake bridge is tested apart, without an engine.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "services/DesktopHostBridge.h"
#include "services/ExternalUrl.h"
#include "services/FakeHostBridge.h"
#include "services/Services.h"

using namespace services;
using engine::LogCapture;
using engine::LogLevel;

namespace {

struct UrlCase {
    const char* url;
    const char* opened;  // the address handed on, or null when refused
};

// An accepted address needs an http or https scheme, two slashes and a well-formed host. A port
// may be left out, but once the colon is there it has to be a number in range: 8443 passes, while
// 0, 99999 and an empty port do not. A percent sign needs two hex digits, so `%20` passes and
// `%zz` and `%4` fail. Spaces, line breaks, quotes, angle brackets, a user name before the host
// and letters outside ASCII in the host are refused too.
const UrlCase kUrlCases[] = {
    {"https://play.example.com/store/apps/details?id=com.example.game",
     "https://play.example.com/store/apps/details?id=com.example.game"},
    {"http://example.com", "http://example.com"},
    {"HTTPS://Example.COM/Path?Q=A", "https://example.com/Path?Q=A"},  // scheme and host fold, the rest stays
    {"https://example.com:8443/a%20b#top", "https://example.com:8443/a%20b#top"},
    {"http://127.0.0.1/", "http://127.0.0.1/"},
    {"http://[::1]:8080/x", "http://[::1]:8080/x"},
    {"javascript:alert(1)", nullptr},
    {"file:///etc/passwd", nullptr},
    {"ftp://example.com/file", nullptr},
    {"intent://scan/#Intent;scheme=zxing;end", nullptr},
    {"mailto:someone@example.com", nullptr},
    {"http:/x", nullptr},
    {"https://", nullptr},
    {"https:///path", nullptr},
    {"http://example.com/a b", nullptr},
    {" https://example.com", nullptr},
    {"https://example.com\n--new-window", nullptr},
    {"https://store.example.com@evil.example/", nullptr},
    {"https://exa mple.com/", nullptr},
    {"https://-example.com/", nullptr},
    {"https://example..com/", nullptr},
    {"https://example.com:0/", nullptr},
    {"https://example.com:99999/", nullptr},
    {"https://example.com:/", nullptr},
    {"https://example.com/%zz", nullptr},
    {"https://example.com/%4", nullptr},
    {"https://example.com/\"onclick", nullptr},
    {"https://example.com/<script>", nullptr},
    {"https://exämple.com/", nullptr},
    {"https://[::1/", nullptr},
    {"", nullptr},
    {"example.com", nullptr},
};

// Writes down what would rumble.
class RecordingRumble : public RumbleOutput {
public:
    explicit RecordingRumble(std::vector<std::string>& calls) : calls(calls) {}
    bool Available() override { return true; }
    void Start(std::uint32_t ms) override { calls.push_back("rumble " + std::to_string(ms)); }
    void Stop() override { calls.push_back("stop"); }

private:
    // A reference, so the list must outlive this object; the fixture owns it.
    std::vector<std::string>& calls;
};

class HostBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Services::Reset();
        Services::AttachTo(engine);
        auto rumble = std::make_unique<RecordingRumble>(rumbles);
        // Returning true stands for a desktop that accepted the address. The bridge passes that
        // result on from `OpenUrl`.
        bridge = std::make_shared<DesktopHostBridge>(
            [this](const std::string& url) {
                handed.push_back(url);
                return true;
            },
            std::move(rumble));
        Services::SetHost(bridge);
    }
    void TearDown() override { Services::Reset(); }
    // Frames of 10 ms make the pattern arithmetic easy to read.
    void StepMs(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.Step(0.010f);
    }

    // Members are destroyed from the bottom up, so the bridge goes before the two lists its
    // outputs write to. Keep it below them.
    LogCapture log;
    engine::Engine engine;
    std::vector<std::string> rumbles;
    std::vector<std::string> handed;
    std::shared_ptr<DesktopHostBridge> bridge;
};

}  // namespace

TEST_F(HostBridgeTest, OnlyWellFormedHttpAndHttpsAddressesAreHandedToTheDesktop) {
    for (const UrlCase& c : kUrlCases) {
        // Some rows contain control characters, so the address is made printable before it goes
        // into the trace.
        SCOPED_TRACE(PrintableForLog(c.url));
        // The rows share one fixture, so both records are emptied first; otherwise the counts
        // would include earlier rows.
        handed.clear();
        log.Clear();
        const bool opened = Services::Host().OpenUrl(c.url);
        if (c.opened) {
            EXPECT_TRUE(opened);
            EXPECT_EQ(handed, std::vector<std::string>{c.opened});
            EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
        } else {
            EXPECT_FALSE(opened);
            EXPECT_TRUE(handed.empty());
            EXPECT_EQ(log.CountOf(LogLevel::Error), 1) << "a refusal is logged as an error";
        }
    }
}

TEST_F(HostBridgeTest, RefusalLogNamesTheAddressWithoutItsControlCharacters) {
    // Copied raw, the line break would split the log entry and the escape sequence would clear a
    // terminal showing it. They have to appear as the visible text `\x0a` and `\x1b`.
    EXPECT_FALSE(bridge->OpenUrl("javascript:x\n\x1b[2J"));
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string& line = log.Lines()[0].text;
    EXPECT_NE(line.find("javascript:x\\x0a\\x1b[2J"), std::string::npos) << line;
    EXPECT_NE(line.find("only http and https"), std::string::npos);
}

TEST_F(HostBridgeTest, AFailingDesktopHandlerIsReportedAsNotOpened) {
    // The address itself is well formed, so the false result can come only from the handler.
    DesktopHostBridge failing([](const std::string&) { return false; },
                              std::make_unique<RecordingRumble>(rumbles));
    EXPECT_FALSE(failing.OpenUrl("https://example.com"));
}

TEST_F(HostBridgeTest, VibrationIsLoggedAndRumbles) {
    EXPECT_TRUE(bridge->HasVibrator());
    Services::Host().Vibrate(50);
    EXPECT_EQ(rumbles, std::vector<std::string>{"rumble 50"});
    EXPECT_TRUE(log.Contains(LogLevel::Info, "vibrate 50 ms"));
    // A length of 0 starts nothing: the list keeps its one entry and a warning is logged.
    Services::Host().Vibrate(0);
    EXPECT_EQ(rumbles.size(), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "0 ms"));
}

// Pauses and vibrations alternate, starting with a pause; the repeat index loops the tail
// until it is cancelled.
TEST_F(HostBridgeTest, PatternPlaysItsStepsAndRepeatsUntilCancelled) {
    // Reads as pause 0, rumble 30, pause 20, rumble 40, and -1 means no repeat. The zero pause is
    // over at once, so the first rumble starts inside the call. It ends after 3 frames, the next
    // begins 2 frames later, and 4 more frames finish the pattern.
    bridge->Vibrate({0, 30, 20, 40}, -1);
    EXPECT_EQ(rumbles, (std::vector<std::string>{"stop", "rumble 30"}));
    StepMs(3);
    EXPECT_EQ(rumbles.back(), "stop");
    StepMs(2);
    EXPECT_EQ(rumbles.back(), "rumble 40");
    StepMs(4);
    EXPECT_FALSE(bridge->PlayingPattern());
    EXPECT_EQ(rumbles.back(), "stop");

    rumbles.clear();
    bridge->Vibrate({10, 20}, 0);
    StepMs(1);
    // A pause longer than zero adds a stop of its own, so there are two before the first rumble
    // here and just one in the pattern above.
    EXPECT_EQ(rumbles, (std::vector<std::string>{"stop", "stop", "rumble 20"}));
    // Two frames end the 20 ms rumble and the third covers the 10 ms pause, so the loop is at its
    // rumble again.
    StepMs(2);
    StepMs(1);
    EXPECT_EQ(rumbles.back(), "rumble 20") << "looped back to the start";
    bridge->CancelVibration();
    EXPECT_FALSE(bridge->PlayingPattern());
    EXPECT_EQ(rumbles.back(), "stop");
}

TEST_F(HostBridgeTest, BadPatternsAreRefused) {
    // In order: no steps, a negative length, a repeat index past the last step, a repeat index
    // below -1, and a looped tail that lasts 0 ms and so would repeat without time passing.
    const std::vector<std::pair<std::vector<std::int64_t>, int>> bad = {
        {{}, -1}, {{0, -5}, -1}, {{0, 10}, 2}, {{0, 10}, -2}, {{10, 0}, 1}};
    for (const auto& [pattern, repeat] : bad) {
        log.Clear();
        bridge->Vibrate(pattern, repeat);
        EXPECT_FALSE(bridge->PlayingPattern());
        EXPECT_EQ(log.CountOf(LogLevel::Error), 1);
    }
    // Refusal comes before the output is touched, so not even the opening stop is sent.
    EXPECT_TRUE(rumbles.empty());
}

TEST_F(HostBridgeTest, QuitAsksTheApplicationToEnd) {
    bridge->Quit();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no application"));
    engine::ApplicationOptions options;
    options.headless = true;
    // The bridge was made before this application and is not told about it, so it has to look for
    // one at the time of the call.
    engine::Application app(options);
    Services::Host().Quit();
    EXPECT_TRUE(app.QuitRequested());
}

TEST(FakeHostBridgeTest, RecordsRequestsAndChecksAddressesLikeADevice) {
    FakeHostBridge fake;
    fake.Vibrate(50);
    fake.Vibrate({0, 10}, -1);
    fake.CancelVibration();
    EXPECT_TRUE(fake.OpenUrl("https://example.com/store"));
    // The fake applies the address check too, so a test using it sees a bad address refused
    // instead of recorded as opened.
    EXPECT_FALSE(fake.OpenUrl("file:///etc/passwd"));
    fake.Quit();
    EXPECT_EQ(fake.vibrations, std::vector<std::int64_t>{50});
    EXPECT_EQ(fake.patterns, (std::vector<FakeHostBridge::Pattern>{{{0, 10}, -1}}));
    EXPECT_EQ(fake.cancels, 1);
    EXPECT_EQ(fake.openedUrls, std::vector<std::string>{"https://example.com/store"});
    EXPECT_EQ(fake.refusedUrls, std::vector<std::string>{"file:///etc/passwd"});
    EXPECT_EQ(fake.quits, 1);
}
