/*
 * Runs the drawn advertisement and leaderboard views in an engine with input, UI and an off-screen
 * renderer, and checks them as a player would meet them. A test asks the ad or game service for
 * something, steps frames so that the view builds or updates its objects, then taps, presses back
 * or inspects those objects. The service owns its view, while the fixture keeps a plain pointer to
 * the ad view for looking inside. Under it all lies a full-screen game button whose counter tells
 * whether a tap got past the overlay. Timing is counted in frames of 1/60 s, and some steps also
 * save a picture for people to look at.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIEvents.h"
#include "engine/ui/UIGraphic.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UIText.h"
#include "services/AdOverlayView.h"
#include "services/LeaderboardOverlayView.h"
#include "services/LocalAdService.h"
#include "services/LocalGameServices.h"
#include "services/Services.h"

using namespace services;
using engine::LogCapture;
using engine::LogLevel;

namespace {

constexpr float kFrame = 1 / 60.0f;

// Creates the folder on demand. Nothing here deletes it, so the pictures remain after a run until
// a later one overwrites them.
std::string PicturePath(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / "corvane-services-pictures";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Corners 0 and 2 lie opposite each other, bottom left and top right, so their average is the
// middle: (0, 0) and (540, 960) give (270, 480). The object's transform must be a `UIRect`,
// because the cast does not check it.
engine::Vec2 CentreOf(engine::SceneObject* object) {
    auto corners = static_cast<engine::UIRect*>(object->GetTransform())->WorldCorners();
    return (corners[0] + corners[2]) * 0.5f;
}

// The drawn stand-ins in an engine with input, the UI and an off-screen renderer of the default
// window size, over a game canvas whose full-screen button counts the taps that reach the game.
class OverlayViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Content::SetRoot(CORVANE_CONTENT_DIR);
        Services::Reset();
        engine::RendererOptions options;
        // The tests tap fixed points such as (270, 480) and compare edges with 540 and 960, so a
        // change of size here has to be carried through to them.
        options.width = 540;
        options.height = 960;
        renderer = engine.AddSystem<engine::Renderer>(options);
        Services::AttachTo(engine);

        engine::SceneObject* game = scene.CreateObject("Game", std::make_unique<engine::UIRect>());
        game->AddComponent<engine::UICanvas>();
        engine::SceneObject* field = scene.CreateObject("Field", std::make_unique<engine::UIRect>());
        auto* rect = static_cast<engine::UIRect*>(field->GetTransform());
        rect->SetParent(game->GetTransform(), false);
        // Anchors from corner to corner with no extra size stretch the field over the whole
        // canvas, so a tap that no overlay takes lands on its button.
        rect->SetAnchors({0, 0}, {1, 1});
        rect->SetSizeDelta({0, 0});
        field->AddComponent<engine::Image>()->SetColor({0.2f, 0.16f, 0.36f, 1});
        field->AddComponent<engine::Button>()->AddListener([this] { ++gameTaps; });

        AdsConfig config = ServicesConfig::Load().ads;
        // Short, round times keep the frame counts readable: ready without a wait, a close button
        // after 60 frames, and a rewarded card that runs for 180.
        config.startupSeconds = 0;
        config.closeDelaySeconds = 1;
        config.rewardedSeconds = 3;
        ads = std::make_shared<LocalAdService>(config);
        auto adView = std::make_unique<AdOverlayView>(*ads);
        // Taken before the move below hands the view to the service, which must be kept alive for
        // this pointer to stay good.
        view = adView.get();
        ads->SetView(std::move(adView));
        Services::SetAds(ads);
        ads->Initialize({});
        Step();
    }
    void TearDown() override { Services::Reset(); }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            engine.Step(kFrame);
    }
    // Press and release go into separate frames, so a tap uses up two frames of any countdown that
    // is running.
    void Tap(engine::Vec2 at) {
        input->InjectPointerDown(at);
        Step();
        input->InjectPointerUp(at);
        Step();
    }
    // Draws without stepping the engine, so taking a picture does not move a countdown on. The
    // surface belongs to the caller and is freed here. A failed assertion leaves just this helper,
    // and the test goes on.
    void Picture(const std::string& name) {
        renderer->DrawFrame();
        SDL_Surface* picture = renderer->ReadPixels();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(IMG_SavePNG(picture, PicturePath(name).c_str()), 0);
        SDL_FreeSurface(picture);
    }
    // Call it while a card is up, since the path is searched from the card object. A path that is
    // not found gives null.
    engine::SceneObject* Part(const char* path) {
        engine::Transform* t = view->CardObject()->GetTransform()->Find(path);
        return t ? t->GetSceneObject() : nullptr;
    }

    LogCapture log;
    // The scene and the systems below are created from the engine in their initialisers, so it has
    // to be declared above them.
    engine::Engine engine;
    engine::Scene& scene = engine.CreateScene("Main");
    engine::InputSystem* input = engine.AddSystem<engine::InputSystem>();
    engine::UISystem* ui = engine.AddSystem<engine::UISystem>();
    engine::Renderer* renderer = nullptr;
    std::shared_ptr<LocalAdService> ads;
    AdOverlayView* view = nullptr;
    int gameTaps = 0;
};

}  // namespace

TEST_F(OverlayViewTest, InterstitialSwallowsTapsAndItsCloseButtonAppearsAfterTheDelay) {
    Tap({270, 480});
    ASSERT_EQ(gameTaps, 1) << "the game's button is reachable without an advertisement";

    int closed = 0;
    ads->ShowInterstitial([&] { ++closed; });
    Step();
    ASSERT_NE(view->CardObject(), nullptr);
    EXPECT_FALSE(Part("Close")->ActiveSelf());
    EXPECT_TRUE(Part("Countdown")->ActiveSelf());
    EXPECT_EQ(Part("Countdown/Seconds")->GetComponent<engine::Text>()->GetText(), "1");
    EXPECT_EQ(Part("Title")->GetComponent<engine::Text>()->GetText(), ads->Config().houseAds[0].title);
    Picture("interstitial_countdown.png");

    Tap({270, 480});
    EXPECT_EQ(gameTaps, 1) << "a tap on the card does not reach the game";
    // 60 frames are the full one-second delay, and the tap above has already used two more, so the
    // button is due by now.
    Step(60);
    ASSERT_TRUE(Part("Close")->ActiveSelf());
    Picture("interstitial.png");
    Tap(CentreOf(Part("Close")));
    EXPECT_FALSE(ads->Card());
    // The card is gone by the time the tap ends, yet the release must not fall through to the game
    // button underneath.
    EXPECT_EQ(gameTaps, 1) << "the closing tap belongs to the advertisement";
    // The closing callback is given one more frame to arrive after the card has gone.
    Step();
    EXPECT_EQ(closed, 1);
    Tap({270, 480});
    EXPECT_EQ(gameTaps, 2);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

// The back key does what the card's close button does, and nothing before the button shows:
// on every kind of card, the rewarded video included (closed early, so not watched).
class OverlayBackKeyTest : public OverlayViewTest, public ::testing::WithParamInterface<AdCard> {};

TEST_P(OverlayBackKeyTest, BackKeyClosesACardOnlyOnceItsCloseButtonShows) {
    const AdCard kind = GetParam();
    int closed = 0;
    std::vector<bool> answers;
    switch (kind) {
        case AdCard::AppOpen:
            ads->ShowAppOpen();
            break;
        case AdCard::Interstitial:
            ads->ShowInterstitial([&] { ++closed; });
            break;
        case AdCard::Rewarded:
            ads->ShowRewarded([&](bool watched) { answers.push_back(watched); });
            break;
    }
    Step();
    // With the frame before the loop this makes 56 frames, still short of the 60 that the close
    // delay takes. Back is pressed in each one, so a press let through too early would show at
    // once.
    for (int frame = 0; frame < 55; ++frame) {
        input->InjectBack();
        Step();
        ASSERT_TRUE(ads->Card()) << "closed by the back key " << frame + 1 << " frames in";
        ASSERT_FALSE(Part("Close")->ActiveSelf());
    }
    if (kind == AdCard::AppOpen)
        Picture("app_open_countdown.png");
    // Brings the total to 66 frames, past the delay of 60.
    Step(10);
    ASSERT_TRUE(Part("Close")->ActiveSelf());
    if (kind == AdCard::AppOpen)
        Picture("app_open.png");
    input->InjectBack();
    Step();
    EXPECT_FALSE(ads->Card());
    Step(2);
    // Just one kind of card answers through each variable. An app-open card takes no callback, so
    // both stay untouched. The rewarded card was closed after about 1 s of its 3 s, so it answers
    // false.
    EXPECT_EQ(closed, kind == AdCard::Interstitial ? 1 : 0);
    EXPECT_EQ(answers, kind == AdCard::Rewarded ? std::vector<bool>{false} : std::vector<bool>{});
}

INSTANTIATE_TEST_SUITE_P(Cards, OverlayBackKeyTest,
                         ::testing::Values(AdCard::AppOpen, AdCard::Interstitial, AdCard::Rewarded),
                         [](const auto& info) {
                             // Names each case after its card, so a failure reads `Rewarded` where
                             // it would otherwise show an index.
                             return info.param == AdCard::AppOpen        ? "AppOpen"
                                    : info.param == AdCard::Interstitial ? "Interstitial"
                                                                         : "Rewarded";
                         });

TEST_F(OverlayViewTest, RewardedCardFillsItsBarAndCountsDown) {
    std::vector<bool> answers;
    ads->ShowRewarded([&](bool watched) { answers.push_back(watched); });
    // 90 of 180 frames is 1.5 s, so the bar is half full. The 1.5 s left are shown as 2 s, rounded
    // up. One frame is worth about 0.006 of the bar, so the tolerance of 0.01 allows for being a
    // frame off.
    Step(90);
    auto* fill = Part("Progress/Fill")->GetComponent<engine::Image>();
    EXPECT_NEAR(fill->FillAmount(), 0.5f, 0.01f);
    EXPECT_NE(Part("Reward")->GetComponent<engine::Text>()->GetText().find("2 s"), std::string::npos);
    Picture("rewarded.png");
    // 181 frames in all, one more than the video takes. The card then closes by itself and answers
    // true, with no tap needed.
    Step(91);
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(view->CardObject(), nullptr);
}

TEST_F(OverlayViewTest, BannerSitsAtTheEdgeItWasAskedFor) {
    ads->ShowBanner(BannerPosition::Bottom);
    Step();
    ASSERT_NE(view->Banner(), nullptr);
    auto corners = static_cast<engine::UIRect*>(view->Banner()->GetTransform())->WorldCorners();
    // The y axis points up, so 0 is the bottom edge and corner 2 holds the top.
    EXPECT_NEAR(corners[0].y, 0, 0.5f);
    EXPECT_NEAR(corners[2].x - corners[0].x, 540, 0.5f) << "adaptive: the full width";
    Picture("banner.png");
    Tap({270, 40});
    EXPECT_EQ(gameTaps, 0) << "the banner takes its own taps";

    // Asked for without hiding the bottom banner first, so the request itself has to move it.
    ads->ShowBanner(BannerPosition::Top);
    Step();
    // The banner is fetched again, because the object looked at before may not be the one shown
    // now.
    corners = static_cast<engine::UIRect*>(view->Banner()->GetTransform())->WorldCorners();
    EXPECT_NEAR(corners[2].y, 960, 0.5f);
    ads->HideBanner();
    Step();
    EXPECT_EQ(view->Banner(), nullptr);
}

// Nothing of the banner shows through a full-screen card, whether the banner was up before the
// card or asked for while it shows (the home screen coming back under an app-open card); it
// is back once the card has gone.
TEST_F(OverlayViewTest, FullScreenCardCoversTheBanner) {
    for (const bool bannerFirst : {true, false}) {
        SCOPED_TRACE(bannerFirst ? "banner before the card" : "banner asked for under the card");
        if (bannerFirst)
            ads->ShowBanner(BannerPosition::Bottom);
        ads->ShowInterstitial({});
        Step();
        if (!bannerFirst)
            ads->ShowBanner(BannerPosition::Bottom);
        Step();
        ASSERT_NE(view->CardObject(), nullptr);
        // Casts at a point where the bottom banner would be, and the topmost hit has to be part of
        // the card.
        const engine::Graphic* top = engine::UIEvents::Raycast({270, 40});
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(top->GetTransform()->IsChildOf(view->CardObject()->GetTransform()));
        // Either is accepted: no banner object at all, or one that is switched off.
        EXPECT_TRUE(view->Banner() == nullptr || !view->Banner()->ActiveInHierarchy())
            << "the banner is drawn with the card";
        if (!bannerFirst)
            Picture("interstitial_with_banner_asked.png");
        // 70 frames are more than the one-second delay, so the back key is allowed to close the
        // card.
        Step(70);
        input->InjectBack();
        Step();
        ASSERT_FALSE(ads->Card());
        ASSERT_NE(view->Banner(), nullptr);
        EXPECT_TRUE(view->Banner()->ActiveInHierarchy());
        // Leaves no banner behind, so that the second pass really starts without one.
        ads->HideBanner();
        Step();
    }
}

TEST_F(OverlayViewTest, LeaderboardsViewShowsBothValuesAndClosesWithItsButton) {
    auto games = std::make_shared<LocalGameServices>(ServicesConfig::Load().gameServices);
    auto boardView = std::make_unique<LeaderboardOverlayView>(*games);
    LeaderboardOverlayView* boards = boardView.get();
    games->SetView(std::move(boardView));
    Services::SetGames(games);
    games->SignIn({});
    // The sign-in delay is as configured here, so it gets a full second. A score submitted while
    // signed out would be dropped and the row would stay empty.
    Step(60);
    games->SubmitScore(kBestScoreLeaderboard, 1234);

    games->ShowLeaderboards();
    Step();
    engine::SceneObject* root = boards->Root();
    ASSERT_NE(root, nullptr);
    // Each row is named `Row_` followed by the board's name, so the best score is read from
    // `Panel/Rows/Row_best_score/Score`.
    auto score = [&](const char* row) {
        return root->GetTransform()
            ->Find(std::string("Panel/Rows/") + row + "/Score")
            ->GetSceneObject()
            ->GetComponent<engine::Text>()
            ->GetText();
    };
    EXPECT_EQ(score("Row_best_score"), "1234");
    EXPECT_EQ(score("Row_stage"), "\u2014") << "the authored text of a board without a score";
    Picture("leaderboards.png");

    // A tap on the middle of the view neither closes it nor reaches the game button behind it.
    Tap({270, 480});
    EXPECT_TRUE(games->LeaderboardsOpen());
    EXPECT_EQ(gameTaps, 0);
    Tap(CentreOf(root->GetTransform()->Find("Panel/Close")->GetSceneObject()));
    EXPECT_FALSE(games->LeaderboardsOpen());
    // Checked without another step, so the objects must be gone by the end of the closing tap.
    EXPECT_EQ(boards->Root(), nullptr);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}
