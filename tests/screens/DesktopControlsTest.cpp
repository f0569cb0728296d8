// Keys and controller buttons in the real main scene: they go through the same input queue as
// taps, so they throw, go back and pause exactly where a tap or the back key would; and a window
// sent to the background raises the pause notification once and mutes.

#include <SDL.h>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"
#include "engine/platform/Application.h"
#include "gameplay/GameController.h"
#include "gameplay/KnifeBehavior.h"
#include "gameplay/TargetBehaviour.h"
#include "tests/screens/MainSceneFixture.h"

namespace screens_test {
namespace {

// Counts the pause notifications its object hears.
class PauseProbe : public engine::Component {
public:
    int pauses = 0, resumes = 0;
    void OnApplicationPause(bool paused) override { ++(paused ? pauses : resumes); }
};
ENGINE_REGISTER_COMPONENT(PauseProbe);

class DesktopControlsTest : public MainSceneTest {
protected:
    Corvane::GameController& Controller() { return *Corvane::GameController::Instance(); }
    int Stuck() {
        const auto* target = Controller().CurrentTarget();
        return target ? static_cast<int>(target->HittedKnife().size()) : -1;
    }
    // Waits until the next knife is at rest, ready to be thrown.
    void KnifeReady() {
        ASSERT_TRUE(StepUntil(
            [&] {
                const auto* knife = Controller().CurrentKnife();
                return knife && !knife->IsFire() && !engine::Tween::IsTweening(knife->GetSceneObject());
            },
            3));
    }
    // Steps until the knives in flight have landed.
    void Land() { StepSeconds(0.6); }
    void Key(SDL_Scancode code, bool down, bool alt = false) { engine::Input::InjectKey(code, down, alt); }
    void Button(SDL_GameControllerButton button, bool down) { engine::Input::InjectControllerButton(button, down); }
};

TEST_F(DesktopControlsTest, EachActionKeyAndTheControllersAThrowOneKnifeHoweverLongHeld) {
    struct Case {
        const char* name;
        std::function<void(bool down)> press;
        int throws;
    };
    const std::vector<Case> cases = {
        {"Space", [&](bool d) { Key(SDL_SCANCODE_SPACE, d); }, 1},
        {"Enter", [&](bool d) { Key(SDL_SCANCODE_RETURN, d); }, 1},
        {"keypad Enter", [&](bool d) { Key(SDL_SCANCODE_KP_ENTER, d); }, 1},
        {"Up", [&](bool d) { Key(SDL_SCANCODE_UP, d); }, 1},
        {"controller A", [&](bool d) { Button(SDL_CONTROLLER_BUTTON_A, d); }, 1},
        // Alt+Enter is the full-screen key.
        {"Alt+Enter", [&](bool d) { Key(SDL_SCANCODE_RETURN, d, true); }, 0},
        {"an arrow that is not Up", [&](bool d) { Key(SDL_SCANCODE_RIGHT, d); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch();
        PlayFromHome();
        KnifeReady();
        const int before = Stuck();
        c.press(true);
        Step(90);  // held for a second and a half
        c.press(false);
        Land();
        EXPECT_EQ(Stuck(), before + c.throws);
        EXPECT_TRUE(Manager().PlayOn());
    }
}

TEST_F(DesktopControlsTest, EscapeBackspaceBAndStartOpenTheQuitQuestionInPlay) {
    Launch();
    PlayFromHome();
    const std::vector<std::pair<const char*, std::function<void()>>> openers = {
        {"Escape", [&] { Key(SDL_SCANCODE_ESCAPE, true); }},
        {"Backspace", [&] { Key(SDL_SCANCODE_BACKSPACE, true); }},
        {"controller B", [&] { Button(SDL_CONTROLLER_BUTTON_B, true); }},
        {"controller Start", [&] { Button(SDL_CONTROLLER_BUTTON_START, true); }},
    };
    for (const auto& [name, open] : openers) {
        SCOPED_TRACE(name);
        open();
        Step();
        ASSERT_TRUE(IsOpen(kQuit));
        EXPECT_EQ(OpenPopups(), std::vector<std::string>{"QuitPopup"});
        EXPECT_EQ(Manager().GameState(), ::GameState::PAUSE);
        StepSeconds(0.4);
        // The controller's B closes it again, as the back key does.
        Button(SDL_CONTROLLER_BUTTON_B, true);
        Step();
        EXPECT_FALSE(IsOpen(kQuit));
        EXPECT_EQ(Manager().GameState(), ::GameState::PLAY);
        StepSeconds(0.4);
    }
    // Start on the home screen does nothing (the back key there would quit the game).
    Back();
    StepSeconds(0.4);
    Press("UI/Popups/QuitPopup/Panel/Quit");
    ASSERT_EQ(Screens().CurrentScreenId(), "main");
    StepSeconds(0.5);
    Button(SDL_CONTROLLER_BUTTON_START, true);
    Step();
    EXPECT_TRUE(OpenPopups().empty());
    EXPECT_EQ(Screens().CurrentScreenId(), "main");
}

TEST_F(DesktopControlsTest, APressHeldAcrossAPopupsClosingDoesNotThrow) {
    Launch();
    PlayFromHome();
    KnifeReady();
    const int before = Stuck();
    Key(SDL_SCANCODE_ESCAPE, true);
    Step();
    ASSERT_TRUE(IsOpen(kQuit));
    StepSeconds(0.4);
    // Space goes down while the question is up, and stays down after it closes.
    Key(SDL_SCANCODE_SPACE, true);
    Step();
    Key(SDL_SCANCODE_ESCAPE, true);
    Step();
    ASSERT_FALSE(IsOpen(kQuit));
    ASSERT_TRUE(Manager().PlayOn());
    Step(60);
    Key(SDL_SCANCODE_SPACE, false);
    Land();
    EXPECT_EQ(Stuck(), before) << "the held press threw";
    // A new press throws.
    KnifeReady();
    Key(SDL_SCANCODE_SPACE, true);
    Step();
    Key(SDL_SCANCODE_SPACE, false);
    Land();
    EXPECT_EQ(Stuck(), before + 1);
}

void PushWindowEvents(std::initializer_list<SDL_WindowEventID> events) {
    for (SDL_WindowEventID e : events) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = static_cast<Uint8>(e);
        SDL_PushEvent(&event);
    }
}

TEST_F(DesktopControlsTest, MinimisingInPlayRaisesThePauseNotificationOnceAndMutes) {
    engine::ApplicationOptions options;
    options.headless = true;
    options.frames = 4;
    // Started first, so SDL outlives the engine's audio.
    auto application = std::make_unique<engine::Application>(options);
    ASSERT_TRUE(application->Start());
    Launch();
    PlayFromHome();
    auto* probe = Engine().ActiveScene()->CreateObject("Probe")->AddComponent<PauseProbe>();
    auto* audio = Engine().GetSystem<engine::AudioSystem>();
    ASSERT_NE(audio, nullptr);

    // What a window manager sends when the window is minimised: each means "in the background".
    PushWindowEvents({SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN});
    struct Seen {
        int pauses, resumes;
        bool silenced, background;
    };
    std::vector<Seen> seen;
    application->beforeFrame = [&](int frame) {
        seen.push_back({probe->pauses, probe->resumes, audio->SilencedByPause(), application->InBackground()});
        // Shown again but still out of focus, then focused.
        if (frame == 0)
            PushWindowEvents({SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_SHOWN});
        if (frame == 1)
            PushWindowEvents({SDL_WINDOWEVENT_FOCUS_GAINED});
    };
    application->Run(Engine());
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].pauses, 1);
    EXPECT_TRUE(seen[0].silenced);
    EXPECT_TRUE(seen[0].background);
    EXPECT_FALSE(audio->Muted()) << "the player's own setting is kept apart";
    EXPECT_EQ(seen[1].pauses, 1);
    EXPECT_TRUE(seen[1].background) << "restored but out of focus";
    EXPECT_EQ(seen[2].resumes, 1);
    EXPECT_FALSE(seen[2].silenced);
    EXPECT_EQ(probe->pauses, 1);
    EXPECT_EQ(probe->resumes, 1);
    EXPECT_EQ(Screens().CurrentScreenId(), "game");
    run.reset();
    application.reset();
}

}  // namespace
}  // namespace screens_test
