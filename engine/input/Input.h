#pragma once

// Input: the primary pointer, keys and game-controller buttons as actions, the back key, and
// injection for tests.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Math.h"

union SDL_Event;
struct SDL_TouchFingerEvent;

namespace engine {

// Turns the platform's mouse, touch, key and game-controller events into each frame's input: the
// primary pointer (left mouse button or the first finger), the action press (a tap, or Space,
// Enter, Up, a controller's A), the back key (Escape, Backspace, the Android back key, a
// controller's B) and the pause button (a controller's Start). Keys and buttons are queued with
// the taps, so they reach the game in the same frame order; a held key or button acts once.
// Events gathered since the last frame take effect in the Input phase, before Update, so a
// press is seen by every Update of that frame and of no other. Tests inject events the same way.
//
// Positions are screen points: pixels of the game area, origin bottom-left, y up. The renderer
// says where the game area sits in the window; until it does, the whole window is the area.
class InputSystem : public EngineSystem {
public:
    // Window coordinates (origin top-left, y down) to screen points.
    using ScreenMapping = std::function<Vec2(float windowX, float windowY)>;

    // Queues one platform event (the application's event hook); others are ignored.
    void HandleEvent(const SDL_Event& event);
    void Input() override;

    // Where the game sits in the window: the renderer's letterbox (and, on high-density
    // screens, its scale). Unset, the whole window is the game area.
    void SetScreenMapping(ScreenMapping map) { mapping = std::move(map); }
    // The window size used when the event's window cannot be asked (tests, headless); touch
    // positions arrive as fractions of the window. Follows the window's size-change events.
    void SetWindowSize(int width, int height);
    Vec2 WindowToScreen(float windowX, float windowY) const;

    bool PointerDown() const { return pressedThisFrame; }
    bool PointerUp() const { return releasedThisFrame; }
    bool PointerHeld() const { return held; }
    Vec2 PointerPosition() const { return position; }
    bool BackPressed() const { return backThisFrame; }
    // A tap or an action key or button went down this frame (what throws in play).
    bool ActionPressed() const { return pressedThisFrame || actionThisFrame; }
    bool PausePressed() const { return pauseThisFrame; }

    // Injected input acts like a device of its own, queued like real events.
    void InjectPointerDown(Vec2 screenPoint);
    void InjectPointerMove(Vec2 screenPoint);
    void InjectPointerUp(Vec2 screenPoint);
    void InjectBack();
    // A key (an SDL_Scancode) or a controller button (an SDL_GameControllerButton), as the
    // platform's event would bring it.
    void InjectKey(int scancode, bool down, bool alt = false);
    void InjectControllerButton(int button, bool down);
    // What the application does when the window is minimised or sent to the background.
    void InjectApplicationPause(bool paused);

    // One event as the input phase takes it, after the pointer's owner was settled. A recording
    // listens here (whatever the device, and whichever step of the frame reads input) and a
    // replay puts the same events back; positions are screen points.
    enum class Kind { Down, Move, Up, Back, Cancel, Action, Pause };
    std::function<void(Kind, Vec2)> onTaken;
    void InjectTaken(Kind kind, Vec2 screenPoint) { queue.push_back({kind, screenPoint}); }
    // While set, the platform's events are dropped: a replay owns the input.
    bool ignorePlatformEvents = false;

private:
    struct Pending {
        Kind kind;
        Vec2 point;
    };
    // Which device owns the primary pointer while it is held; the others are ignored.
    enum class Source { None, Mouse, Finger, Injected };

    void PointerEvent(Source from, Kind kind, Vec2 point);
    Vec2 WindowSizeOf(std::uint32_t windowId) const;
    Vec2 FingerToScreen(const SDL_TouchFingerEvent& finger) const;

    std::vector<Pending> queue;
    ScreenMapping mapping;
    Vec2 windowSize{540, 960};
    Source source = Source::None;
    std::int64_t fingerId = 0;

    bool pressedThisFrame = false;
    bool releasedThisFrame = false;
    bool held = false;
    bool backThisFrame = false;
    bool actionThisFrame = false;
    bool pauseThisFrame = false;
    Vec2 position;
};

// The current engine's input, for components. Without an InputSystem every read is empty and
// the first use logs a warning.
class Input {
public:
    // Pressed, released this frame; held now.
    static bool PointerDown();
    static bool PointerUp();
    static bool PointerHeld();
    static Vec2 PointerPosition();
    // The back key went down this frame.
    static bool BackPressed();
    // A tap, an action key (Space, Enter, Up) or a controller's A went down this frame.
    static bool ActionPressed();
    // A controller's Start went down this frame.
    static bool PausePressed();

    static void InjectPointerDown(Vec2 screenPoint);
    static void InjectPointerMove(Vec2 screenPoint);
    static void InjectPointerUp(Vec2 screenPoint);
    static void InjectBack();
    static void InjectKey(int scancode, bool down, bool alt = false);
    static void InjectControllerButton(int button, bool down);

private:
    static InputSystem* System();
};

}  // namespace engine
