// Recording and replay: a session recorded in this process the way the game records it (the
// test player throwing by taps, a failure on purpose, a revive by a tap on the popup), then
// played by the game executable from the file, twice, and compared; and the file's own checks.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "GameProcess.h"
#include "app/replay/RecordedPlay.h"
#include "app/replay/ReplayFile.h"
#include "app/replay/ReplayRecorder.h"
#include "app/replay/ReplaySession.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"
#include "engine/store/SettingsStore.h"
#include "services/Services.h"
#include "engine/content/Assets.h"
#include "engine/core/Log.h"

namespace replaytest {

namespace fs = std::filesystem;

struct Outcome {
    int cleared = 0, stage = 0, score = 0, coins = 0;
    long long frames = 0;
    // Compares all five numbers, including the frame count, so two runs are equal only if they
    // also took equally long.
    bool operator==(const Outcome&) const = default;
};

std::optional<Outcome> ParseResult(const std::string& line) {
    // The whole line must match. The frame times at its end are matched but not captured, because
    // they vary from run to run and would make equal sessions look different.
    static const std::regex pattern(
        R"(replay: cleared (\d+) stages, stage (\d+), score (\d+), coins (\d+), frames (\d+), frame ms .*)");
    std::smatch m;
    if (!std::regex_match(line, m, pattern))
        return std::nullopt;
    return Outcome{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoll(m[5])};
}

struct Played {
    // Stays -1 when the game could not be started, so a check for exit code 0 fails in that case
    // too.
    int code = -1;
    std::optional<Outcome> outcome;
    std::string errors;
};

Played PlayReplay(const std::vector<std::string>& args) {
    apptest::GameProcess game;
    Played played;
    if (!game.Start(args))
        return played;
    played.code = game.Wait(300);
    // The game prints other lines as well. Those that do not parse are passed over, and if several
    // results appear the last one counts.
    for (const std::string& line : game.RemainingLines())
        if (auto o = ParseResult(line))
            played.outcome = o;
    played.errors = game.ErrorOutput();
    return played;
}

// Pixels of a PNG as ARGB8888 bytes; empty when it does not load.
std::string Pixels(const std::string& png) {
    SDL_Surface* loaded = IMG_Load(png.c_str());
    if (!loaded)
        return {};
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    // Released before the conversion is checked, so it does not leak when the conversion fails.
    SDL_FreeSurface(loaded);
    if (!argb)
        return {};
    std::string bytes;
    // Copied row by row because the pitch may include padding after the pixels. Padding bytes are
    // not part of the picture and could differ between two equal ones.
    for (int y = 0; y < argb->h; ++y)
        bytes.append(static_cast<const char*>(argb->pixels) + y * argb->pitch, static_cast<std::size_t>(argb->w) * 4);
    SDL_FreeSurface(argb);
    return bytes;
}

class ReplayTest : public ::testing::Test {
protected:
    // Records once for the whole suite. The tests only read the file and the result, so they can
    // run in any order or alone.
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("corvane-replay-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string previous = engine::Content::Root();
        engine::Content::SetRoot(CORVANE_CONTENT_DIR);
        engine::LogCapture quiet;
        Corvane::RecordedPlayOptions options;
        // Three stages with a deliberate failure in the second, so the recording holds a revive
        // and then goes on to a later stage.
        options.stages = 3;
        options.failStage = 2;
        options.services.rewardedSeconds = 1.0f;
        recorded = Corvane::RecordPlay(options, File());
        engine::Content::SetRoot(previous);
    }
    static void TearDownTestSuite() {
        // The form with an error code does not throw, so a file that cannot be removed does not
        // upset the run.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static std::string File() { return (dir / "session.replay").string(); }

    // Static, since the suite's set-up runs before any test object exists.
    static inline fs::path dir;
    static inline Corvane::RecordedPlayResult recorded;
};

TEST_F(ReplayTest, ReplayedTwice_SameResultsAsTheRecordingAndTheSameFinalPicture) {
    // The particular causes are checked before the general ok, so a failing run says which part of
    // the session was missing.
    ASSERT_TRUE(recorded.failed) << "the session never failed";
    ASSERT_TRUE(recorded.revived) << "the session was never revived";
    ASSERT_TRUE(recorded.ok) << recorded.error;
    ASSERT_EQ(recorded.cleared, 3);

    const std::string first = (dir / "first.png").string(), second = (dir / "second.png").string();
    const Played a = PlayReplay({"--replay", File(), "--headless", "--screenshot", first});
    const Played b = PlayReplay({"--replay", File(), "--headless", "--screenshot", second});
    ASSERT_EQ(a.code, 0) << a.errors;
    ASSERT_EQ(b.code, 0) << b.errors;
    ASSERT_TRUE(a.outcome && b.outcome);
    // The two replays are compared with each other first and then with the recording, which
    // separates a replay that varies from one that repeats itself but strays from the session.
    EXPECT_EQ(*a.outcome, *b.outcome);
    EXPECT_EQ(a.outcome->cleared, recorded.cleared);
    EXPECT_EQ(a.outcome->stage, recorded.stage);
    EXPECT_EQ(a.outcome->score, recorded.score);
    EXPECT_EQ(a.outcome->coins, recorded.coins);
    EXPECT_EQ(a.outcome->frames, recorded.frames);
    const std::string pixelsA = Pixels(first), pixelsB = Pixels(second);
    // Pixels returns an empty string on failure, and two empty strings would compare as equal
    // pictures.
    ASSERT_FALSE(pixelsA.empty());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both pictures byte by byte when
    // they differ.
    EXPECT_TRUE(pixelsA == pixelsB) << "the final frames differ";
    EXPECT_EQ(a.errors.find("differs"), std::string::npos) << a.errors;
    EXPECT_EQ(a.errors.find("part from the recording"), std::string::npos) << a.errors;
    // The revive came through the rewarded video, whose answer the file holds.
    std::string error;
    // Reads the recorded file itself, to show that the reward is stored as an answer and that the
    // replay need not ask an ad service for it.
    const auto file = Corvane::ReplayFile::Read(File(), error);
    ASSERT_TRUE(file) << error;
    bool rewarded = false;
    for (const auto& e : file->events)
        rewarded |= e.kind == Corvane::ReplayEvent::Kind::Answer && e.answer == "ads.rewarded 1";
    EXPECT_TRUE(rewarded);
}

TEST_F(ReplayTest, ChangedContent_SaysSoAndPlaysOn) {
    const fs::path changed = dir / "changed-content";
    // Works on a copy inside the suite's folder, so the real content stays untouched and the
    // tear-down removes the copy.
    fs::copy(CORVANE_CONTENT_DIR, changed, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // A line break at the end changes the file's bytes but not the meaning of its JSON. The
    // content check must notice it, while the session still plays to the same result.
    std::ofstream(changed / "services.json", std::ios::app) << "\n";
    const Played played = PlayReplay({"--replay", File(), "--headless", "--content", changed.string()});
    EXPECT_EQ(played.code, 0) << played.errors;
    EXPECT_NE(played.errors.find("the content differs from the recording's"), std::string::npos) << played.errors;
    ASSERT_TRUE(played.outcome);
    EXPECT_EQ(played.outcome->cleared, recorded.cleared);
}

TEST_F(ReplayTest, ReplayAtAnotherPictureSize_SameResults) {
    // Only the picture changes. The recorded taps must still land on the same things, or the
    // score, stage and coins would drift from the recording.
    const Played played = PlayReplay({"--replay", File(), "--headless", "--size", "540x960"});
    ASSERT_EQ(played.code, 0) << played.errors;
    ASSERT_TRUE(played.outcome);
    EXPECT_EQ(played.outcome->score, recorded.score);
    EXPECT_EQ(played.outcome->stage, recorded.stage);
    EXPECT_EQ(played.outcome->coins, recorded.coins);
}

// F9's bug report: the session, a picture and the log side by side in the data folder, the log
// saying where; the report plays like any replay.
TEST(BugReport, SavedBesideAPictureAndTheLog_AndPlays) {
    // Not part of the suite above, so it makes a folder of its own and removes it at the end.
    const fs::path dir = fs::temp_directory_path() / ("corvane-report-" + std::to_string(::getpid()));
    const std::string previous = engine::Content::Root();
    engine::Content::SetRoot(CORVANE_CONTENT_DIR);
    std::vector<std::string> written;
    // The log capture ends with the block below, so the answer is carried out of it in this flag.
    bool said = false;
    {
        engine::LogCapture log;
        engine::Engine engine;
        engine::RendererOptions renderOptions;
        renderOptions.width = 270;
        renderOptions.height = 480;
        const Corvane::SessionSystems systems = Corvane::AddGameSystems(engine, renderOptions);
        // Keeps the settings in memory, so the session neither reads nor changes a store on disk.
        engine.Settings().OpenInMemory();
        // The same start data goes to the preparation, the recorder and the launch. The head of
        // the saved file therefore describes the session that really ran, which the replay depends
        // on.
        const Corvane::ReplayFile start = Corvane::ReplayRecorder::StartOf(engine, 5, {}, 0, engine::Content::Root());
        Corvane::PrepareSession(engine, start);
        Corvane::ReplayRecorder recorder(engine, *systems.input, systems.renderer, start);
        ASSERT_TRUE(Corvane::LaunchSession(engine, start));
        for (int frame = 0; frame < 120; ++frame) {
            // Called ahead of every step, so what the recorder notes belongs to the frame about to
            // run. The 120 frames here are the 120 the replay must report below.
            recorder.BeforeFrame();
            engine.Step(1 / 60.0f);
        }
        // Logged before the report is saved, since the saved log can hold only lines that already
        // exist.
        engine::Log::Warning("a line the report keeps");
        written = recorder.SaveReport(dir.string());
        said = log.Contains(engine::LogLevel::Info, "bug report saved: " + (dir / "reports").string());
        // The services are shared by the process, so they are cleared while the engine they worked
        // with is still alive.
        services::Services::Reset();
    }
    // The session ran on a clock of its own. The process gets the system clock back, so later
    // tests do not inherit it.
    engine::Clock::UseSystemClock();
    engine::Content::SetRoot(previous);
    // Stops the test when the count is wrong, because the entries are used by position below: the
    // replay is first and the log third.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_TRUE(said);
    EXPECT_TRUE(written[0].ends_with(".replay"));
    for (const std::string& file : written)
        EXPECT_TRUE(fs::exists(file) && fs::file_size(file) > 0) << file;
    std::ifstream logFile(written[2]);
    const std::string text{std::istreambuf_iterator<char>(logFile), {}};
    EXPECT_NE(text.find("warning: a line the report keeps"), std::string::npos);
    const Played played = PlayReplay({"--replay", written[0], "--headless"});
    EXPECT_EQ(played.code, 0) << played.errors;
    ASSERT_TRUE(played.outcome);
    EXPECT_EQ(played.outcome->frames, 120);
    EXPECT_EQ(played.errors.find("part from the recording"), std::string::npos) << played.errors;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// A file that is not a replay, or is damaged, names the line and the game exits with 2.
struct BadFile {
    const char* name;
    // A std::string, because most cases are put together from the valid head and a broken line at
    // start-up.
    std::string text;
    // Only a part of the message, beginning with the line number, so the path in front of it does
    // not matter.
    const char* expected;
};

constexpr const char* kHead =
    R"({"replay":1,"version":"1.0.0","content":"x","seed":"3","clock":"20260101120000","stage":0,"focus":0,"services":{},"store":[]})"
    "\n";

class BadReplayFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadReplayFile, RefusedWithTheLineNamed) {
    const fs::path file = fs::temp_directory_path() / ("corvane-bad-" + std::to_string(::getpid()) + ".replay");
    // Binary mode keeps the line breaks as written, and the temporary stream closes here, before
    // the file is read back.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << GetParam().text;
    std::string error;
    EXPECT_FALSE(Corvane::ReplayFile::Read(file.string(), error));
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
    fs::remove(file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadReplayFile,
    ::testing::Values(BadFile{"Empty", "", ":1: empty file"}, BadFile{"NotJson", "hello\n", ":1: bad start line"},
                      BadFile{"UnknownEvent", std::string(kHead) + "1 jump\n", ":2: unknown event \"jump\""},
                      BadFile{"FramesBackwards", std::string(kHead) + "3 back\n2 back\n", ":3: frame 2 is out of order"},
                      BadFile{"BadClock", std::string(kHead) + "1 clock 20261399000000\n", ":2: bad values for \"clock\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace replaytest
