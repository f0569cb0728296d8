/*
 * Checks the order in which a screen manager hides, stacks, announces and shows screens, and what
 * can be seen and touched while transitions run. TestScreen and the fixture's listeners write into
 * one shared list, calls, so screen calls, transition events and manager events can be compared as
 * a single sequence. A direct call to the manager fills that list before it returns, while alpha,
 * position and input flags of animated screens change over later frames, stepped by Frames and
 * Settle. Screens and listeners must be in place before the manager's first frame, which performs
 * the start-up. A second fixture loads both managers from scene files written to a temporary
 * folder.
 */
#include "framework/ScreenManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UISystem.h"
#include "framework/PopupManager.h"
#include "framework/ScreenLayout.h"
#include "services/FakeServices.h"
#include "services/Services.h"

using namespace engine;
using Pellmoor::PopupManager;
using Pellmoor::ScreenLayout;
using Pellmoor::ScreenManager;
using Transition = ScreenLayout::TransitionInfo;

namespace {

constexpr float kFrame = 1 / 60.0f;

// A screen that writes down every call the manager makes on it.
class TestScreen : public ScreenLayout {
public:
    // Has to run before the manager's first frame, because Initialize and the other overrides
    // write through callLog without a null check. The list belongs to the fixture.
    void Setup(std::string screenId, std::vector<std::string>* callLog) {
        id = std::move(screenId);
        calls = callLog;
    }
    // With true, the back key makes the manager go back by itself; with false, the manager calls
    // OnBackPressed and leaves the move to the screen.
    void SetImmediateBack(bool value) { immediateBack = value; }

    void Initialize() override { calls->push_back(id + ":Initialize"); }
    // The call is written down before the base class runs, because the base fires onTransition
    // inside Show. The other order would put "game:onShowTransition" ahead of "game:Show". Hide
    // follows the same rule.
    void Show(bool back, bool immediate) override {
        calls->push_back(id + ":Show" + Flags(back, immediate));
        ScreenLayout::Show(back, immediate);
    }
    void Hide(bool back, bool immediate) override {
        calls->push_back(id + ":Hide" + Flags(back, immediate));
        ScreenLayout::Hide(back, immediate);
    }
    // Only records the call and does not navigate, so a test can tell that the manager handed the
    // key over and did nothing more.
    void OnBackPressed() override { calls->push_back(id + ":OnBackPressed"); }

private:
    // Each flag adds its own leading space, so with neither set the entry is plain "game:Show",
    // and an immediate hide at start-up reads "main:Hide immediate".
    static std::string Flags(bool back, bool immediate) {
        return std::string(back ? " back" : "") + (immediate ? " immediate" : "");
    }
    std::vector<std::string>* calls = nullptr;
};

// animate has to be set here: a default Transition does not animate, and the test of instant
// switching relies on that.
Transition Fade(float seconds) {
    Transition t;
    t.animate = true;
    t.animationType = Transition::Type::Fade;
    t.animationDuration = seconds;
    return t;
}

Transition Swipe(float seconds) {
    Transition t = Fade(seconds);
    t.animationType = Transition::Type::Swipe;
    return t;
}

class ScreenManagerTest : public ::testing::Test {
protected:
    ScreenManagerTest() {
        ui->SetScreenSize(Vec2{1080, 1920});
        SceneObject* c = scene.CreateObject("Canvas", std::make_unique<UIRect>());
        c->AddComponent<UICanvas>();
        canvas = static_cast<UIRect*>(c->GetTransform());
        // Gives the canvas its size before any screen is attached; the swipe tests measure
        // distances in its width of 1080.
        ui->UpdateLayout();
        scene.CreateObject("Popups")->AddComponent<PopupManager>();
    }

    // A full-canvas screen; the default transitions fade over 0.25 s.
    TestScreen* AddScreen(const std::string& id, Transition show = Fade(0.25f),
                          Transition hide = Fade(0.25f)) {
        SceneObject* o = scene.CreateObject(id, std::make_unique<UIRect>());
        auto* rect = static_cast<UIRect*>(o->GetTransform());
        rect->SetParent(canvas, false);
        // Anchors at opposite corners with no size delta make the screen as large as the canvas,
        // so one screen width in the swipe tests is 1080.
        rect->SetAnchors({0, 0}, {1, 1});
        rect->SetSizeDelta({0, 0});
        auto* screen = o->AddComponent<TestScreen>();
        screen->Setup(id, &calls);
        // The transitions are assigned before the listeners are added, since onTransition is part
        // of the transition and assigning the whole struct later would overwrite it.
        screen->showTransition = std::move(show);
        screen->hideTransition = std::move(hide);
        screen->showTransition.onTransition.AddListener(
            [this, id] { calls.push_back(id + ":onShowTransition"); });
        screen->hideTransition.onTransition.AddListener(
            [this, id] { calls.push_back(id + ":onHideTransition"); });
        return screen;
    }

    // Three screens, the manager, and its first frame (start-up).
    void StartThreeScreens() {
        home = AddScreen("main");
        game = AddScreen("game");
        knife = AddScreen("knife_screen");
        StartManager();
    }
    void StartManager() {
        manager = scene.CreateObject("Screens")->AddComponent<ScreenManager>();
        // Some tests create only one or two of the screens; the null pointers of the others are
        // skipped, so the manager's list holds no empty entry from here.
        for (TestScreen* s : {home, game, knife})
            if (s)
                manager->screens.emplace_back(s);
        // The stack size is written at the moment of the event, which shows whether the stack was
        // changed before or after the switch was announced.
        manager->OnSwitchingScreens.AddListener([this](const std::string& from, const std::string& to) {
            calls.push_back("switching " + from + ">" + to + " stack " +
                            std::to_string(manager->BackStack().size()));
        });
        manager->OnShowingScreen.AddListener(
            [this](const std::string& id) { calls.push_back("showing " + id); });
        // The first frame runs the start-up. The lists are cleared after it, so a test sees only
        // what its own actions cause; the start-up test does not use this helper for that reason.
        engine.Step(kFrame);
        calls.clear();
        log.Clear();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine.Step(kFrame);
    }
    // 30 frames are half a second, twice the 0.25 s (15 frames) of the default transitions, so
    // both the hide and the show have ended.
    void Settle() { Frames(30); }
    // The injected key is handled in the following step, so the result can be read as soon as this
    // returns.
    void PressBack() {
        input->InjectBack();
        engine.Step(kFrame);
    }

    // Usable only after the manager's first frame: a screen has no FadeGroup before it, and the
    // pointer is used unchecked. The same holds for Visible and Hidden.
    static float Alpha(const ScreenLayout* s) { return s->GetComponent<FadeGroup>()->Alpha(); }
    // Visible and Hidden are not opposites. In the middle of a fade the alpha is between 0 and 1
    // and both are false, so a test must check the one it means.
    static bool Visible(const ScreenLayout* s) {
        const FadeGroup* g = s->GetComponent<FadeGroup>();
        return g->Alpha() == 1 && g->Interactable() && g->BlocksInput();
    }
    static bool Hidden(const ScreenLayout* s) {
        const FadeGroup* g = s->GetComponent<FadeGroup>();
        return g->Alpha() == 0 && !g->Interactable() && !g->BlocksInput();
    }
    static float X(const ScreenLayout* s) { return s->RectT()->AnchoredPosition().x; }

    using Calls = std::vector<std::string>;

    // The order of these members matters: scene, input, ui and fakes are all initialised from
    // engine, and the constructor's body already uses ui and scene.
    Engine engine;
    Scene& scene = engine.CreateScene("Main", 1);
    InputSystem* input = engine.AddSystem<InputSystem>();
    UISystem* ui = engine.AddSystem<UISystem>();
    services::FakeServices fakes{&engine};
    LogCapture log;
    UIRect* canvas = nullptr;
    ScreenManager* manager = nullptr;
    TestScreen* home = nullptr;
    TestScreen* game = nullptr;
    TestScreen* knife = nullptr;
    Calls calls;
};

TEST_F(ScreenManagerTest, StartUpHidesEveryScreenAtOnceAndShowsHome) {
    home = AddScreen("main");
    game = AddScreen("game");
    manager = scene.CreateObject("Screens")->AddComponent<ScreenManager>();
    manager->screens = {home, game};
    manager->OnShowingScreen.AddListener([this](const std::string& id) { calls.push_back("showing " + id); });
    // The screen starts without a FadeGroup; it has one after the start-up frame, as the checks
    // further down show.
    EXPECT_EQ(home->GetComponent<FadeGroup>(), nullptr);

    engine.Step(kFrame);
    // Screens are initialised and hidden one by one in list order, and home is shown only after
    // the last of them, so every screen is ready before the first one appears.
    EXPECT_EQ(calls, (Calls{"main:Initialize", "main:Hide immediate", "main:onHideTransition",
                            "game:Initialize", "game:Hide immediate", "game:onHideTransition",
                            "main:Show immediate", "main:onShowTransition", "showing main"}));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[ScreenController] Showing screen main"));
    EXPECT_EQ(manager->CurrentScreenId(), "main");
    EXPECT_TRUE(manager->BackStack().empty());
    // The immediate hide still has its end to run; it must not blank the home screen.
    Frames(3);
    EXPECT_TRUE(Visible(home));
    EXPECT_TRUE(Hidden(game));
    // A hidden screen keeps its object active; it is the FadeGroup that makes it unseen and
    // untouchable.
    EXPECT_TRUE(game->GetSceneObject()->ActiveSelf());
}

TEST_F(ScreenManagerTest, ForwardThenBackRestoresHomeAndEmptiesTheStack) {
    StartThreeScreens();
    manager->Show("game");
    // The old screen hides, is pushed, then the switch is told, then the new screen shows.
    EXPECT_EQ(calls, (Calls{"main:Hide", "main:onHideTransition", "switching main>game stack 1", "game:Show",
                            "game:onShowTransition", "showing game"}));
    EXPECT_EQ(manager->BackStack(), (Calls{"main"}));
    // Both are up while the fade runs; the old one is still touchable until it ends.
    Frames(5);
    EXPECT_TRUE(home->GetComponent<FadeGroup>()->Interactable());
    EXPECT_GT(Alpha(home), 0);
    EXPECT_LT(Alpha(game), 1);
    Settle();
    EXPECT_TRUE(Hidden(home));
    EXPECT_TRUE(Visible(game));

    calls.clear();
    manager->Back();
    // Back takes the entry off before it announces the switch, so a listener already sees an empty
    // stack.
    EXPECT_EQ(calls, (Calls{"game:Hide back", "game:onHideTransition", "switching game>main stack 0",
                            "main:Show back", "main:onShowTransition", "showing main"}));
    EXPECT_EQ(manager->CurrentScreenId(), "main");
    EXPECT_TRUE(manager->BackStack().empty());
    Settle();
    EXPECT_TRUE(Visible(home));
    EXPECT_TRUE(Hidden(game));

    calls.clear();
    log.Clear();
    // With nothing to go back to, the warning is the only effect: the current screen is not
    // hidden, not even for a moment.
    manager->Back();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "[ScreenController] There is no screen on the back stack to go back to."));
    EXPECT_EQ(manager->CurrentScreenId(), "main");
}

TEST_F(ScreenManagerTest, ShowingTheCurrentScreenDoesNothingButBackToItShowsItAgain) {
    StartThreeScreens();
    manager->Show("main");
    manager->ShowScreen("main", false);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.Lines().empty());

    manager->Show("game");              // stack: main
    manager->ShowScreen("main", true);  // back to main without touching the stack
    EXPECT_EQ(manager->BackStack(), (Calls{"main"}));
    Settle();
    calls.clear();
    // The stack names the screen that is already up, so main is hidden and shown again by one
    // call. The rule that showing the current screen does nothing must not stop this, and the show
    // has to win over the hide.
    manager->Back();
    EXPECT_EQ(calls, (Calls{"main:Hide back", "main:onHideTransition", "switching main>main stack 0",
                            "main:Show back", "main:onShowTransition", "showing main"}));
    Settle();
    EXPECT_TRUE(Visible(home));
}

TEST_F(ScreenManagerTest, UnknownScreenIsLoggedTwiceAndChangesNothing) {
    StartThreeScreens();
    manager->Show("game");
    calls.clear();
    log.Clear();
    // The id is looked up before anything is hidden or pushed, so a wrong id leaves the screen and
    // the stack as they were. The info line still comes first, since it is written before the
    // lookup.
    manager->Show("shop");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(manager->CurrentScreenId(), "game");
    EXPECT_EQ(manager->BackStack(), (Calls{"main"}));
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0].text, "[ScreenController] Showing screen shop");
    EXPECT_EQ(log.Lines()[1].level, LogLevel::Error);
    EXPECT_EQ(log.Lines()[1].text, "[ScreenTransitionController] No Screen exists with the id shop");
    EXPECT_EQ(log.Lines()[2].level, LogLevel::Error);
    EXPECT_EQ(log.Lines()[2].text, "[ScreenController] Could not find screen with the given screenId: shop");
}

TEST_F(ScreenManagerTest, ShowScreenFlagDecidesPushAndDirection) {
    StartThreeScreens();
    manager->ShowScreen("game", false);
    EXPECT_EQ(manager->BackStack(), (Calls{"main"}));
    calls.clear();
    manager->ShowScreen("knife_screen", true);
    EXPECT_EQ(manager->BackStack(), (Calls{"main"}));
    // A switch writes six entries: the hide, its event, the switch, the show, its event and the
    // showing. The hide is therefore at 0 and the show at 3.
    EXPECT_EQ(calls[0], "game:Hide back");
    EXPECT_EQ(calls[3], "knife_screen:Show back");
}

TEST_F(ScreenManagerTest, BackToAndHomeCutTheStack) {
    StartThreeScreens();
    manager->Show("game");
    manager->Show("knife_screen");
    manager->Show("main");  // stack: main, game, knife_screen
    // The stack is cut at the named entry, which goes too: main, game, knife_screen becomes main,
    // as game is now the current screen.
    manager->BackTo("game");
    EXPECT_EQ(manager->CurrentScreenId(), "game");
    EXPECT_EQ(manager->BackStack(), (Calls{"main"}));

    // Not on the stack: the stack empties and home is shown.
    manager->Show("knife_screen");
    manager->BackTo("shop");
    EXPECT_EQ(manager->CurrentScreenId(), "main");
    EXPECT_TRUE(manager->BackStack().empty());
    calls.clear();
    manager->BackTo("shop");  // already home
    EXPECT_TRUE(calls.empty());

    // Home from two moves deep: back-direction transitions, empty stack.
    manager->Show("game");
    manager->Show("knife_screen");
    calls.clear();
    // Home announces the switch while the two old entries are still on the stack and empties it
    // afterwards, unlike Back. A listener that reads BackStack during this event sees "stack 2".
    manager->Home();
    EXPECT_EQ(calls, (Calls{"knife_screen:Hide back", "knife_screen:onHideTransition",
                            "switching knife_screen>main stack 2", "main:Show back", "main:onShowTransition",
                            "showing main"}));
    EXPECT_TRUE(manager->BackStack().empty());
    calls.clear();
    manager->Home();
    EXPECT_TRUE(calls.empty());
    Settle();
    EXPECT_TRUE(Visible(home));
    EXPECT_TRUE(Hidden(game));
    EXPECT_TRUE(Hidden(knife));
}

TEST_F(ScreenManagerTest, ReversingMidTransitionLeavesTheReturningScreenVisible) {
    StartThreeScreens();
    manager->Show("game");
    Frames(5);
    // The hide of main is a third done when main is shown again. If its end still ran at frame 15,
    // it would blank the screen that has just returned.
    manager->Back();
    Settle();
    EXPECT_TRUE(Visible(home));
    EXPECT_TRUE(Hidden(game));
}

TEST_F(ScreenManagerTest, TransitionsWithoutAnimationSwitchAtOnceAndStillFire) {
    home = AddScreen("main", Transition{}, Transition{});
    game = AddScreen("game", Transition{}, Transition{});
    StartManager();
    manager->Show("game");
    // No frame has been stepped since Show, so the end state must have been set inside the call
    // itself. Entries 1 and 4 are the two transition events.
    EXPECT_TRUE(Hidden(home));
    EXPECT_TRUE(Visible(game));
    EXPECT_EQ(calls[1], "main:onHideTransition");
    EXPECT_EQ(calls[4], "game:onShowTransition");
}

// Signs give the side: 1 is one width to the right, -1 one to the left. Forward, the new screen
// starts at 1 × 1080 and the old one ends at -1 × 1080; going back mirrors both.
struct SwipeCase {
    const char* name;
    bool back;
    float showFrom, hideTo;  // in screen widths
};

class ScreenSwipeTest : public ScreenManagerTest, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(ScreenSwipeTest, NewScreenSlidesInAndOldOneOut) {
    const SwipeCase& c = GetParam();
    home = AddScreen("main", Swipe(0.25f), Swipe(0.25f));
    game = AddScreen("game", Swipe(0.25f), Swipe(0.25f));
    StartManager();
    EXPECT_EQ(X(home), 0);
    manager->ShowScreen("game", c.back);
    // Both start at their first value at once.
    EXPECT_FLOAT_EQ(X(game), c.showFrom * 1080);
    EXPECT_FLOAT_EQ(X(home), 0);
    Frames(8);
    // After 8 of 15 frames the new screen is still on the side it came from, whichever that is:
    // the product of position and direction is positive both for 1 and for -1. The old screen is
    // checked in the same way against the side it leaves by.
    EXPECT_GT(X(game) * c.showFrom, 0);
    EXPECT_LT(std::abs(X(game)), 1080);
    EXPECT_GT(X(home) * c.hideTo, 0);
    Settle();
    EXPECT_FLOAT_EQ(X(game), 0);
    // The old screen stays parked one width away after its swipe, so a later show has to bring it
    // back to 0 itself.
    EXPECT_FLOAT_EQ(X(home), c.hideTo * 1080);
    EXPECT_TRUE(Visible(game));
    EXPECT_TRUE(Hidden(home));
}

INSTANTIATE_TEST_SUITE_P(Directions, ScreenSwipeTest,
                         ::testing::Values(SwipeCase{"Forward", false, 1, -1},
                                           SwipeCase{"Back", true, -1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenManagerTest, ScreenThatFadesInButSwipesOutComesBackInPlace) {
    home = AddScreen("main", Fade(0.25f), Swipe(0.25f));
    game = AddScreen("game", Swipe(0.25f), Fade(0.25f));
    StartManager();
    Frames(3);
    // The start-up hid home by swiping it away; its fade-in must undo that and not be undone.
    EXPECT_TRUE(Visible(home));
    EXPECT_FLOAT_EQ(X(home), 0);

    manager->Show("game");
    Settle();
    EXPECT_TRUE(Hidden(home));
    EXPECT_TRUE(Visible(game));
    // Three reversals in a row leave ends of older fades and swipes pending on both screens. Only
    // the last call may decide the outcome: main at x = 0 and visible, game hidden.
    manager->Back();
    Frames(5);
    manager->Show("game");  // turned round before the fade of game's hide ended
    Frames(5);
    manager->Back();
    Settle();
    EXPECT_TRUE(Visible(home));
    EXPECT_FLOAT_EQ(X(home), 0);
    EXPECT_TRUE(Hidden(game));
}

TEST_F(ScreenManagerTest, BackKeyGoesBackHandsOverOrQuits) {
    StartThreeScreens();
    manager->Show("game");
    Settle();
    PressBack();  // immediate back
    EXPECT_EQ(manager->CurrentScreenId(), "main");
    EXPECT_EQ(fakes.host->quits, 0);

    // The key is pressed while game is still fading in, and it must reach game all the same, since
    // the current screen changes as soon as Show is called.
    game->SetImmediateBack(false);
    manager->Show("game");
    calls.clear();
    PressBack();
    EXPECT_EQ(calls, (Calls{"game:OnBackPressed"}));
    EXPECT_EQ(manager->CurrentScreenId(), "game");

    manager->Home();
    Settle();
    // At home with an empty stack the key asks the host to quit; the fake host only counts the
    // request, so the test can go on.
    PressBack();
    EXPECT_EQ(fakes.host->quits, 1);
    EXPECT_EQ(manager->CurrentScreenId(), "main");
    Frames(2);  // the key counts in its own frame only
    EXPECT_EQ(fakes.host->quits, 1);
}

TEST_F(ScreenManagerTest, BackKeyBelongsToAnAdvertisementCoveringTheScreen) {
    StartThreeScreens();
    // Keeps the advertisement open until CloseAd, so it surely covers the screen when the key is
    // pressed.
    fakes.ads->adsEndThemselves = false;
    services::Services::Ads().ShowInterstitial();
    Frames(2);
    ASSERT_TRUE(services::Services::BlocksInput());
    PressBack();
    EXPECT_EQ(fakes.host->quits, 0);
    fakes.ads->CloseAd();
    Frames(3);
    // The same key on the same screen now quits, which shows that it was the advertisement that
    // held back the first press.
    PressBack();
    EXPECT_EQ(fakes.host->quits, 1);
}

TEST_F(ScreenManagerTest, BackKeyWithoutAnyScreenShownIsOnlyLogged) {
    game = AddScreen("game");
    StartManager();  // home id "main" names no screen
    // The manager does not fall back to another screen: game is in its list, yet nothing is shown
    // and the current id is empty.
    EXPECT_EQ(manager->CurrentScreenId(), "");
    PressBack();
    EXPECT_EQ(fakes.host->quits, 0);
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning, "[ScreenController] No screen is shown to take the back key."));
}

// The authored form: both managers, screens and a popup from a scene file.
class ScreenSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldRoot = Content::Root();
        // The process id in the folder name keeps test processes that run at the same time from
        // writing into each other's files.
        root = std::filesystem::path(testing::TempDir()) / ("screens-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "scenes");
        // The order in this list gives the scene indices, so LoadScene(1) opens Main.json, which
        // the test writes itself. Each temporary stream closes at the end of its statement, so the
        // file is complete before the engine reads it.
        std::ofstream(root / "scenes/build.json")
            << R"({"scenes": ["scenes/Launch.json", "scenes/Main.json"]})";
        std::ofstream(root / "scenes/Launch.json") << R"({"name": "Launch", "objects": []})";
        Content::SetRoot(root.string());
    }
    void TearDown() override {
        // The old root is put back before the folder is deleted, so the content root does not
        // point at a folder that is gone.
        Content::SetRoot(oldRoot);
        std::filesystem::remove_all(root);
    }

    std::string oldRoot;
    std::filesystem::path root;
    LogCapture log;
};

TEST_F(ScreenSceneTest, AuthoredManagersSwitchScreensAndCloseThePopupFirst) {
    // References are written as an object path, a colon and a component type, as in
    // "Canvas/Home:ScreenLayout". The popup starts inactive and allows the back key to close it,
    // which the first key press below depends on.
    std::ofstream(root / "scenes/Main.json") << R"({"name": "Main", "objects": [
  {"name": "Canvas", "rect": {}, "components": [{"type": "UICanvas"}], "children": [
    {"name": "Home", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
     "components": [{"type": "ScreenLayout", "fields": {"id": "home",
       "showTransition": {"animate": true, "animationType": "Swipe", "animationDuration": 0.2,
                          "animationStyle": "EaseOut"},
       "hideTransition": {"animate": true, "animationType": "Fade", "animationDuration": 0.2}}}]},
    {"name": "Play", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
     "components": [{"type": "ScreenLayout", "fields": {"id": "play", "immediateBack": true,
       "showTransition": {"animate": true, "animationType": "Swipe", "animationDuration": 0.2},
       "hideTransition": {"animate": false}}}]},
    {"name": "Settings", "active": false, "rect": {"sizeDelta": [600, 800]},
     "components": [{"type": "FadeGroup"}, {"type": "Popup", "fields": {"canAndroidBackClosePopup": true,
       "animDuration": 0.1, "animType": "FadeDown", "animContainer": "Canvas/Settings/Body"}}],
     "children": [{"name": "Body", "rect": {"anchoredPosition": [0, 40], "sizeDelta": [500, 600]}}]}
  ]},
  {"name": "Managers", "components": [
    {"type": "ScreenManager", "fields": {"homeScreenId": "home", "screens": ["Canvas/Home:ScreenLayout", "Canvas/Play:ScreenLayout"]}},
    {"type": "PopupManager", "fields": {"popupInfos": [{"popupId": "settings", "popup": "Canvas/Settings:Popup"}]}}
  ]}
]})";
    Engine engine;
    engine.AddSystem<InputSystem>();
    engine.AddSystem<UISystem>()->SetScreenSize(Vec2{1080, 1920});
    services::FakeServices fakes(&engine);
    ASSERT_NE(engine.LoadScene(1), nullptr);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
    engine.Step(kFrame);
    ScreenManager* screens = ScreenManager::Instance();
    ASSERT_NE(screens, nullptr);
    EXPECT_EQ(screens->HomeScreenId(), "home");
    EXPECT_EQ(screens->CurrentScreenId(), "home");

    screens->Show("play");
    // 20 frames are about 0.33 s, longer than the 0.2 s (12 frames) of the swipe and the fade, so
    // the switch is over before the popup opens.
    for (int i = 0; i < 20; ++i)
        engine.Step(kFrame);
    EXPECT_EQ(screens->BackStack(), (std::vector<std::string>{"home"}));
    PopupManager::Instance()->Show("settings");
    ASSERT_EQ(PopupManager::Instance()->ActivePopups().size(), 1u);

    Input::InjectBack();
    engine.Step(kFrame);  // the popup takes the key
    // The popup has left the active list after one frame, although its animation is set to 0.1 s,
    // or 6 frames. One press does one thing only: the screen below must not go back as well.
    EXPECT_TRUE(PopupManager::Instance()->ActivePopups().empty());
    EXPECT_EQ(screens->CurrentScreenId(), "play");
    Input::InjectBack();
    engine.Step(kFrame);  // back home
    EXPECT_EQ(screens->CurrentScreenId(), "home");
    // No popup is open and the stack is empty by now, so the third press falls through to the
    // host.
    Input::InjectBack();
    engine.Step(kFrame);
    EXPECT_EQ(fakes.host->quits, 1);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

}  // namespace
