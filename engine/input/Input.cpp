/*
 * Queues SDL and injected events as they arrive, then once per frame replays the queue into the
 * flags and pointer position that the game reads. HandleEvent filters platform events and passes
 * pointer ones to PointerEvent, which settles the owning device before anything is queued.
 * InputSystem::Input later resets the one-frame flags and applies the entries in arrival order,
 * while the held state and position carry over between frames. The static Input functions forward
 * to the current engine's InputSystem.
 */
#include "engine/input/Input.h"

#include <SDL.h>

#include "engine/core/Log.h"

namespace engine {

void InputSystem::SetWindowSize(int width, int height) {
    windowSize = Vec2(static_cast<float>(width), static_cast<float>(height));
}

Vec2 InputSystem::WindowToScreen(float windowX, float windowY) const {
    if (mapping)
        return mapping(windowX, windowY);
    // Only y is flipped: in a window 960 high, (100, 60) becomes (100, 900).
    return {windowX, windowSize.y - windowY};
}

Vec2 InputSystem::WindowSizeOf(std::uint32_t windowId) const {
    // With SDL video not started there is no window to ask, so the stored size is used. An unknown
    // window id or an empty size falls through to it too.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_Window* window = SDL_GetWindowFromID(windowId)) {
            int w = 0, h = 0;
            SDL_GetWindowSize(window, &w, &h);
            if (w > 0 && h > 0)
                return {static_cast<float>(w), static_cast<float>(h)};
        }
    }
    return windowSize;
}

// SDL gives a finger's position from 0 to 1 across the window, except where the window has a
// renderer: there SDL's renderer makes it relative to its viewport (the letterboxed game area).
// Back to window points either way, so a touch lands where a mouse click would.
Vec2 InputSystem::FingerToScreen(const SDL_TouchFingerEvent& finger) const {
    Vec2 size = WindowSizeOf(finger.windowID);
    float x = finger.x, y = finger.y;
    SDL_Window* window = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetWindowFromID(finger.windowID) : nullptr;
    if (SDL_Renderer* renderer = window ? SDL_GetRenderer(window) : nullptr) {
        int outputW = 0, outputH = 0;
        SDL_Rect viewport{};
        SDL_RenderGetViewport(renderer, &viewport);
        // A failed query or an empty area leaves the raw fraction, which also avoids dividing by
        // zero. Example: with a viewport at x 200, 600 wide, in an output 1000 wide, a finger at
        // 0.5 gives (200 + 300) / 1000 = 0.5, and one at 0 gives 0.2.
        if (SDL_GetRendererOutputSize(renderer, &outputW, &outputH) == 0 && outputW > 0 && outputH > 0 &&
            viewport.w > 0 && viewport.h > 0) {
            x = (float(viewport.x) + x * float(viewport.w)) / float(outputW);
            y = (float(viewport.y) + y * float(viewport.h)) / float(outputH);
        }
    }
    // The fraction is multiplied by the window's size, not the renderer's output size, because
    // WindowToScreen expects the same units as mouse events.
    return WindowToScreen(x * size.x, y * size.y);
}

// Lets one device at a time drive the pointer. Events from any other device return before the
// push, so the queue holds no trace of them.
void InputSystem::PointerEvent(Source from, Kind kind, Vec2 point) {
    switch (kind) {
        case Kind::Down:
            // A second device or finger while one is held is not a new press.
            if (source != Source::None)
                return;
            source = from;
            break;
        case Kind::Move:
            // The mouse moves the pointer even with no button down (hovering).
            if (source != from && !(source == Source::None && from == Source::Mouse))
                return;
            break;
        case Kind::Up:
            if (source != from)
                return;
            // Ownership ends on arrival, not when the queue is replayed, so a new press can be
            // accepted before the next Input phase.
            source = Source::None;
            break;
        default:
            break;
    }
    queue.push_back({kind, point});
}

void InputSystem::HandleEvent(const SDL_Event& event) {
    // This also drops InjectKey and InjectControllerButton, which come through here, as well as
    // window size changes. InjectTaken, InjectBack and the injected pointer calls bypass this
    // check.
    if (ignorePlatformEvents)
        return;
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Touch screens also send mouse events made from the touch: one tap, one press.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
                return;
            Vec2 point =
                WindowToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            PointerEvent(Source::Mouse, event.type == SDL_MOUSEBUTTONDOWN ? Kind::Down : Kind::Up, point);
            return;
        }
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID)
                return;
            PointerEvent(
                Source::Mouse, Kind::Move,
                WindowToScreen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
            return;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Likewise touch events made from the mouse.
            if (event.tfinger.touchId == SDL_MOUSE_TOUCHID)
                return;
            // PointerEvent compares only the kind of device, so moves and releases of a second
            // finger have to be stopped here by their id.
            if (event.type != SDL_FINGERDOWN &&
                (source != Source::Finger || event.tfinger.fingerId != fingerId))
                return;
            Vec2 point = FingerToScreen(event.tfinger);
            Kind kind = event.type == SDL_FINGERDOWN ? Kind::Down
                        : event.type == SDL_FINGERUP ? Kind::Up
                                                     : Kind::Move;
            // Must run before PointerEvent, which sets the source, and uses the same test as its
            // Down case. If finger 7 is held and finger 9 lands, the id stays 7 and PointerEvent
            // drops the press of 9.
            if (kind == Kind::Down && source == Source::None)
                fingerId = event.tfinger.fingerId;
            PointerEvent(Source::Finger, kind, point);
            return;
        }
        case SDL_KEYDOWN: {
            if (event.key.repeat)
                return;
            const SDL_Scancode code = event.key.keysym.scancode;
            if (code == SDL_SCANCODE_ESCAPE || code == SDL_SCANCODE_BACKSPACE || code == SDL_SCANCODE_AC_BACK ||
                event.key.keysym.sym == SDLK_AC_BACK) {
                queue.push_back({Kind::Back, {}});
            } else if (code == SDL_SCANCODE_SPACE || code == SDL_SCANCODE_UP ||
                       ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) &&
                        !(event.key.keysym.mod & KMOD_ALT))) {
                // Alt+Enter is the full-screen key, not a throw.
                queue.push_back({Kind::Action, {}});
            }
            return;
        }
        // Here `which` is a device index, so it is turned into an instance id for the lookup. A
        // controller that is already open is skipped, since opening it again would add another
        // reference to it.
        case SDL_CONTROLLERDEVICEADDED:
            // Opened so that its buttons send events; SDL closes it when it goes.
            if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) && !SDL_GameControllerFromInstanceID(
                                                            SDL_JoystickGetDeviceInstanceID(event.cdevice.which)))
                SDL_GameControllerOpen(event.cdevice.which);
            return;
        case SDL_CONTROLLERBUTTONDOWN:
            switch (event.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_A:
                    queue.push_back({Kind::Action, {}});
                    break;
                case SDL_CONTROLLER_BUTTON_B:
                    queue.push_back({Kind::Back, {}});
                    break;
                case SDL_CONTROLLER_BUTTON_START:
                    queue.push_back({Kind::Pause, {}});
                    break;
                default:
                    break;
            }
            return;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                SetWindowSize(event.window.data1, event.window.data2);
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                       event.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                // The owner is dropped at once, while `held` clears only when the Cancel is
                // replayed. A late release from the old owner then fails the owner test and
                // produces no Up.
                source = Source::None;
                queue.push_back({Kind::Cancel, {}});
            }
            return;
        case SDL_APP_WILLENTERBACKGROUND:
            // The finger's release may never arrive once the app is in the background; a
            // pointer left held would swallow every later tap.
            source = Source::None;
            queue.push_back({Kind::Cancel, {}});
            return;
        default:
            return;
    }
}

// Replays everything queued since the last call. A Down and an Up in the same batch leave both the
// pressed and released flags set, `held` false and the position at the Up point, so a quick tap is
// not lost.
void InputSystem::Input() {
    pressedThisFrame = releasedThisFrame = backThisFrame = actionThisFrame = pauseThisFrame = false;
    for (const Pending& e : queue) {
        // Runs before the entry is applied, so a listener still sees the state from before it. The
        // listener must not queue input from here: growing the vector would invalidate the loop's
        // iterators.
        if (onTaken)
            onTaken(e.kind, e.point);
        switch (e.kind) {
            case Kind::Down:
                pressedThisFrame = held = true;
                position = e.point;
                break;
            case Kind::Move:
                position = e.point;
                break;
            case Kind::Up:
                releasedThisFrame = true;
                held = false;
                position = e.point;
                break;
            case Kind::Back:
                backThisFrame = true;
                break;
            case Kind::Action:
                actionThisFrame = true;
                break;
            case Kind::Pause:
                pauseThisFrame = true;
                break;
            // Lost without a release: nothing under the pointer should count it as a click.
            case Kind::Cancel:
                held = false;
                break;
        }
    }
    queue.clear();
}

// Injected moves count only between an injected down and up. Unlike the mouse, this source cannot
// hover, and its press is dropped while another device holds the pointer.
void InputSystem::InjectPointerDown(Vec2 screenPoint) {
    PointerEvent(Source::Injected, Kind::Down, screenPoint);
}
void InputSystem::InjectPointerMove(Vec2 screenPoint) {
    PointerEvent(Source::Injected, Kind::Move, screenPoint);
}
void InputSystem::InjectPointerUp(Vec2 screenPoint) {
    PointerEvent(Source::Injected, Kind::Up, screenPoint);
}
// Back has no owner, so it goes straight to the queue even while a pointer is held.
void InputSystem::InjectBack() {
    queue.push_back({Kind::Back, {}});
}

// Goes through HandleEvent so that the platform's key rules apply: Enter with `alt` queues
// nothing, and neither does a key release. The zeroed event has `repeat` 0, so each call with
// `down` true counts as a fresh press.
void InputSystem::InjectKey(int scancode, bool down, bool alt) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
    event.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
    HandleEvent(event);
}

// Only presses of A, B and Start queue anything; a release has no case in HandleEvent.
void InputSystem::InjectControllerButton(int button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.button = static_cast<Uint8>(button);
    event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    HandleEvent(event);
}

// Calls the engine immediately instead of queueing, and leaves the pointer's owner and held state
// alone. Without a current engine it does nothing.
void InputSystem::InjectApplicationPause(bool paused) {
    if (Engine::HasCurrent())
        Engine::Current().SendApplicationPause(paused);
}

// ---- facade -----------------------------------------------------------------------------------

InputSystem* Input::System() {
    // Checked first because components may read input when no engine is current; that case returns
    // null without a warning.
    if (!Engine::HasCurrent())
        return nullptr;
    Engine& engine = Engine::Current();
    InputSystem* system = engine.GetSystem<InputSystem>();
    // Remembers the last engine warned about, so reads on every frame log once. The pointer is
    // only compared, never followed.
    static const Engine* warnedFor = nullptr;
    if (!system && warnedFor != &engine) {
        warnedFor = &engine;
        Log::Warning("Input: the engine has no InputSystem; input reads as empty");
    }
    return system;
}

// Like the other queries below, gives false when there is no system, because the null test
// short-circuits.
bool Input::PointerDown() {
    InputSystem* s = System();
    return s && s->PointerDown();
}
bool Input::PointerUp() {
    InputSystem* s = System();
    return s && s->PointerUp();
}
bool Input::PointerHeld() {
    InputSystem* s = System();
    return s && s->PointerHeld();
}
// Falls back to a default Vec2, so callers cannot tell a missing system from a pointer at that
// point.
Vec2 Input::PointerPosition() {
    InputSystem* s = System();
    return s ? s->PointerPosition() : Vec2{};
}
bool Input::BackPressed() {
    InputSystem* s = System();
    return s && s->BackPressed();
}
bool Input::ActionPressed() {
    InputSystem* s = System();
    return s && s->ActionPressed();
}
bool Input::PausePressed() {
    InputSystem* s = System();
    return s && s->PausePressed();
}

// Without a system this and the other injections below are dropped.
void Input::InjectPointerDown(Vec2 screenPoint) {
    if (InputSystem* s = System())
        s->InjectPointerDown(screenPoint);
}
void Input::InjectPointerMove(Vec2 screenPoint) {
    if (InputSystem* s = System())
        s->InjectPointerMove(screenPoint);
}
void Input::InjectPointerUp(Vec2 screenPoint) {
    if (InputSystem* s = System())
        s->InjectPointerUp(screenPoint);
}
void Input::InjectBack() {
    if (InputSystem* s = System())
        s->InjectBack();
}
void Input::InjectKey(int scancode, bool down, bool alt) {
    if (InputSystem* s = System())
        s->InjectKey(scancode, down, alt);
}
void Input::InjectControllerButton(int button, bool down) {
    if (InputSystem* s = System())
        s->InjectControllerButton(button, down);
}

}  // namespace engine
