/*
 * Feeds made-up SDL events and injected input to an InputSystem and checks what a component reads
 * from Input during Update. Events go in through Send, Frame then steps the engine once, and the
 * probe's newest record shows that frame's state. Events sent between two frames therefore land in
 * the same one, which the tests use for short taps and for touches that arrive with a copy as
 * mouse events. Positions are expected in game units with y pointing up.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"

using namespace engine;

namespace {

// What one frame read. The tests expect down, up and back to last a single frame, while held stays
// true from press to release.
struct Seen {
    bool down = false, up = false, held = false, back = false;
    Vec2 position;
};

// Records what Update of each frame reads, and the pause notices.
class InputProbe : public Component {
public:
    std::vector<Seen> frames;
    std::vector<bool> pauses;
    void OnApplicationPause(bool paused) override { pauses.push_back(paused); }

protected:
    void Update() override {
        frames.push_back({Input::PointerDown(), Input::PointerUp(), Input::PointerHeld(),
                          Input::BackPressed(), Input::PointerPosition()});
    }
};

// SDL_Event is a union, so motion and button events must fill different members. A `which` of
// SDL_TOUCH_MOUSEID marks a mouse event that SDL made from a touch.
SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.which = which;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// Finger positions are fractions of the window from 0 to 1, not pixels. A touch id of
// SDL_MOUSE_TOUCHID marks a finger event made from the mouse.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID touch = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event Key(Uint32 type, SDL_Scancode code, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.repeat = repeat;
    return e;
}

class InputTest : public ::testing::Test {
protected:
    Seen Frame() {
        engine.Step(1 / 60.0f);
        // Returned by value: the next frame's push_back may move the vector's storage and would
        // leave a reference dangling.
        return probe->frames.back();
    }
    void Send(const SDL_Event& e) { input->HandleEvent(e); }

    Engine engine;
    // The members are initialised in the order they are written, so the engine must stay first and
    // the scene must come before the probe made in it.
    Scene& scene = engine.CreateScene("Test");
    InputSystem* input = engine.AddSystem<InputSystem>();
    InputProbe* probe = scene.CreateObject("Probe")->AddComponent<InputProbe>();
};

TEST_F(InputTest, InjectedTapIsPressedOnceHeldUntilReleasedOnce) {
    Input::InjectPointerDown({100, 200});
    EXPECT_FALSE(Input::PointerDown());  // only from the next Input phase on
    Seen s = Frame();
    EXPECT_TRUE(s.down && s.held && !s.up);
    EXPECT_EQ(s.position, Vec2(100, 200));

    Input::InjectPointerMove({120, 250});
    s = Frame();
    // A move while pressed changes the position but is not a new press, and the frame after it,
    // with no event at all, still reads as held.
    EXPECT_TRUE(!s.down && s.held && !s.up);
    EXPECT_EQ(s.position, Vec2(120, 250));
    s = Frame();
    EXPECT_TRUE(!s.down && s.held && !s.up);

    Input::InjectPointerUp({130, 260});
    s = Frame();
    EXPECT_TRUE(!s.down && !s.held && s.up);
    EXPECT_EQ(s.position, Vec2(130, 260));
    s = Frame();
    EXPECT_TRUE(!s.down && !s.held && !s.up);

    // A tap shorter than a frame is still a press and a release.
    Input::InjectPointerDown({5, 6});
    // Both events fall before one frame, so down and up are true together and held is already
    // false.
    Input::InjectPointerUp({5, 6});
    s = Frame();
    EXPECT_TRUE(s.down && s.up && !s.held);
}

struct MappingCase {
    SDL_Event event;
    Vec2 expected;
};

TEST_F(InputTest, WindowPositionsMapToTheLetterboxedGameAreaWithYUp) {
    // A 1200 x 960 window showing the 540 x 960 game in the middle.
    input->SetWindowSize(1200, 960);
    // The bars are (1200 - 540) / 2 = 330 wide on each side. The window point (600, 480) becomes
    // (270, 480), and (100, 100) becomes (-230, 860), left of the game.
    input->SetScreenMapping([](float x, float y) { return Vec2(x - 330, 960 - y); });
    const MappingCase cases[] = {
        {Mouse(SDL_MOUSEBUTTONDOWN, 330, 960), {0, 0}},
        {Mouse(SDL_MOUSEBUTTONDOWN, 870, 0), {540, 960}},
        {Mouse(SDL_MOUSEBUTTONDOWN, 600, 480), {270, 480}},
        {Mouse(SDL_MOUSEBUTTONDOWN, 100, 100), {-230, 860}},  // on the bar: still a press
        {Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f), {270, 720}},
    };
    for (const MappingCase& c : cases) {
        // For the finger case the fractions are first scaled by the window: 0.5 * 1200 = 600 and
        // 0.25 * 960 = 240, which map to (270, 720).
        Send(c.event);
        Seen s = Frame();
        EXPECT_TRUE(s.down);
        EXPECT_EQ(s.position, c.expected) << c.event.type;
        // The copy keeps the position and the finger id, so the release belongs to the same
        // pointer. Without it the next case would start while still pressed.
        SDL_Event up = c.event;
        up.type = c.event.type == SDL_FINGERDOWN ? SDL_FINGERUP : SDL_MOUSEBUTTONUP;
        Send(up);
        EXPECT_TRUE(Frame().up);
    }

    // Without a game area the whole window is the game.
    InputSystem plain;
    plain.SetWindowSize(540, 960);
    // Only y is flipped: 960 - 20 = 940.
    EXPECT_EQ(plain.WindowToScreen(10, 20), Vec2(10, 940));
}

// SDL's renderer makes a finger's position relative to its viewport (the letterboxed game
// area) as the event is queued; a mouse click keeps window points. Both must land in one place.
TEST_F(InputTest, FingerOnAWindowWithARendererLandsWhereAClickDoes) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("input", 0, 0, 1200, 960, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    // The same area as the mapping below assumes: 540 wide, starting 330 from the left.
    const SDL_Rect gameArea{330, 0, 540, 960};
    SDL_RenderSetViewport(renderer, &gameArea);
    input->SetWindowSize(1200, 960);
    input->SetScreenMapping([](float x, float y) { return Vec2(x - 330, 960 - y); });

    const Vec2 windowPoints[] = {{600, 480}, {400, 100}, {860, 900}};
    for (const Vec2& at : windowPoints) {
        // Drops what creating the window left in the queue.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // The events must pass through SDL's queue, because the renderer changes them there;
        // handing them straight to Send would skip what is being tested.
        for (Uint32 type : {SDL_FINGERDOWN, SDL_FINGERUP}) {
            SDL_Event finger = Finger(type, 3, at.x / 1200, at.y / 960);
            // Ties the event to this window, and so to its renderer.
            finger.tfinger.windowID = SDL_GetWindowID(window);
            SDL_PushEvent(&finger);
        }
        SDL_Event queued;
        while (SDL_PollEvent(&queued))
            if (queued.type == SDL_FINGERDOWN || queued.type == SDL_FINGERUP)
                Send(queued);
        // Press and release are both read in this one frame. For (400, 100) touch and click should
        // both give about (70, 860); the half-unit tolerance leaves room for rounding in the
        // fractions.
        Seen touch = Frame();
        Send(Mouse(SDL_MOUSEBUTTONDOWN, int(at.x), int(at.y)));
        Send(Mouse(SDL_MOUSEBUTTONUP, int(at.x), int(at.y)));
        Seen click = Frame();
        EXPECT_TRUE(touch.down && touch.up);
        EXPECT_NEAR(touch.position.x, click.position.x, 0.5f) << at.x << "," << at.y;
        EXPECT_NEAR(touch.position.y, click.position.y, 0.5f) << at.x << "," << at.y;
    }
    // The renderer draws into the window, so it goes first.
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(InputTest, TouchWithItsSyntheticMouseIsOnePointer) {
    input->SetWindowSize(100, 100);
    // SDL sends the mouse events made from a touch just before the touch itself.
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 10, 90, SDL_TOUCH_MOUSEID));
    // The same place as the mouse event before it: 0.1 and 0.9 of a 100 x 100 window are (10, 90),
    // which is (10, 10) with y up.
    Send(Finger(SDL_FINGERDOWN, 1, 0.1f, 0.9f));
    Send(Finger(SDL_FINGERDOWN, 2, 0.8f, 0.2f));  // a second finger is not a new press
    Seen s = Frame();
    EXPECT_TRUE(s.down && s.held);
    EXPECT_EQ(s.position, Vec2(10, 10));

    Send(Finger(SDL_FINGERMOTION, 2, 0.7f, 0.3f));
    Send(Finger(SDL_FINGERUP, 2, 0.7f, 0.3f));
    // Neither the second finger nor a mouse move made from a touch may shift the pointer, so the
    // position stays at (10, 10).
    Send(Mouse(SDL_MOUSEMOTION, 50, 50, SDL_TOUCH_MOUSEID));
    s = Frame();
    EXPECT_TRUE(!s.down && !s.up && s.held);
    EXPECT_EQ(s.position, Vec2(10, 10));

    Send(Mouse(SDL_MOUSEMOTION, 20, 50, SDL_TOUCH_MOUSEID));
    // The first finger does move the pointer: 0.2 and 0.5 give (20, 50), and y stays 50 because
    // 100 - 50 is 50.
    Send(Finger(SDL_FINGERMOTION, 1, 0.2f, 0.5f));
    Send(Mouse(SDL_MOUSEBUTTONUP, 20, 50, SDL_TOUCH_MOUSEID));
    Send(Finger(SDL_FINGERUP, 1, 0.2f, 0.5f));
    s = Frame();
    EXPECT_TRUE(s.up && !s.held);
    EXPECT_EQ(s.position, Vec2(20, 50));

    // Other buttons, and events one device makes up for the other, are not the pointer.
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 1, 1, 0, SDL_BUTTON_RIGHT));
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_TOUCH_MOUSEID));
    Send(Finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f, SDL_MOUSE_TOUCHID));
    s = Frame();
    EXPECT_FALSE(s.down || s.held);
    int presses = 0;
    for (const Seen& f : probe->frames)
        presses += f.down;
    // Adds up the presses of all frames in this test; a synthetic mouse event or second finger
    // taken as a press would raise the sum above 1.
    EXPECT_EQ(presses, 1);
}

TEST_F(InputTest, BackKeyIsPressedForOneFrame) {
    for (SDL_Scancode code : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_AC_BACK}) {
        Send(Key(SDL_KEYDOWN, code));
        EXPECT_TRUE(Frame().back) << code;
        // The press was used up by the frame before, so only a repeat wrongly taken as a new press
        // could make back true again.
        Send(Key(SDL_KEYDOWN, code, 1));  // held down: the key repeats
        Send(Key(SDL_KEYUP, code));
        EXPECT_FALSE(Frame().back) << code;
    }
    Send(Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
    EXPECT_FALSE(Frame().back);
    Input::InjectBack();
    EXPECT_TRUE(Frame().back);
    EXPECT_FALSE(Frame().back);
}

TEST_F(InputTest, ApplicationPauseReachesComponents) {
    input->InjectApplicationPause(true);
    input->InjectApplicationPause(false);
    // No frame is stepped, so both notices must reach the component within the calls themselves,
    // in order.
    EXPECT_EQ(probe->pauses, (std::vector<bool>{true, false}));
}

TEST_F(InputTest, GoingToTheBackgroundLetsGoOfAHeldFinger) {
    Send(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f));
    EXPECT_TRUE(Frame().held);
    SDL_Event background{};
    background.type = SDL_APP_WILLENTERBACKGROUND;
    Send(background);
    Seen s = Frame();
    EXPECT_FALSE(s.held || s.up);  // cancelled, not a click
    // The finger's release never came; the next touch must still be a press.
    Send(Finger(SDL_FINGERDOWN, 2, 0.5f, 0.5f));
    // While finger 1 was still tracked, a second finger would not count as a press, so this shows
    // that it was let go.
    EXPECT_TRUE(Frame().down);
}

TEST(InputWithoutSystemTest, ReadsEmptyAndWarnsAtMostOnce) {
    LogCapture log;
    // No InputSystem is added, so injecting and reading must cope without one. The log is created
    // first, to catch warnings from the engine's start on.
    Engine engine;
    Input::InjectPointerDown({1, 1});
    engine.Step(1 / 60.0f);
    EXPECT_FALSE(Input::PointerDown());
    EXPECT_FALSE(Input::PointerHeld());
    EXPECT_FALSE(Input::BackPressed());
    EXPECT_LE(log.CountOf(LogLevel::Warning), 1);  // once per engine, not per read
}

}  // namespace
