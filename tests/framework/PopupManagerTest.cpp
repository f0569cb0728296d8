/*
 * Drives a PopupManager through whole show and hide cycles in a real engine, with a fake host that
 * counts quit requests. Tests first describe their popups with AddPopup, then call StartManagers,
 * which hands the collected list to the manager and runs one frame; Show, Hide and back presses
 * follow, with frames stepped by hand to reach a chosen point of an animation. Closing has two
 * stages: the callback and the removal from the open list happen within the Hide call, while
 * OnHidden and deactivation wait for the animation to end. TestPopup and Recorder write down what
 * each stage received so that order and counts can be checked.
 */
#include "framework/PopupManager.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UISystem.h"
#include "framework/Popup.h"
#include "framework/ScreenLayout.h"
#include "framework/ScreenManager.h"
#include "services/FakeServices.h"

using namespace engine;
using Pellmoor::Popup;
using Pellmoor::PopupBackground;
using Pellmoor::PopupData;
using Pellmoor::PopupManager;
using Pellmoor::ScreenLayout;
using Pellmoor::ScreenManager;
using AnimType = Popup::AnimType;

namespace {

// One frame at 60 per second. The default popup duration of 0.25 s is therefore 15 frames, the
// measure behind the frame counts used in the tests.
constexpr float kFrame = 1 / 60.0f;
// Not zero, so a body that comes to rest at the origin and not at its own place is noticed.
constexpr float kRestY = 40;
// Also the distance a slide covers, so the SlideUp and SlideDown cases use it as their offset.
constexpr float kBodyHeight = 600;

// The one screen the manager is given. With no popup open, a back press on it makes the fake host
// count a quit, which shows whether a popup let the key through.
class HomeScreen : public ScreenLayout {
public:
    HomeScreen() { id = "main"; }
};

// A popup that keeps what it was given and counts its closings.
class TestPopup : public Popup {
public:
    // The flag is set through this method because the tests reach the popup from outside the
    // class.
    void SetBackCloses(bool value) { canAndroidBackClosePopup = value; }
    void OnShowing(const PopupData& inData) override {
        // The base version runs first in this hook and in OnHiding, so the popup's own handling
        // stays in place and the recording only adds to it.
        Popup::OnShowing(inData);
        shown.push_back(inData);
    }
    void OnHiding() override {
        Popup::OnHiding();
        ++hidings;
        steps.push_back("hiding");
    }
    void OnHidden() override {
        // Tells the two ways a showing can end apart. After a finished animation the object is
        // already inactive and "hidden" is stored; when a new Show cuts the hide short, it is
        // still active.
        steps.push_back(GetSceneObject()->ActiveSelf() ? "hidden while active" : "hidden");
    }
    std::vector<PopupData> shown;
    int hidings = 0;
    // OnHiding and OnHidden in call order.
    std::vector<std::string> steps;
};

// How one closed-callback was called.
struct Closed {
    bool cancelled;
    PopupData outData;
};

class PopupManagerTest : public ::testing::Test {
protected:
    // The screen size and the layout pass come before any popup exists, so canvas already has its
    // rect when popups are placed under it.
    PopupManagerTest() {
        ui->SetScreenSize(Vec2{1080, 1920});
        SceneObject* c = scene.CreateObject("Canvas", std::make_unique<UIRect>());
        c->AddComponent<UICanvas>();
        canvas = static_cast<UIRect*>(c->GetTransform());
        ui->UpdateLayout();
    }

    // An inactive popup over the canvas with a fade group and, unless told otherwise, a body
    // resting at y = 40.
    TestPopup* AddPopup(const std::string& id, AnimType type, float duration = 0.25f, bool backCloses = true,
                        bool withBody = true) {
        SceneObject* o = scene.CreateObject(id, std::make_unique<UIRect>());
        o->GetTransform()->SetParent(canvas, false);
        // Switched off before its components are added, so the popup is hidden until the manager
        // shows it.
        o->SetActive(false);
        o->AddComponent<FadeGroup>();
        auto* popup = o->AddComponent<TestPopup>();
        popup->animType = type;
        popup->animDuration = duration;
        popup->SetBackCloses(backCloses);
        if (withBody) {
            SceneObject* body = scene.CreateObject(id + "Body", std::make_unique<UIRect>());
            auto* rect = static_cast<UIRect*>(body->GetTransform());
            rect->SetParent(o->GetTransform(), false);
            rect->SetSizeDelta({500, kBodyHeight});
            rect->SetAnchoredPosition({0, kRestY});
            // The rect that the zoom, slide and moving fade types animate. Without a body it stays
            // unset, the case SlideWithoutBodyIsLoggedAndStillCloses needs.
            popup->animContainer = rect;
        }
        infos.push_back({id, popup});
        return popup;
    }

    // The managers, created the way the scene does it: the popups are initialised on creation.
    void StartManagers() {
        SceneObject* o = scene.CreateObject("Managers");
        // Inactive while being put together, so that the popup list and the screen are filled in
        // before activation below starts the managers.
        o->SetActive(false);
        manager = o->AddComponent<PopupManager>();
        manager->popupInfos = infos;
        screens = o->AddComponent<ScreenManager>();
        SceneObject* h = scene.CreateObject("Home", std::make_unique<UIRect>());
        h->GetTransform()->SetParent(canvas, false);
        screens->screens.emplace_back(h->AddComponent<HomeScreen>());
        o->SetActive(true);
        engine.Step(kFrame);
        // Drops whatever start-up logged; tests that count log lines see only what they cause
        // themselves.
        log.Clear();
    }

    // The callback keeps a reference to the vector, so the vector has to live for as long as the
    // popup may still close.
    Popup::PopupClosed Recorder(std::vector<Closed>& into) {
        return [&into](bool cancelled, const PopupData& outData) { into.push_back({cancelled, outData}); };
    }

    // Gives plain pointers in the manager's own order, oldest first, so a whole list can be
    // compared in one check. A popup that was shown twice appears twice.
    std::vector<Popup*> Open() const {
        std::vector<Popup*> out;
        for (const auto& p : manager->ActivePopups())
            out.push_back(p.Get());
        return out;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine.Step(kFrame);
    }
    // Thirty frames are 0.5 s, twice the default duration, so an animation started just before has
    // ended.
    void Settle() { Frames(30); }
    // The injected key is only handled when a frame runs, so each press costs one step.
    void PressBack() {
        input->InjectBack();
        engine.Step(kFrame);
    }

    static bool Active(const Popup* p) { return p->GetSceneObject()->ActiveSelf(); }
    static float Alpha(const Popup* p) { return p->GetComponent<FadeGroup>()->Alpha(); }
    static UIRect* Body(const Popup* p) { return p->animContainer.Get(); }

    // The members below are built from the engine or refer to it, so it must stay first.
    Engine engine;
    Scene& scene = engine.CreateScene("Main", 1);
    InputSystem* input = engine.AddSystem<InputSystem>();
    UISystem* ui = engine.AddSystem<UISystem>();
    services::FakeServices fakes{&engine};
    LogCapture log;
    UIRect* canvas = nullptr;
    std::vector<PopupManager::PopupInfo> infos;
    PopupManager* manager = nullptr;
    ScreenManager* screens = nullptr;
};

TEST_F(PopupManagerTest, OpensByIdWithInputDataAndFadesIn) {
    TestPopup* settings = AddPopup("settings", AnimType::Fade);
    StartManagers();
    EXPECT_FALSE(Active(settings));

    // The input data is a list of values of any type, read back by position with the exact type
    // stored: a std::string at 0 and an int at 1.
    manager->Show("settings", PopupData{std::string("hello"), 3});
    EXPECT_TRUE(Active(settings));
    EXPECT_TRUE(settings->IsShowing());
    EXPECT_EQ(Open(), (std::vector<Popup*>{settings}));
    ASSERT_EQ(settings->shown.size(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(settings->shown[0].at(0)), "hello");
    EXPECT_EQ(std::any_cast<int>(settings->shown[0].at(1)), 3);
    // The first value of the fade is applied inside Show, before any frame has run, so the popup
    // never appears at full alpha for a moment.
    EXPECT_EQ(Alpha(settings), 0);
    Settle();
    EXPECT_EQ(Alpha(settings), 1);
    EXPECT_TRUE(Active(settings));
}

TEST_F(PopupManagerTest, UnknownIdIsLoggedAndOpensNothing) {
    TestPopup* settings = AddPopup("settings", AnimType::Fade);
    StartManagers();
    manager->Show("shop");
    EXPECT_TRUE(Open().empty());
    EXPECT_FALSE(Active(settings));
    // Exactly one line: the unknown id is reported once, and nothing else is logged.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_EQ(log.Lines()[0].text, "[PopupController] Popup with id shop does not exist");
}

TEST_F(PopupManagerTest, BackKeyClosesTheNewestPopupFirstThenReachesTheScreen) {
    TestPopup* failed = AddPopup("level_failed", AnimType::Zoom);
    TestPopup* message = AddPopup("message", AnimType::FadeDown);
    StartManagers();
    std::vector<Closed> failedClosed, messageClosed;
    // Opened first and so the older of the two; the back key must leave it alone until message has
    // gone.
    manager->Show("level_failed", {}, Recorder(failedClosed));
    manager->Show("message", PopupData{std::string("Not Enough Coins")}, Recorder(messageClosed));
    Settle();

    PressBack();
    ASSERT_EQ(messageClosed.size(), 1u);
    // Closing by the back key counts as cancelled and carries no out data.
    EXPECT_TRUE(messageClosed[0].cancelled);
    EXPECT_TRUE(messageClosed[0].outData.empty());
    EXPECT_TRUE(failedClosed.empty());
    // The list shrinks in the same frame as the press, although message is still animating out and
    // turns inactive only after Settle.
    EXPECT_EQ(Open(), (std::vector<Popup*>{failed}));
    Settle();
    EXPECT_FALSE(Active(message));
    EXPECT_TRUE(Active(failed));

    PressBack();
    EXPECT_EQ(failedClosed.size(), 1u);
    EXPECT_TRUE(Open().empty());
    EXPECT_EQ(fakes.host->quits, 0);
    PressBack();  // nothing open: the home screen quits
    EXPECT_EQ(fakes.host->quits, 1);
}

TEST_F(PopupManagerTest, PopupTheBackKeyMayNotCloseStillTakesIt) {
    // The last argument turns off closing by the back key for this popup.
    TestPopup* quit = AddPopup("quit_game", AnimType::Fade, 0.25f, false);
    StartManagers();
    std::vector<Closed> closed;
    manager->Show("quit_game", {}, Recorder(closed));
    PressBack();
    PressBack();
    EXPECT_TRUE(closed.empty());
    EXPECT_TRUE(quit->IsShowing());
    EXPECT_EQ(Open(), (std::vector<Popup*>{quit}));
    EXPECT_EQ(fakes.host->quits, 0);  // on the home screen the key would have quit
    // The restriction applies to the key alone: closing from code still works and reports true.
    EXPECT_TRUE(manager->CloseActivePopup());
}

TEST_F(PopupManagerTest, OpeningAnOpenPopupReplacesTheCallbackAndListsItTwice) {
    TestPopup* settings = AddPopup("settings", AnimType::Fade);
    StartManagers();
    std::vector<Closed> first, second;
    manager->Show("settings", {}, Recorder(first));
    // Five of the fade's 15 frames, so its alpha has left 0; a restart by the second Show would
    // put it back there.
    Frames(5);
    manager->Show("settings", PopupData{1}, Recorder(second));
    EXPECT_EQ(settings->shown.size(), 1u);  // no second show
    EXPECT_GT(Alpha(settings), 0);          // the running fade was not restarted
    // The second Show adds another entry although the popup is not shown again. Each hide that
    // takes effect removes one, so after the single Hide below one entry remains.
    EXPECT_EQ(Open(), (std::vector<Popup*>{settings, settings}));

    settings->Hide(false);
    EXPECT_TRUE(first.empty());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FALSE(second[0].cancelled);
    EXPECT_EQ(Open(), (std::vector<Popup*>{settings}));
    // A closed popup ignores further hides.
    settings->Hide(true);
    // The second Hide finds the popup closed: no callback, no OnHiding, and the leftover entry
    // stays in the list.
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(settings->hidings, 1);
}

TEST_F(PopupManagerTest, CallbackGetsTheOutDataAndMayOpenTheNextPopup) {
    TestPopup* message = AddPopup("message", AnimType::Fade);
    TestPopup* gift = AddPopup("free_gift", AnimType::SlideUp);
    StartManagers();
    std::vector<Closed> messageClosed, giftClosed;
    std::vector<Popup*> openDuringCallback;
    manager->Show("message", {}, [&](bool cancelled, const PopupData& outData) {
        messageClosed.push_back({cancelled, outData});
        manager->Show("free_gift", {}, Recorder(giftClosed));
        openDuringCallback = Open();
    });
    // Closes as not cancelled, with the action text as the only out value.
    message->HideWithAction("retry");
    ASSERT_EQ(messageClosed.size(), 1u);
    EXPECT_FALSE(messageClosed[0].cancelled);
    ASSERT_EQ(messageClosed[0].outData.size(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(messageClosed[0].outData[0]), "retry");
    // The closing popup was still listed while its callback ran; the new one went after it.
    EXPECT_EQ(openDuringCallback, (std::vector<Popup*>{message, gift}));
    EXPECT_EQ(Open(), (std::vector<Popup*>{gift}));

    gift->Hide(true, PopupData{75});
    ASSERT_EQ(giftClosed.size(), 1u);
    // A cancelled close may carry out data too; the two are independent.
    EXPECT_TRUE(giftClosed[0].cancelled);
    EXPECT_EQ(std::any_cast<int>(giftClosed[0].outData.at(0)), 75);
    Settle();
    EXPECT_FALSE(Active(message));
    EXPECT_FALSE(Active(gift));
}

struct AnimCase {
    const char* name;
    AnimType type;
    bool fades;
    // For example, FadeDown has 300 and so starts at 40 + 300 = 340, while SlideUp has -600 and
    // starts at 40 - 600 = -560.
    float offsetY;  // where the body starts on show and ends on hide, from its resting y
    bool zooms;
};

// The fixture is already a test class, so only the parameter interface is added; deriving from
// TestWithParam would bring in a second Test base.
class PopupAnimationTest : public PopupManagerTest, public ::testing::WithParamInterface<AnimCase> {};

TEST_P(PopupAnimationTest, ShowSettlesInPlaceAndHideEndsInactive) {
    const AnimCase& c = GetParam();
    TestPopup* popup = AddPopup("popup", c.type);
    StartManagers();
    UIRect* body = Body(popup);

    manager->Show("popup");
    // Every animation starts from its first value at once.
    EXPECT_FLOAT_EQ(Alpha(popup), c.fades ? 0 : 1);
    EXPECT_FLOAT_EQ(body->AnchoredPosition().y, kRestY + c.offsetY);
    EXPECT_FLOAT_EQ(body->LocalScale().x, c.zooms ? 0 : 1);
    EXPECT_FLOAT_EQ(body->LocalScale().y, c.zooms ? 0 : 1);
    Settle();
    EXPECT_FLOAT_EQ(Alpha(popup), 1);
    EXPECT_FLOAT_EQ(body->AnchoredPosition().y, kRestY);
    EXPECT_FLOAT_EQ(body->LocalScale().x, 1);
    EXPECT_TRUE(Active(popup));

    popup->Hide(false);
    // Eight of 15 frames: far enough for movement to be measurable, too early for the end.
    Frames(8);
    EXPECT_TRUE(Active(popup));  // still animating out, the way it came in
    if (c.fades) {
        EXPECT_LT(Alpha(popup), 1);
    }
    float movedY = body->AnchoredPosition().y - kRestY;
    // Dividing by the offset cancels its sign, so one range fits both directions: a SlideUp body
    // at -240 below its rest gives -240 / -600 = 0.4. More than 0.3 and less than 1 means it is
    // well under way but not there yet. Types with no offset must not move at all, and are kept
    // out of the division.
    EXPECT_TRUE(c.offsetY == 0 ? movedY == 0 : movedY / c.offsetY > 0.3f && movedY / c.offsetY < 1) << movedY;
    EXPECT_EQ(body->LocalScale().y < 1, c.zooms);
    Settle();
    EXPECT_FALSE(Active(popup));
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);

    // Open again: the same way in, from the same place.
    manager->Show("popup");
    Settle();
    EXPECT_TRUE(Active(popup));
    EXPECT_FLOAT_EQ(body->AnchoredPosition().y, kRestY);
    EXPECT_FLOAT_EQ(Alpha(popup), 1);
}

// The offsets repeat what the popup uses and have to change with it: 300 for the moving fades, the
// body's height for the slides. Only the slides leave alpha at 1 throughout.
INSTANTIATE_TEST_SUITE_P(Kinds, PopupAnimationTest,
                         ::testing::Values(AnimCase{"Fade", AnimType::Fade, true, 0, false},
                                           AnimCase{"FadeDown", AnimType::FadeDown, true, 300, false},
                                           AnimCase{"FadeUp", AnimType::FadeUp, true, -300, false},
                                           AnimCase{"Zoom", AnimType::Zoom, true, 0, true},
                                           AnimCase{"SlideUp", AnimType::SlideUp, false, -kBodyHeight, false},
                                           AnimCase{"SlideDown", AnimType::SlideDown, false, kBodyHeight,
                                                    false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PopupManagerTest, FadeWithoutDurationShowsAtOnceAndGoesTheNextFrame) {
    TestPopup* popup = AddPopup("settings", AnimType::Fade, 0);
    StartManagers();
    // With a duration of 0 the final alpha is set inside Show, with no frame needed.
    manager->Show("settings");
    EXPECT_FLOAT_EQ(Alpha(popup), 1);
    Frames(2);
    EXPECT_FLOAT_EQ(Alpha(popup), 1);
    popup->Hide(false);
    EXPECT_FLOAT_EQ(Alpha(popup), 0);
    // Even without a duration the deactivation is not part of Hide: the alpha drops to 0 at once
    // and the object goes in the next step.
    EXPECT_TRUE(Active(popup));
    engine.Step(kFrame);
    EXPECT_FALSE(Active(popup));
}

TEST_F(PopupManagerTest, ReopenedWhileClosingStaysOpen) {
    TestPopup* popup = AddPopup("settings", AnimType::FadeDown);
    StartManagers();
    manager->Show("settings");
    Settle();
    popup->Hide(true);
    // A third of the way out, with the popup already removed from the open list.
    Frames(5);
    manager->Show("settings");
    Settle();
    EXPECT_TRUE(Active(popup));
    EXPECT_FLOAT_EQ(Alpha(popup), 1);
    EXPECT_FLOAT_EQ(Body(popup)->AnchoredPosition().y, kRestY);
    // Hide took the old entry out, so this Show adds the only one. It is a real second showing,
    // unlike a Show on a popup that is still open, hence two records in shown.
    EXPECT_EQ(Open(), (std::vector<Popup*>{popup}));
    EXPECT_EQ(popup->shown.size(), 2u);
}

std::string AnimName(AnimType type) {
    // Indexed by the enumerator's value, so the names must stand in the order in which
    // Popup::AnimType declares them, and a new type needs a name here.
    static const char* const names[] = {"Fade", "FadeUp", "FadeDown", "Zoom", "SlideUp", "SlideDown"};
    return names[static_cast<int>(type)];
}

class PopupReopenTest : public PopupManagerTest, public ::testing::WithParamInterface<AnimType> {};

// The callback of a message that opens the same message again (a retry): the first showing
// closes, the second stays up, visible and listed once.
TEST_P(PopupReopenTest, ReopenedFromItsOwnClosedCallbackEndsOpenAndVisible) {
    TestPopup* popup = AddPopup("message", GetParam());
    StartManagers();
    int closings = 0;
    // A named std::function and not an auto lambda, because the body passes the callback on to
    // Show by its own name.
    std::function<void(bool, const PopupData&)> again = [&](bool, const PopupData&) {
        // Only the first closing reopens the message; without the count each closing would bring
        // it back and the last hide could never leave it closed.
        if (++closings == 1)
            manager->Show("message", {std::string("second")}, again);
    };
    manager->Show("message", {std::string("first")}, again);
    Settle();
    popup->Hide(false);
    Settle();
    EXPECT_TRUE(Active(popup));
    EXPECT_TRUE(popup->IsShowing());
    EXPECT_FLOAT_EQ(Alpha(popup), 1);
    EXPECT_FLOAT_EQ(Body(popup)->AnchoredPosition().y, kRestY);
    EXPECT_FLOAT_EQ(Body(popup)->LocalScale().x, 1);
    EXPECT_EQ(Open(), (std::vector<Popup*>{popup}));
    ASSERT_EQ(popup->shown.size(), 2u);
    EXPECT_EQ(std::any_cast<std::string>(popup->shown[1].at(0)), "second");
    // The first showing was closed before the second began.
    EXPECT_EQ(popup->steps, (std::vector<std::string>{"hiding", "hidden while active"}));

    popup->Hide(false);
    Settle();
    // The second closing reaches the same callback, which now lets the popup go.
    EXPECT_EQ(closings, 2);
    EXPECT_FALSE(Active(popup));
    EXPECT_TRUE(Open().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PopupReopenTest,
                         ::testing::Values(AnimType::Fade, AnimType::FadeDown, AnimType::Zoom,
                                           AnimType::SlideUp),
                         [](const auto& info) { return AnimName(info.param); });

// A popup puts its contents back in OnHidden, after it has faded out: a reset at the start of
// the hide would draw an empty frame for the whole animation.
TEST_F(PopupManagerTest, OnHiddenComesOnceTheHideAnimationHasEnded) {
    TestPopup* popup = AddPopup("settings", AnimType::Fade);
    StartManagers();
    manager->Show("settings");
    Settle();
    popup->Hide(false);
    Frames(8);
    // About halfway through the fade: OnHiding ran inside Hide, OnHidden has yet to come.
    EXPECT_EQ(popup->steps, (std::vector<std::string>{"hiding"}));
    // Fading out, it lets taps through to what it uncovers.
    EXPECT_FALSE(popup->GetComponent<FadeGroup>()->BlocksInput());
    Settle();
    EXPECT_EQ(popup->steps, (std::vector<std::string>{"hiding", "hidden"}));

    // Shown again halfway out: the earlier showing ends before the new one reads its data.
    manager->Show("settings");
    Settle();
    popup->Hide(false);
    Frames(8);
    manager->Show("settings");
    EXPECT_EQ(popup->steps, (std::vector<std::string>{"hiding", "hidden", "hiding", "hidden while active"}));
    // Hiding had switched input blocking off, so the new showing has to switch it on again.
    EXPECT_TRUE(popup->GetComponent<FadeGroup>()->BlocksInput());
    Settle();
    // The interrupted hide must not fire its ending later: the count stays at four after the time
    // it would have taken.
    EXPECT_EQ(popup->steps.size(), 4u);
}

TEST_F(PopupManagerTest, SlideWithoutBodyIsLoggedAndStillCloses) {
    // The last argument leaves out the body that a slide would move.
    TestPopup* popup = AddPopup("settings", AnimType::SlideUp, 0.25f, true, false);
    StartManagers();
    manager->Show("settings");
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[Popup] settings: its animation moves the animContainer, which is not set."));
    EXPECT_TRUE(Active(popup));
    popup->Hide(false);
    // No frame is stepped between Hide and this check: with nothing to animate, the popup is
    // deactivated within the call.
    EXPECT_FALSE(Active(popup));
    EXPECT_TRUE(Open().empty());
}

TEST_F(PopupManagerTest, BackgroundFadesAndLetsInputThroughWhenHidden) {
    StartManagers();
    SceneObject* o = scene.CreateObject("Dim", std::make_unique<UIRect>());
    o->GetTransform()->SetParent(canvas, false);
    auto* image = o->AddComponent<Image>();
    auto* background = o->AddComponent<PopupBackground>();
    // The test never adds a group itself; PopupBackground must have put one on the object.
    auto* group = o->GetComponent<FadeGroup>();
    ASSERT_NE(group, nullptr);  // added on creation

    background->SetColor({0, 0, 0, 0.6f});
    // The colour's alpha lives on the image and the fade on the group, so a fade from 0 to 1
    // leaves the chosen 0.6 untouched.
    EXPECT_FLOAT_EQ(image->GetColor().a, 0.6f);
    // Sets the hidden state without an animation, so the checks need no frame in between.
    background->SetVisibility(false);
    EXPECT_EQ(group->Alpha(), 0);
    EXPECT_FALSE(group->BlocksInput());
    EXPECT_FALSE(group->Interactable());

    background->Animate(true);
    // Partway through the fade, to catch the state in which the background is already visible but
    // must not yet take input.
    Frames(5);
    EXPECT_GT(group->Alpha(), 0);
    EXPECT_FALSE(group->BlocksInput());  // input follows only once the fade ends
    Settle();
    EXPECT_EQ(group->Alpha(), 1);
    EXPECT_TRUE(group->BlocksInput());
    EXPECT_TRUE(group->Interactable());
}

}  // namespace
