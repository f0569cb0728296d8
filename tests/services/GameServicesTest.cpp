/*
 * Steps a real engine frame by frame to check how the local game services sign in, keep
 * leaderboard scores and drive a leaderboard view. Answers come back through callbacks that run in
 * a later `Step`, so the tests ask, step and then look. Scores go through the engine's settings
 * store, which the restart test closes and opens again on a file in the test's own directory. The
 * fixture resets `Services` before and after each test, because that state is reached through
 * static calls and is not part of the fixture. The last test puts the scripted fake through the
 * same kind of requests.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/store/SettingsStore.h"
#include "services/FakeGameServices.h"
#include "services/LocalGameServices.h"
#include "services/Services.h"

using namespace services;
using engine::LogCapture;
using engine::LogLevel;

namespace {

constexpr float kFrame = 1 / 60.0f;

// Overrides just the two sign-in values and leaves the rest as `Defaults()` gives them. A delay of
// 0 settles the sign-in in the first frame stepped afterwards.
GameServicesConfig Config(bool succeeds = true, float delay = 0) {
    GameServicesConfig config = ServicesConfig::Defaults().gameServices;
    config.signInSucceeds = succeeds;
    config.signInSeconds = delay;
    return config;
}

class GameServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Services::Reset();
        Services::AttachTo(engine);
        // The process id and the test name keep tests that run at the same time out of each
        // other's files.
        dir = std::filesystem::path(testing::TempDir()) /
              ("gs-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left behind.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        Services::Reset();
        // The store is closed before its directory goes, so it is not left working on a deleted
        // file.
        engine.Settings().Close();
        std::filesystem::remove_all(dir);
    }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            engine.Step(kFrame);
    }
    std::shared_ptr<LocalGameServices> SignedIn() {
        auto games = Install(Config());
        games->SignIn({});
        Step();
        EXPECT_TRUE(games->IsSignedIn());
        return games;
    }
    // Installed, so the services system gives it its frame updates.
    std::shared_ptr<LocalGameServices> Install(GameServicesConfig config) {
        auto games = std::make_shared<LocalGameServices>(std::move(config));
        Services::SetGames(games);
        return games;
    }
    // One frame is stepped before returning, because the answer does not come inside the call. An
    // empty result means that no callback ran in that frame, which is different from a score of 0.
    std::optional<std::int64_t> Read(GameServices& games, const std::string& board) {
        std::optional<std::int64_t> value;
        games.ReadScore(board, [&](std::int64_t v) { value = v; });
        Step();
        return value;
    }

    // Declared before the engine, so it is built first and destroyed after it.
    LogCapture log;
    engine::Engine engine;
    std::filesystem::path dir;
};

}  // namespace

TEST_F(GameServicesTest, SignInAnswersEveryRequestAfterItsDelay) {
    for (bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "succeeds" : "fails");
        auto games = Install(Config(succeeds, 0.5f));
        std::vector<bool> answers;
        games->SignIn([&](bool ok) { answers.push_back(ok); });
        games->SignIn([&](bool ok) { answers.push_back(ok); });  // both start-up components ask
        // 30 frames of 1/60 s make up the 0.5 s delay. The state is settled by then, but the
        // callbacks wait for frame 31.
        Step(30);
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(games->IsSignedIn(), succeeds) << "decided once the half second is over";
        Step();
        EXPECT_EQ(answers, (std::vector<bool>{succeeds, succeeds}));
    }
}

TEST_F(GameServicesTest, SigningInWhenSignedInAnswersTrueInTheNextFrame) {
    auto games = SignedIn();
    std::vector<bool> answers;
    games->SignIn([&](bool ok) { answers.push_back(ok); });
    EXPECT_TRUE(answers.empty());
    Step();
    EXPECT_EQ(answers, std::vector<bool>{true});
}

// Scores are 64-bit and the settings store keeps them as text; the best one survives a restart.
TEST_F(GameServicesTest, LeaderboardKeepsTheHighestScoreAcrossARestartOfTheStore) {
    const std::string file = (dir / engine::SettingsStore::kFileName).string();
    ASSERT_TRUE(engine.Settings().Open(file));
    {
        auto games = SignedIn();
        EXPECT_EQ(Read(*games, kBestScoreLeaderboard), 0) << "no score yet reads as 0";
        games->SubmitScore(kBestScoreLeaderboard, 120);
        games->SubmitScore(kBestScoreLeaderboard, 90);
        // Above 4,294,967,295, the largest 32-bit value, so a narrower type on the way to the
        // store or back would change it. The 7 that follows is lower and must not replace it.
        games->SubmitScore(kStageLeaderboard, 5'000'000'000);
        games->SubmitScore(kStageLeaderboard, 7);
        EXPECT_EQ(Read(*games, kBestScoreLeaderboard), 120);
    }
    engine.Settings().Close();
    Services::Reset();
    Services::AttachTo(engine);

    ASSERT_TRUE(engine.Settings().Open(file));
    // This is a new service on a reopened store, so the scores it reads have to come from the
    // file.
    auto games = SignedIn();
    EXPECT_EQ(Read(*games, kBestScoreLeaderboard), 120);
    EXPECT_EQ(Read(*games, kStageLeaderboard), 5'000'000'000);
    // The key is `gs_leaderboard_` followed by the board's name, and the value is plain decimal
    // text. Changing either would cut players off from scores already stored.
    EXPECT_EQ(engine.Settings().GetString("gs_leaderboard_best_score"), "120");
}

// As with a real client: signed out, a reading never answers and a submission is dropped.
TEST_F(GameServicesTest, SignedOutReadingsNeverAnswerAndSubmissionsAreDropped) {
    auto games = Install(Config(false));
    games->SignIn({});
    Step();
    ASSERT_FALSE(games->IsSignedIn());
    games->SubmitScore(kBestScoreLeaderboard, 50);
    EXPECT_FALSE(engine.Settings().HasKey("gs_leaderboard_best_score"));
    bool answered = false;
    games->ReadScore(kBestScoreLeaderboard, [&](std::int64_t) { answered = true; });
    // Ten frames, where an answer normally takes one, so that a late callback would be caught too.
    Step(10);
    EXPECT_FALSE(answered);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

TEST_F(GameServicesTest, UnknownLeaderboardIsAnErrorAndStoresNothing) {
    auto games = SignedIn();
    games->SubmitScore("best_scores", 10);
    // A known board without a score reads as 0, but an unknown name gets no callback at all.
    EXPECT_FALSE(Read(*games, "best_scores"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no leaderboard named \"best_scores\""));
    EXPECT_FALSE(engine.Settings().HasKey("gs_leaderboard_best_scores"));
}

TEST_F(GameServicesTest, UnreadableStoredScoreIsReportedAndTheNextSubmissionRepairsIt) {
    // The text starts with valid digits, so a parser that stopped at the first bad character would
    // return 12. The whole text has to be a number, or the reading is 0.
    engine.Settings().SetString("gs_leaderboard_stage", "12abc");
    auto games = SignedIn();
    EXPECT_EQ(Read(*games, kStageLeaderboard), 0);
    EXPECT_EQ(Read(*games, kStageLeaderboard), 0);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "\"gs_leaderboard_stage\" holds \"12abc\""));
    EXPECT_EQ(log.CountOf(LogLevel::Error), 1) << "reported once, not at every reading";
    // The 3 is accepted because the broken text counts as no score. Had it been taken as 12, the
    // lower 3 would have been dropped.
    games->SubmitScore(kStageLeaderboard, 3);
    EXPECT_EQ(Read(*games, kStageLeaderboard), 3);
}

namespace {

// Keeps the lines of the latest `Show` and counts the calls, so a test can see what the service
// sent without any UI.
class RecordingLeaderboardView : public LeaderboardView {
public:
    bool Show(const std::vector<LeaderboardLine>& shown, bool signedIn) override {
        lines = shown;
        this->signedIn = signedIn;
        ++shows;
        return true;
    }
    void Hide() override { ++hides; }
    std::vector<LeaderboardLine> lines;
    bool signedIn = false;
    int shows = 0, hides = 0;
};

}  // namespace

TEST_F(GameServicesTest, LeaderboardsViewListsBothBoardsAndCoversTheScreenUntilClosed) {
    auto games = SignedIn();
    Services::SetGames(games);
    auto view = std::make_unique<RecordingLeaderboardView>();
    // Ownership moves to the service on the next line, so this pointer is good only while the
    // service keeps the view.
    RecordingLeaderboardView* seen = view.get();
    games->SetView(std::move(view));
    games->SubmitScore(kBestScoreLeaderboard, 42);

    games->ShowLeaderboards();
    EXPECT_TRUE(Services::BlocksInput());
    ASSERT_EQ(seen->lines.size(), 2u);
    EXPECT_EQ(seen->lines[0].title, "BEST SCORE");
    EXPECT_EQ(seen->lines[0].score, 42);
    EXPECT_EQ(seen->lines[1].title, "STAGE");
    // In the view a board without a score has an empty value, although `ReadScore` answers 0 for
    // it.
    EXPECT_FALSE(seen->lines[1].score);
    EXPECT_TRUE(seen->signedIn);

    // No frame is stepped before the check, so the service has to call `Show` again from within
    // `SubmitScore`.
    games->SubmitScore(kBestScoreLeaderboard, 43);
    EXPECT_EQ(seen->lines[0].score, 43) << "an open view follows a new best";
    games->CloseLeaderboards();
    EXPECT_EQ(seen->hides, 1);
    Step();
    EXPECT_FALSE(Services::BlocksInput());
}

TEST_F(GameServicesTest, FakeRecordsRequestsAndHoldsSignInUntilTheTestAnswers) {
    FakeGameServices fake;
    fake.signInAnswers = false;
    fake.scores[kBestScoreLeaderboard] = 100;
    std::vector<bool> answers;
    fake.SignIn([&](bool ok) { answers.push_back(ok); });
    Step(5);
    EXPECT_TRUE(answers.empty());
    fake.AnswerSignIn(true);
    // Answering releases the held request, but its callback still waits for the next frame, as
    // with the local service.
    EXPECT_TRUE(answers.empty());
    Step();
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_TRUE(fake.IsSignedIn());

    EXPECT_EQ(Read(fake, kBestScoreLeaderboard), 100);
    EXPECT_EQ(Read(fake, kStageLeaderboard), 0);
    fake.SubmitScore(kBestScoreLeaderboard, 120);
    fake.SubmitScore(kStageLeaderboard, 8);
    fake.ShowLeaderboards();
    EXPECT_EQ(fake.signInRequests, 1);
    EXPECT_EQ(fake.reads, (std::vector<std::string>{kBestScoreLeaderboard, kStageLeaderboard}));
    EXPECT_EQ(fake.submissions, (std::vector<FakeGameServices::Submission>{{kBestScoreLeaderboard, 120},
                                                                           {kStageLeaderboard, 8}}));
    EXPECT_EQ(fake.SubmittedTo(kStageLeaderboard), std::vector<std::int64_t>{8});
    EXPECT_EQ(fake.leaderboardViews, 1);

    // With answers off a reading gets no callback, which `Read` returns as empty. That lets a test
    // stage a client that stays silent.
    fake.readsAnswer = false;
    EXPECT_FALSE(Read(fake, kBestScoreLeaderboard));
}
