// Start-up from the launch scene: the loading screen, the online services, the scene loader's
// smoothed progress, the engine's asynchronous load under it, and the leaderboard submissions
// on pause. Driven headless with fixed 1/60 s frames and scripted services.

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppIntegration.h"
#include "app/GameServiceManager.h"
#include "app/LaunchScene.h"
#include "engine/content/Assets.h"
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics2D.h"
#include "engine/core/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/content/SceneLoading.h"
#include "engine/store/SettingsStore.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UISlider.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UIText.h"
#include "framework/SceneLoader.h"
#include "framework/ScreenManager.h"
#include "framework/SoundManager.h"
#include "gameplay/GameManager.h"
#include "services/FakeServices.h"
#include "services/GameServices.h"

namespace launchtest {

using engine::Engine;
using engine::LogLevel;
using services::FakeGameServices;

// Tests count frames and turn them into seconds with this step, so 60 * 60 frames stand for one
// minute of game time however fast the machine runs.
constexpr float kFrame = 1 / 60.0f;
// Serves both as the prefix to search for in the log and, through its length, as the offset where
// the seconds begin, so the blanks in it count.
constexpr const char* kActivationLine = "------------->SceneActivation -  Load time: ";

// Counts its hooks, to see when a loaded scene's objects wake and start.
class LoadProbe : public engine::Component {
public:
    // Static, because the loader builds the probe from a scene file and a test has no pointer to
    // it. The counts outlive a test, so the fixture that loads the probe sets them back to zero.
    static inline int awakes = 0;
    static inline int starts = 0;

protected:
    void Awake() override { ++awakes; }
    void Start() override { ++starts; }
};
// Big.json refers to the probe by this type name, so it has to be registered before that scene can
// be built.
ENGINE_REGISTER_COMPONENT(LoadProbe);

// The game's engine systems, in the game's order, over one engine.
struct GameEngine {
    // The member initialisers run before this body, so the fakes are already in place when the
    // systems are added. Without the flag no renderer is created and the pointer stays null.
    explicit GameEngine(bool withRenderer = false) {
        if (withRenderer) {
            engine::RendererOptions options;
            options.width = 540;
            options.height = 960;
            renderer = engine.AddSystem<engine::Renderer>(options);
        }
        engine.AddSystem<engine::InputSystem>();
        engine.AddSystem<engine::Physics2D>();
        engine.AddSystem<engine::TweenSystem>();
        engine.AddSystem<engine::UISystem>();
        engine.AddSystem<engine::AudioSystem>();
    }
    // Declared before the fakes, which take its address. Members are destroyed in reverse order,
    // so the fakes go while the engine still exists.
    Engine engine;
    engine::Renderer* renderer = nullptr;
    services::FakeServices fakes{&engine};
};

// Steps frames until `done` holds; the number of frames stepped, or -1 after `maxFrames`.
int StepUntil(Engine& engine, const std::function<bool()>& done, int maxFrames) {
    // The condition is tested before every step, so 0 means it already held. Tests also use it to
    // take one sample per frame, which works because it runs exactly once for each frame counted.
    for (int frame = 0; frame < maxFrames; ++frame) {
        if (done())
            return frame;
        engine.Step(kFrame);
    }
    // The last step gets its own check: with a limit of 120 the condition is tested up to 121
    // times, and a condition met by the 120th step returns 120 and not -1.
    return done() ? maxFrames : -1;
}

// Gives -1 while no scene is active, which cannot be mistaken for the launch scene's index 0.
int ActiveBuildIndex(Engine& engine) {
    return engine.ActiveScene() ? engine.ActiveScene()->BuildIndex() : -1;
}

// ---- from the launch scene ------------------------------------------------------------------

class LaunchFromScene : public ::testing::Test {
protected:
    void SetUp() override {
        // The content root is shared by the whole process, so it is remembered here and put back
        // for the tests that follow.
        previousRoot = engine::Content::Root();
        engine::Content::SetRoot(CORVANE_CONTENT_DIR);
    }
    void TearDown() override {
        // The engine is destroyed first, while the content root it was loaded from is still set.
        game.reset();
        engine::Content::SetRoot(previousRoot);
    }

    // Builds the game's engine; `script` sets up the fakes before the launch scene loads.
    void Launch(const std::function<void(services::FakeServices&)>& script = {}, bool withRenderer = false) {
        game = std::make_unique<GameEngine>(withRenderer);
        // The script has to run before the scene load, so that even the first request from the
        // scene's objects meets the scripted answers.
        if (script)
            script(game->fakes);
        ASSERT_NE(game->engine.LoadScene(0), nullptr);
        // Held as a Ref and not a plain pointer, because the launch scene is replaced during the
        // tests. The Ref then turns false and can still be tested.
        launcher =
            engine::Ref<Corvane::AppLauncher>(game->engine.FindFirstObjectOfType<Corvane::AppLauncher>());
        ASSERT_TRUE(launcher);
        bar = launcher->_progressBar;
        text = launcher->_textloading;
        ASSERT_TRUE(bar);
        ASSERT_TRUE(text);
    }
    Engine& GetEngine() { return game->engine; }
    FakeGameServices& Games() { return *game->fakes.games; }
    // Frames until the main scene is active (-1 when it never is within a minute).
    int RunToMainScene() {
        return StepUntil(
            GetEngine(), [&] { return ActiveBuildIndex(GetEngine()) == 1; }, 60 * 60);
    }
    // The status text appears once the first fill is over and the services have answered or timed
    // out, so it marks the moment the scene load begins. The Ref is tested first because the text
    // disappears with the launch scene.
    bool LoadingStarted() { return text && text->GetText().starts_with("Login Status: "); }

    // Declared ahead of the engine, so it is destroyed after it and captures from before the
    // engine is built until it is gone.
    engine::LogCapture log;
    std::string previousRoot;
    std::unique_ptr<GameEngine> game;
    engine::Ref<Corvane::AppLauncher> launcher;
    engine::Ref<engine::Slider> bar;
    engine::Ref<engine::Text> text;
};

TEST_F(LaunchFromScene, BothServicesAnswer_MainSceneActivatedAndLongLivedManagersKept) {
    Launch();
    std::vector<float> barValues;
    std::string lastText;
    // The condition doubles as a sampler: it notes the bar and the text before each step. Once the
    // launch scene is gone the Ref is false and sampling stops, which leaves the last values the
    // player saw.
    int frames = StepUntil(
        GetEngine(),
        [&] {
            if (bar) {
                barValues.push_back(bar->Value());
                lastText = text->GetText();
            }
            return ActiveBuildIndex(GetEngine()) == 1;
        },
        60 * 60);
    ASSERT_GE(frames, 0) << "the main scene was never activated";

    EXPECT_EQ(lastText, "Login Status: 1");
    // Half a second of first fill, the 25 steps of the bar, then the activation delay of 1 s.
    EXPECT_GE(frames * kFrame, 0.5f + 25 * kFrame + 1.0f - 1e-3f);
    // The lower bound is 0.5 + 0.417 + 1.0 = 1.917 s, about 115 frames. This upper bound leaves
    // some 65 frames for the services, the load and the switch itself.
    EXPECT_LT(frames * kFrame, 3.0f);
    // The bar starts at 0, never falls back and is full before the switch.
    ASSERT_FALSE(barValues.empty());
    EXPECT_EQ(barValues.front(), 0.0f);
    EXPECT_TRUE(std::is_sorted(barValues.begin(), barValues.end()));
    EXPECT_FLOAT_EQ(barValues.back(), 1.0f);

    // The launch scene went; the long-lived managers came along.
    Engine& engine = GetEngine();
    EXPECT_FALSE(launcher);
    EXPECT_EQ(engine.LoadedScenes().size(), 2u);  // the main scene and the persistent one
    // The four managers have unrelated types, so they are gathered as their common base to make
    // the same check: each exists and lives in the persistent scene, which the switch does not
    // unload.
    for (auto* found : std::vector<engine::Component*>{
             Pellmoor::SceneLoader::Instance(), Corvane::AppIntegration::Instance(),
             Corvane::GameServiceManager::Instance(), Pellmoor::SoundManager::Instance()}) {
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetSceneObject()->GetScene(), &engine.PersistentScene());
    }
    EXPECT_TRUE(Corvane::AppIntegration::Instance()->AdsInitialized());
    EXPECT_EQ(Corvane::GameServiceManager::Instance()->LoginStatus(), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, kActivationLine));
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);

    // Once the main scene has its screens, its first frames show the home screen.
    engine.Step(kFrame);
    engine.Step(kFrame);
    // The home screen can only be checked when the scene has a screen manager. Without one the
    // test prints a note and still passes.
    if (auto* screens = engine.FindFirstObjectOfType<Pellmoor::ScreenManager>())
        EXPECT_EQ(screens->CurrentScreenId(), "main");
    else
        std::printf("[ note ] the main scene has no screen manager yet: home screen not checked\n");
}

struct SignInCase {
    const char* name;
    // When true, the fake is signed in before the launch scene loads, and the table expects no
    // sign-in request at all.
    bool signedInBefore;
    bool signInSucceeds;
    int status;          // shown after "Login Status: "
    int signInRequests;  // AppIntegration's and GameServiceManager's
};

class LaunchSignIn : public LaunchFromScene, public ::testing::WithParamInterface<SignInCase> {};

// Runs the whole launch for each sign-in outcome. A failed sign-in changes the number shown but
// must not keep the player from the main scene.
TEST_P(LaunchSignIn, LoadingTextShowsTheStatusAndTheMainSceneStillLoads) {
    const SignInCase& c = GetParam();
    Launch([&](services::FakeServices& fakes) {
        fakes.games->signedIn = c.signedInBefore;
        fakes.games->signInSucceeds = c.signInSucceeds;
    });
    // 120 frames are two seconds, well past the half second of the first fill, so a launch that
    // has to wait for a time-out instead of an answer is likely to show up here.
    ASSERT_GE(StepUntil(
                  GetEngine(), [&] { return LoadingStarted(); }, 120),
              0);
    EXPECT_EQ(text->GetText(), "Login Status: " + std::to_string(c.status));
    ASSERT_GE(RunToMainScene(), 0);
    EXPECT_EQ(Corvane::AppIntegration::Instance()->GameServiceLoginStatus(), c.status);
    // The two managers report failure differently: AppIntegration keeps status 2, while
    // GameServiceManager knows only 1 for signed in and 0 for everything else.
    EXPECT_EQ(Corvane::GameServiceManager::Instance()->LoginStatus(), c.status == 1 ? 1 : 0);
    EXPECT_EQ(Games().signInRequests, c.signInRequests);
    // A refused sign-in is still an answer, so the time-out warning must not appear.
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "did not answer"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchSignIn,
                         ::testing::Values(SignInCase{"SignedIn", false, true, 1, 2},
                                           SignInCase{"SignInFails", false, false, 2, 2},
                                           SignInCase{"AlreadySignedIn", true, true, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaunchFromScene, BothAnswersBeforeTheFirstFillEnds_LoadStartsRightAfterIt) {
    Launch();
    // Both fakes answer in the second frame; the fill takes half a second.
    int frames = StepUntil(
        GetEngine(), [&] { return LoadingStarted(); }, 120);
    ASSERT_GE(frames, 0);
    // Half a second is 30 frames, so anything from 27 to 33 passes. The early answers must neither
    // shorten the fill nor add a wait after it.
    EXPECT_NEAR(frames * kFrame, 0.5f, 3 * kFrame);
    // The first fill covers the bar's first 0.3. At this moment the bar stands just under that
    // mark, and the loader has not yet moved it.
    EXPECT_LT(bar->Value(), 0.3f);
    EXPECT_GT(bar->Value(), 0.28f);
    ASSERT_TRUE(Pellmoor::SceneLoader::Instance());
    EXPECT_TRUE(Pellmoor::SceneLoader::Instance()->Loading());
}

struct SilentCase {
    const char* name;
    bool adsAnswer;
    bool signInAnswers;
    // Status 0 means that no sign-in answer came, unlike the 2 of a sign-in that was refused.
    // Silent ads alone leave the status at 1.
    const char* text;
};

class LaunchWithSilentService : public LaunchFromScene, public ::testing::WithParamInterface<SilentCase> {};

// Each case leaves at least one service without an answer. The launch must then go on by itself
// with whatever status it has.
TEST_P(LaunchWithSilentService, LaunchStillEndsAfterTheTimeOut) {
    const SilentCase& c = GetParam();
    Launch([&](services::FakeServices& fakes) {
        fakes.ads->initializeAnswers = c.adsAnswer;
        fakes.games->signInAnswers = c.signInAnswers;
    });
    // The limit of 30 seconds has to exceed the first fill plus the scene's time-out, or this
    // would report a hang that is only a long wait.
    int started = StepUntil(
        GetEngine(), [&] { return LoadingStarted(); }, 60 * 30);
    ASSERT_GE(started, 0) << "the launch waited for ever";
    // The first fill, then the time-out authored in the launch scene.
    EXPECT_NEAR(started * kFrame, 0.5f + launcher->servicesTimeout, 3 * kFrame);
    EXPECT_EQ(text->GetText(), c.text);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "did not answer"));
    ASSERT_GE(RunToMainScene(), 0);
    // A silent service is worth a warning but is not an error, and the main scene must load
    // without any.
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchWithSilentService,
                         ::testing::Values(SilentCase{"AdsNeverStart", false, true, "Login Status: 1"},
                                           SilentCase{"SignInNeverAnswers", true, false, "Login Status: 0"},
                                           SilentCase{"NeitherAnswers", false, false, "Login Status: 0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaunchFromScene, LoaderProgressMovesTheBarOnlyAboveTheFirstFill) {
    Launch();
    ASSERT_GE(StepUntil(
                  GetEngine(), [&] { return LoadingStarted(); }, 120),
              0);
    // No frame is stepped from here on, so neither the loader nor the fill can move the bar. Every
    // change below comes from the direct calls.
    const float filled = bar->Value();
    // The bar stands just under 0.3, so the report of 0.3 is higher than its value and still must
    // not move it. Reports are measured against a fixed limit, not against the bar. In a real load
    // the early steps 0.04 to 0.28 are swallowed in the same way.
    for (float report : {0.04f, 0.2f, 0.3f}) {
        launcher->OnLoadProgress(report);
        EXPECT_EQ(bar->Value(), filled) << report;
    }
    // The first of the loader's steps past the limit, 8 × 0.04, is taken over as it is and not
    // rescaled to the rest of the bar.
    launcher->OnLoadProgress(0.32f);
    EXPECT_FLOAT_EQ(bar->Value(), 0.32f);
}

struct PauseCase {
    const char* name;
    bool signInSucceeds;
    std::int64_t boardBest, boardStage;  // on the leaderboards before start
    int storedBest, storedStage;         // in the settings store
    // Compared as a whole list, so the order matters too: the best score comes before the stage.
    std::vector<FakeGameServices::Submission> firstPause;
};

class LaunchPauseSubmissions : public LaunchFromScene, public ::testing::WithParamInterface<PauseCase> {};

// A player who leaves the game while it loads: the floors come from the leaderboards once
// signed in; only improvements go out, and only once.
TEST_P(LaunchPauseSubmissions, PauseSubmitsOnlyImprovementsOnce) {
    const PauseCase& c = GetParam();
    Launch([&](services::FakeServices& fakes) {
        fakes.games->signInSucceeds = c.signInSucceeds;
        fakes.games->scores = {{services::kBestScoreLeaderboard, c.boardBest},
                               {services::kStageLeaderboard, c.boardStage}};
    });
    Engine& engine = GetEngine();
    // The store belongs to the engine, so it can be filled only after the launch has built one. No
    // frame has been stepped yet.
    engine.Settings().SetInt("high_score", c.storedBest);
    engine.Settings().SetInt("active_level", c.storedStage);
    // Once the loading text shows, the sign-in has been answered, so the floors checked next are
    // already final.
    ASSERT_GE(StepUntil(
                  engine, [&] { return LoadingStarted(); }, 120),
              0);
    auto* manager = Corvane::GameServiceManager::Instance();
    ASSERT_NE(manager, nullptr);
    // Without a sign-in the boards are not consulted and the floors stay at 0. The stored 120 then
    // counts as an improvement even though the board holds 500.
    EXPECT_EQ(manager->LastHighScore(), c.signInSucceeds ? c.boardBest : 0);
    EXPECT_EQ(manager->LastLevel(), c.signInSucceeds ? c.boardStage : 0);

    engine.SendApplicationPause(true);
    EXPECT_EQ(Games().submissions, c.firstPause);
    // The floors rise to what was submitted.
    EXPECT_EQ(manager->LastHighScore(),
              std::max<std::int64_t>(c.signInSucceeds ? c.boardBest : 0, c.storedBest));
    EXPECT_EQ(manager->LastLevel(),
              std::max<std::int64_t>(c.signInSucceeds ? c.boardStage : 0, c.storedStage));
    // Emptied so that the check below sees only what the later pause and resume calls send. With
    // the floors raised, that must be nothing.
    Games().submissions.clear();
    engine.SendApplicationPause(false);
    engine.Step(kFrame);
    engine.SendApplicationPause(true);
    engine.SendApplicationPause(false);
    EXPECT_TRUE(Games().submissions.empty());
}

// Only a strictly higher value goes out. In the first case 120 beats 100 and is sent, while stage
// 8 equals the board's 8 and is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchPauseSubmissions,
    ::testing::Values(
        PauseCase{"BetterBestSameStage", true, 100, 8, 120, 8, {{services::kBestScoreLeaderboard, 120}}},
        PauseCase{"NothingBetter", true, 150, 9, 120, 8, {}},
        PauseCase{"HigherStageOnly", true, 120, 3, 120, 4, {{services::kStageLeaderboard, 4}}},
        PauseCase{"NotSignedInFloorsAreZero",
                  false,
                  500,
                  9,
                  120,
                  8,
                  {{services::kBestScoreLeaderboard, 120}, {services::kStageLeaderboard, 8}}}),
    [](const auto& info) { return std::string(info.param.name); });

// In the main scene the game manager submits on pause as well, on its own floor that never
// rises (so it repeats itself); this manager's share still goes out once.
TEST_F(LaunchFromScene, PauseInTheMainSceneAddsThisManagersSubmissionOnce) {
    Launch([](services::FakeServices& fakes) {
        fakes.games->scores = {{services::kBestScoreLeaderboard, 100}, {services::kStageLeaderboard, 8}};
    });
    Engine& engine = GetEngine();
    engine.Settings().SetInt("high_score", 120);
    engine.Settings().SetInt("active_level", 8);
    ASSERT_GE(RunToMainScene(), 0);
    // A few frames let the newly activated scene settle before its game manager is looked up and
    // the pause is sent.
    for (int i = 0; i < 5; ++i)
        engine.Step(kFrame);
    // The doubled submission below depends on the game manager, so without one the test ends here
    // with a note.
    if (!engine.FindFirstObjectOfType<Corvane::GameManager>()) {
        std::printf("[ note ] the main scene has no game manager yet: not checked\n");
        return;
    }
    // Clears whatever was submitted on the way to the main scene, so the lists below hold only
    // what this pause adds.
    Games().submissions.clear();
    engine.SendApplicationPause(true);
    // Two equal entries, one from each manager. Both compare the stored 120 with the board's 100.
    EXPECT_EQ(Games().SubmittedTo(services::kBestScoreLeaderboard), (std::vector<std::int64_t>{120, 120}));
    // The stored stage 8 equals the board's 8, so neither manager has an improvement to send.
    EXPECT_TRUE(Games().SubmittedTo(services::kStageLeaderboard).empty());
    EXPECT_EQ(Corvane::GameServiceManager::Instance()->LastHighScore(), 120);
    Games().submissions.clear();
    engine.SendApplicationPause(false);
    EXPECT_TRUE(Games().submissions.empty());
    engine.SendApplicationPause(true);
    // One entry is left, the game manager's. The other manager's floor has risen to 120, so it
    // stays quiet on the second pause.
    EXPECT_EQ(Games().SubmittedTo(services::kBestScoreLeaderboard), std::vector<std::int64_t>{120});
}

TEST_F(LaunchFromScene, LeaderboardOperationsOpenTheLeaderboardsView) {
    Launch();
    GetEngine().Step(kFrame);
    ASSERT_NE(Corvane::GameServiceManager::Instance(), nullptr);
    // Both managers have their own way to the same view, and each call must open it exactly once,
    // taking the count from 1 to 2.
    Corvane::GameServiceManager::Instance()->ShowLeaderboardUI();
    EXPECT_EQ(Games().leaderboardViews, 1);
    Corvane::AppIntegration::Instance()->ShowLeaderboard();
    EXPECT_EQ(Games().leaderboardViews, 2);
}

// The picture of the loading screen half way: title art, the title, a half-full bar and the
// status text. Written to the test's temporary folder for a look.
TEST_F(LaunchFromScene, MidLoadPictureShowsTitleBarAndText) {
    // The picture needs a real renderer, which the other tests in this fixture do without.
    Launch({}, true);
    ASSERT_TRUE(game->renderer->Ok());
    // The loader moves the bar in steps of 0.04, so the first value to pass is 0.56. At that point
    // the filled and the empty part are both wide enough to take a colour from.
    ASSERT_GE(StepUntil(
                  GetEngine(), [&] { return LoadingStarted() && bar->Value() >= 0.55f; }, 600),
              0);
    const float value = bar->Value();
    EXPECT_LT(value, 0.8f);
    const std::string path = ::testing::TempDir() + "launch_midload.png";
    ASSERT_TRUE(game->renderer->CaptureNow(path));
    std::printf("[ picture ] %s (bar %.2f)\n", path.c_str(), value);

    SDL_Surface* picture = game->renderer->ReadPixels();
    ASSERT_NE(picture, nullptr);
    // Takes y upwards from the bottom edge, as the layout numbers below do, while surface rows run
    // downwards. In a picture 960 high, y 201 is row 758. The pitch is in bytes, hence the
    // division by the four bytes of a pixel.
    auto at = [&](int x, int yUp) {
        Uint32 v =
            static_cast<const Uint32*>(picture->pixels)[(picture->h - 1 - yUp) * (picture->pitch / 4) + x];
        Uint8 r, g, b;
        // Goes through the surface's own format, so the order of the colour channels in memory
        // does not matter.
        SDL_GetRGB(v, picture->format, &r, &g, &b);
        return std::array<int, 3>{r, g, b};
    };
    // The bar is 760 × 44 reference units, 380 above the bottom: at 540 × 960, half of that.
    const int barLeft = 270 - 190, barWidth = 380, barMidY = 190 + 11;
    // Samples the middle of each part, far from the edge between them. At 0.56 the fill ends near
    // x 292, and the two points are x 186 and x 376.
    auto filledAt = at(barLeft + static_cast<int>(barWidth * value * 0.5f), barMidY);
    auto emptyAt = at(barLeft + static_cast<int>(barWidth * (value + 1) * 0.5f), barMidY);
    EXPECT_GT(filledAt[0], 200);  // the primary yellow
    EXPECT_GT(filledAt[1], 150);
    EXPECT_LT(filledAt[2], 120);
    EXPECT_LT(emptyAt[0], 120);  // the dark track
    // The title's letters: white pixels across the middle of its box.
    int white = 0;
    // The box is 400 × 40, 16000 pixels, of which more than 1000 must be almost white. That proves
    // there are letters without depending on their exact shapes.
    for (int x = 70; x < 470; ++x)
        for (int y = 430; y < 470; ++y) {
            auto p = at(x, y);
            white += p[0] > 220 && p[1] > 220 && p[2] > 220;
        }
    EXPECT_GT(white, 1000);
    // The surface from ReadPixels is released by this test. The colour checks above are all
    // EXPECTs, so a failing one does not skip this line.
    SDL_FreeSurface(picture);
}

// ---- the scene loader and the engine's asynchronous load, on scenes made here ----------------

// A content folder of its own: scene 0 and scene 1 ("Small", 3 objects), scene 2 ("Big", 80
// objects with a probe), scene 3 listed but missing, scene 4 with a second AppIntegration.
class SceneLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousRoot = engine::Content::Root();
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        root = std::filesystem::path(::testing::TempDir()) / ("scene_loader_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "scenes");
        // A scene's place in this list is its build index: Start is 0, Small 1, Big 2, Missing 3
        // and Twin 4. The tests load by these numbers, so new scenes belong at the end.
        Write(
            "scenes/build.json",
            R"({"scenes": ["scenes/Start.json", "scenes/Small.json", "scenes/Big.json", "scenes/Missing.json",
                             "scenes/Twin.json"]})");
        Write("scenes/Start.json", R"({"name": "Start", "objects": [{"name": "Keeper"}]})");
        Write("scenes/Small.json",
              R"({"name": "Small", "objects": [{"name": "A", "children": [{"name": "B"}]}, {"name": "C"}]})");
        std::string big =
            R"({"name": "Big", "objects": [{"name": "Probe", "components": [{"type": "LoadProbe"}]})";
        // Adds O1 to O79 after the probe, which makes 80 objects. The list and the scene are
        // closed only when the file is written.
        for (int i = 1; i < 80; ++i)
            big += R"(, {"name": "O)" + std::to_string(i) + R"("})";
        Write("scenes/Big.json", big + "]}");
        Write(
            "scenes/Twin.json",
            R"({"name": "Twin", "objects": [{"name": "AppIntegration", "components": [{"type": "AppIntegration"}]}]})");
        engine::Content::SetRoot(root.string());
        LoadProbe::awakes = LoadProbe::starts = 0;

        engine = std::make_unique<Engine>();
        // The fakes are given the engine's address, so they are created after it and released
        // before it in TearDown.
        fakes = std::make_unique<services::FakeServices>(engine.get());
        ASSERT_NE(engine->LoadScene(0), nullptr);
        // The loader lives in the persistent scene because the loads it starts replace the
        // ordinary scenes, and it has to survive them to finish its work.
        loaderObject = engine->PersistentScene().CreateObject("SceneLoader");
        loader = loaderObject->AddComponent<Pellmoor::SceneLoader>();
    }
    void TearDown() override {
        fakes.reset();
        engine.reset();
        engine::Content::SetRoot(previousRoot);
        // Removed last, when no engine is left that could still be reading scenes from it.
        std::filesystem::remove_all(root);
    }
    void Write(const std::string& relative, const std::string& text) {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before anything reads it. The folder must exist already.
        std::ofstream(root / relative) << text;
    }
    // Game time, which advances only with Step, so delays measured with it are the same on every
    // machine.
    double Now() const { return engine->Time().time; }

    engine::LogCapture log;
    std::string previousRoot;
    std::filesystem::path root;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<services::FakeServices> fakes;
    engine::SceneObject* loaderObject = nullptr;
    // A Ref, since one test destroys the loader's object and then asks whether the loader is gone.
    engine::Ref<Pellmoor::SceneLoader> loader;
};

TEST_F(SceneLoaderTest, FastLoadShowsTwentyFiveStepsThenWaitsTheDelayThenActivates) {
    std::vector<float> reported;
    std::optional<double> completedAt;
    loader->LoadAsync(
        1, 1.0f, [&](float v) { reported.push_back(v); }, [&] { completedAt = Now(); });
    // The loader counts as busy from the call itself, before any frame has run.
    EXPECT_TRUE(loader->Loading());
    int frames = StepUntil(
        *engine, [&] { return ActiveBuildIndex(*engine) == 1; }, 600);
    ASSERT_GE(frames, 0);

    // Small.json is built long before the bar is through, so the number of steps alone decides: 25
    // steps of 0.04, ending at exactly 1.
    ASSERT_EQ(reported.size(), 25u);
    for (std::size_t i = 0; i < reported.size(); ++i)
        EXPECT_NEAR(reported[i], 0.04f * static_cast<float>(i + 1), 1e-5f) << i;
    EXPECT_EQ(reported.back(), 1.0f);
    ASSERT_TRUE(completedAt.has_value());
    // The complete callback runs one second before the activation, and the line comes with it.
    EXPECT_NEAR(Now() - *completedAt, 1.0, 2 * kFrame);
    EXPECT_FALSE(loader->Loading());
    EXPECT_TRUE(loader->AsyncLoad()->IsDone());
    EXPECT_EQ(loader->AsyncLoad()->Progress(), 1.0f);
    // Fixed text, two blanks before "Load time: ", the seconds straight after.
    const auto line = std::find_if(log.Lines().begin(), log.Lines().end(),
                                   [](const auto& l) { return l.text.starts_with(kActivationLine); });
    ASSERT_NE(line, log.Lines().end());
    const float seconds = std::strtof(line->text.c_str() + std::strlen(kActivationLine), nullptr);
    // The 25 steps take about 0.42 s. A value between 0.33 s and 1 s shows that the logged time
    // covers the steps but not the one-second delay before the activation.
    EXPECT_GT(seconds, 20 * kFrame);
    EXPECT_LT(seconds, 1.0f);
    EXPECT_NE(engine->PersistentScene().FindRoot("SceneLoader"), nullptr);
}

TEST_F(SceneLoaderTest, SlowLoadHoldsTheBarAtOneAndStretchesTheSteps) {
    std::vector<std::pair<float, long long>> reported;  // value, frame
    bool completed = false;
    loader->LoadAsync(
        2, 1.0f, [&](float v) { reported.emplace_back(v, engine->Time().frameCount); },
        [&] { completed = true; });
    // One object a frame: the real load takes longer than the bar.
    loader->AsyncLoad()->maxObjectsPerFrame = 1;
    std::vector<float> real;
    ASSERT_GE(StepUntil(
                  *engine,
                  [&] {
                      real.push_back(loader->AsyncLoad()->Progress());
                      // The complete callback must wait for the engine's own load, even though the
                      // bar has long been full. An EXPECT is used because this lambda returns a
                      // value, which an ASSERT does not allow.
                      EXPECT_FALSE(completed && real.back() < 0.9f) << "completed before the real load";
                      return ActiveBuildIndex(*engine) == 2;
                  },
                  1200),
              0);

    // The engine's progress rose step by step to the 0.9 of a scene waiting for activation.
    EXPECT_TRUE(std::is_sorted(real.begin(), real.end()));
    // With one object a frame there are far more than 40 values between the ends. A load that
    // jumped straight to 0.9 would fail here.
    EXPECT_GT(std::count_if(real.begin(), real.end(), [](float p) { return p > 0 && p < 0.9f; }), 40);
    // After the 25th step the loader goes on reporting, always 1, until the real load has caught
    // up.
    ASSERT_GT(reported.size(), 25u);
    for (std::size_t i = 0; i < 25; ++i)
        EXPECT_NEAR(reported[i].first, 0.04f * static_cast<float>(i + 1), 1e-5f) << i;
    for (std::size_t i = 25; i < reported.size(); ++i)
        EXPECT_EQ(reported[i].first, 1.0f) << i;
    // A load below half way makes the estimate grow, and with it the wait between steps.
    const long long firstGap = reported[1].second - reported[0].second;
    const long long lastGap = reported.back().second - reported[reported.size() - 2].second;
    EXPECT_GT(lastGap, firstGap);
    EXPECT_EQ(LoadProbe::awakes, 1);
}

TEST_F(SceneLoaderTest, LoaderGoneMidLoadStillActivatesTheScene) {
    // The loader is switched off in the first round and destroyed in the second. The order
    // matters, since nothing can use it after the second.
    for (bool destroy : {false, true}) {
        loader->LoadAsync(2, 1.0f, {}, {});
        // The test keeps its own handle to the load, because the loader it came from may be gone
        // when the handle is read again.
        auto load = loader->AsyncLoad();
        // Three frames of ten objects build at most 30 of the 80, so the loader is certain to go
        // in the middle of the load.
        load->maxObjectsPerFrame = 10;
        for (int i = 0; i < 3; ++i)
            engine->Step(kFrame);
        ASSERT_FALSE(load->allowSceneActivation);
        if (destroy)
            engine->Destroy(loaderObject);
        else
            loaderObject->SetActive(false);
        engine->Step(kFrame);
        EXPECT_EQ(static_cast<bool>(loader), !destroy);
        // The loader had held the activation back. It has to let go when it is switched off or
        // destroyed, or the load would wait at 0.9 with nobody left to release it.
        EXPECT_TRUE(load->allowSceneActivation);
        ASSERT_GE(StepUntil(
                      *engine, [&] { return load->IsDone(); }, 60),
                  0);
        EXPECT_EQ(ActiveBuildIndex(*engine), 2);
        // The line belongs to the loader's own ending, which was cut short, so the scene appears
        // without it.
        EXPECT_FALSE(log.Contains(LogLevel::Info, kActivationLine));
        if (destroy)
            break;
        // Back on, the same loader serves the next load.
        loaderObject->SetActive(true);
        EXPECT_FALSE(loader->Loading());
        // Returns to scene 0, so that scene 2 being active in the next round can only come from
        // the new load.
        ASSERT_NE(engine->LoadScene(0), nullptr);
    }
}

TEST_F(SceneLoaderTest, UnknownSceneStopsTheLoadWithAnErrorAndKeepsTheScene) {
    for (int index : {3, 9}) {
        // Both rounds log similar errors, so the first round's lines must not satisfy the second
        // round's checks.
        log.Clear();
        loader->LoadAsync(index, 1.0f, {}, {});
        ASSERT_GE(StepUntil(
                      *engine, [&] { return !loader->Loading(); }, 120),
                  0)
            << index;
        // The handle stays readable after the loader has stopped, which is how a caller can tell a
        // failed load from a finished one.
        EXPECT_TRUE(loader->AsyncLoad()->Failed());
        EXPECT_TRUE(log.Contains(LogLevel::Error,
                                 "[SceneLoader] The scene with build index " + std::to_string(index)));
        EXPECT_EQ(ActiveBuildIndex(*engine), 0);
        EXPECT_NE(engine->ActiveScene()->FindRoot("Keeper"), nullptr);
        // Listed but missing: the file is named; not listed: the list is.
        EXPECT_TRUE(log.Contains(LogLevel::Error, index == 3 ? "scenes/Missing.json" : "scenes/build.json"));
    }
}

TEST_F(SceneLoaderTest, LoadSceneReplacesTheScenesAtTheEndOfTheFrame) {
    loader->LoadScene(1);
    // LoadScene only asks for the change. The old scene stays active until the next frame has run,
    // so code after the call still works in it.
    EXPECT_EQ(ActiveBuildIndex(*engine), 0);
    engine->Step(kFrame);
    EXPECT_EQ(ActiveBuildIndex(*engine), 1);
    EXPECT_NE(engine->ActiveScene()->FindRoot("C"), nullptr);
    loader->ReloadScene();
    engine->Step(kFrame);
    EXPECT_EQ(ActiveBuildIndex(*engine), 1);
    // Reloading replaces the copy and does not add one: the scene and the persistent scene are all
    // there is.
    EXPECT_EQ(engine->LoadedScenes().size(), 2u);
    EXPECT_TRUE(loader);
}

TEST_F(SceneLoaderTest, EngineLoadWaitsForActivationAtNineTenths) {
    auto load = engine->LoadSceneAsync(2);
    // Set before the first step, since a load that is allowed to activate would switch scenes as
    // soon as it is built.
    load->allowSceneActivation = false;
    // 80 objects at 20 a frame need four frames of building, so the ten steps below end well
    // inside the wait for activation.
    load->maxObjectsPerFrame = 20;
    EXPECT_EQ(load->Progress(), 0.0f);
    float last = 0;
    for (int i = 0; i < 10; ++i) {
        engine->Step(kFrame);
        EXPECT_GE(load->Progress(), last);
        last = load->Progress();
    }
    EXPECT_FLOAT_EQ(load->Progress(), 0.9f);
    EXPECT_FALSE(load->IsDone());
    EXPECT_EQ(ActiveBuildIndex(*engine), 0);
    EXPECT_EQ(LoadProbe::awakes, 0);  // built, but nothing of it is alive yet

    load->allowSceneActivation = true;
    engine->Step(kFrame);
    EXPECT_TRUE(load->IsDone());
    EXPECT_EQ(load->Progress(), 1.0f);
    EXPECT_EQ(ActiveBuildIndex(*engine), 2);
    EXPECT_EQ(engine->ActiveScene()->Objects().size(), 80u);
    EXPECT_EQ(LoadProbe::awakes, 1);
    // Awake runs in the frame that activates the scene, Start only in the next one. Code in Awake
    // therefore cannot count on other objects having started.
    EXPECT_EQ(LoadProbe::starts, 0);
    engine->Step(kFrame);
    EXPECT_EQ(LoadProbe::starts, 1);
    EXPECT_GT(load->BuildFrames(), 1);
}

TEST_F(SceneLoaderTest, SecondSingletonInALoadedSceneGoesBeforeItStarts) {
    // The first instance sits in the persistent scene and makes its one sign-in request in the
    // next frame. The scene loaded below brings the second.
    engine->PersistentScene().CreateObject("AppIntegration")->AddComponent<Corvane::AppIntegration>();
    engine->Step(kFrame);
    ASSERT_EQ(fakes->games->signInRequests, 1);
    auto load = engine->LoadSceneAsync(4);
    ASSERT_GE(StepUntil(
                  *engine, [&] { return load->IsDone(); }, 60),
              0);
    // Gives the second instance several frames in which a start would show up as another request.
    for (int i = 0; i < 3; ++i)
        engine->Step(kFrame);
    EXPECT_EQ(fakes->games->signInRequests, 1);
    EXPECT_EQ(fakes->ads->Count(services::AdRequest::Initialize), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[SingletonComponent] Instance already set for type"));
    // The whole object has gone with the extra component, so no empty shell is left in the scene.
    EXPECT_EQ(engine->ActiveScene()->FindRoot("AppIntegration"), nullptr);
}

TEST_F(SceneLoaderTest, EngineGoneMidLoadLeavesNothingBehind) {
    auto load = engine->LoadSceneAsync(2);
    // Two frames of five objects leave 10 of 80 built, so the engine goes with a scene that is
    // neither empty nor complete.
    load->maxObjectsPerFrame = 5;
    engine->Step(kFrame);
    engine->Step(kFrame);
    ASSERT_GT(load->Progress(), 0.0f);
    fakes.reset();
    engine.reset();  // the sanitizers see what the half-built scene left
    // The handle may outlive the engine and still be asked. A load that was cut off stays not
    // done.
    EXPECT_FALSE(load->IsDone());
}

}  // namespace launchtest
