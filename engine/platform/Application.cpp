/*
 * Runs the engine in an SDL window, or without one when headless. Start brings up SDL and the
 * window, then Run hands Frame to the platform's loop; a frame pumps events, steps the engine and
 * waits until the next one is due. It ends on a quit request or at the frame limit. Window events
 * are folded into the minimised, hidden and unfocused flags, which together decide when the engine
 * is told to pause.
 */
#include "engine/platform/Application.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

namespace engine {

namespace {
Application* currentApplication = nullptr;
}

// vsyncCount reads the member `options`, as `o` has been moved from by then; `options` must
// therefore be declared before it.
Application::Application(ApplicationOptions o) : options(std::move(o)), vsyncCount(options.vsync ? 1 : 0) {
    currentApplication = this;
}

Application::~Application() {
    if (window)
        SDL_DestroyWindow(window);
    // Set once SDL_Init has succeeded, so SDL is also shut down when only the window failed to
    // open. The window has to go first.
    if (sdlStarted)
        SDL_Quit();
    if (currentApplication == this)
        currentApplication = nullptr;
}

Application* Application::Current() {
    return currentApplication;
}

bool Application::Start() {
    // The drivers must be chosen before SDL_Init reads them. The final 0 means a value already in
    // the environment wins.
    if (options.headless) {
        // Headless runs need no display; the dummy drivers keep SDL's other parts working.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        Log::Error(std::string("could not start SDL: ") + SDL_GetError());
        return false;
    }
    sdlStarted = true;
    if (options.headless)
        return true;
    platform::PrepareWindow();
    window = SDL_CreateWindow(
        options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.windowWidth,
        options.windowHeight,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window) {
        Log::Error(std::string("could not open the window: ") + SDL_GetError());
        return false;
    }
    return true;
}

void Application::SetVSyncCount(int count) {
    vsyncCount = std::max(count, 0);
    // Keeps the handler's answer, not the wish: when vsync is refused or there is no handler,
    // Frame goes on pacing by targetFrameRate.
    vsyncActive = vsyncHandler ? vsyncHandler(vsyncCount > 0) : false;
}

void Application::SetVSyncHandler(std::function<bool(bool on)> handler) {
    vsyncHandler = std::move(handler);
    // Applies the current count again, so a choice made before the handler existed still reaches
    // it.
    SetVSyncCount(vsyncCount);
}

void Application::SetFullscreen(bool on) {
    if (window && SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        Log::Warning(std::string("full screen could not be changed: ") + SDL_GetError());
}

bool Application::Fullscreen() const {
    // The desktop full screen flag includes the SDL_WINDOW_FULLSCREEN bit, so this one test covers
    // both modes.
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Application::SetBackground(Engine& engine, bool value) {
    // Several events may report one change, such as minimising and losing focus; the engine hears
    // of it once.
    if (value == background)
        return;
    background = value;
    engine.SendApplicationPause(value);
}

void Application::WindowEvent(Engine& engine, const void* sdlEvent) {
    const auto& event = *static_cast<const SDL_Event*>(sdlEvent);
    switch (event.window.event) {
        // Frames are presented only when something changed, so a window whose picture the
        // system lost or rescaled gets a whole one at once.
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            engine.RequestRedraw();
            break;
        default:
            break;
    }
    // A second switch, because events such as RESTORED both need a redraw and change a flag.
    switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
            minimised = true;
            break;
        case SDL_WINDOWEVENT_HIDDEN:
            hidden = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            minimised = false;
            break;
        case SDL_WINDOWEVENT_SHOWN:
            hidden = minimised = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            unfocused = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            unfocused = false;
            break;
        default:
            // Events that change no flag leave the pause state alone, including one set by the app
            // events in PumpEvents.
            return;
    }
    // Any one flag is enough: a window restored without focus stays paused until FOCUS_GAINED
    // arrives.
    SetBackground(engine, minimised || hidden || unfocused);
}

void Application::PumpEvents(Engine& engine) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (onEvent)
            onEvent(&event);
        switch (event.type) {
            case SDL_QUIT:
                quitRequested = true;
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                engine.RequestRedraw();
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                SetBackground(engine, true);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                SetBackground(engine, false);
                break;
            case SDL_WINDOWEVENT:
                WindowEvent(engine, &event);
                break;
            case SDL_KEYDOWN: {
                const SDL_Keysym& key = event.key.keysym;
                const bool altEnter = (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT);
                // Key repeats are skipped, or holding the key would keep switching back and forth.
                if (!event.key.repeat && (key.sym == SDLK_F11 || altEnter))
                    SetFullscreen(!Fullscreen());
                break;
            }
            default:
                break;
        }
    }
}

int Application::Run(Engine& engine) {
    // Starts both clocks here so that the first step does not include the time spent loading.
    last = due = std::chrono::steady_clock::now();
    frame = 0;
    platform::RunFrames([this, &engine] { return Frame(engine); });
    return 0;
}

bool Application::Frame(Engine& engine) {
    using Clock = std::chrono::steady_clock;
    // A negative limit means no limit. With 3, frames 0, 1 and 2 run and the fourth call ends the
    // loop without pumping events.
    if (!quitRequested && (options.frames < 0 || frame < options.frames)) {
        PumpEvents(engine);
    }
    // Tested again because PumpEvents may just have received a quit; no further step is run then.
    if (quitRequested || (options.frames >= 0 && frame >= options.frames)) {
        if (onLastFrame)
            onLastFrame();
        return false;
    }
    if (beforeFrame)
        beforeFrame(frame);
    if (options.headless) {
        // A fixed step without waiting: 60 frames are one second of game time however fast the
        // machine is.
        engine.Step(1.0f / 60.0f);
    } else {
        // Losing focus alone pauses the engine but does not stop the frames.
        if (minimised || hidden) {
            // A hidden window idles instead of drawing.
            platform::SleepUntil(Clock::now() + std::chrono::milliseconds(50));
            // Keeps the hidden time out of the next dt. Returning before ++frame means idle turns
            // do not use up the frame limit, and beforeFrame gets the same number again.
            last = due = Clock::now();
            return true;
        }
        auto now = Clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        // A long stall (a debugger, a dragged window) counts as one slow frame.
        engine.Step(std::min(dt, 0.1f));
        if (targetFrameRate > 0 && !vsyncActive) {
            // Frames are due at a steady period from the last one that was on time, so
            // the time spent drawing does not add to the wait; a late frame starts afresh.
            auto period = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(1.0 / targetFrameRate));
            // At 50 frames per second the period is 20 ms. With due going from 100 to 120, a frame
            // done at 112 waits 8 ms. One done at 130 keeps 120, so the next, due at 140, can
            // catch up. One done at 145 is more than a period late, and due becomes 145.
            due += period;
            auto after = Clock::now();
            if (due < after - period)
                due = after;
            platform::SleepUntil(due);
        } else {
            // Without pacing, due follows the clock, so a limit switched on later counts from the
            // latest frame.
            due = Clock::now();
        }
    }
    ++frame;
    return true;
}

}  // namespace engine
