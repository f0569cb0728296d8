#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct SDL_Window;

namespace engine {

class Engine;

// Options shared by the game executable and tools.
struct ApplicationOptions {
    bool headless = false;
    int frames = -1;        // stop after this many frames; -1 runs until quit
    int windowWidth = 540;  // portrait window, resizable, in window points (HiDPI aware)
    int windowHeight = 960;
    bool vsync = false;  // start with vertical sync on
    bool fullscreen = false;  // start in full screen (F11 or Alt+Enter toggles it)
    std::string title = "Corvane";
};

// Owns the platform side of a run: SDL, the window (or none when headless), and the frame
// loop that drives the engine with the real clock, or with fixed 1/60 s steps when headless.
// The loop itself is the platform's (engine/platform/Platform.h): a browser calls each frame.
class Application {
public:
    explicit Application(ApplicationOptions options);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* Current();

    // False (and logged) when the platform could not start.
    bool Start();
    // Runs frames until quit or the frame budget is spent; returns the exit code. Where the
    // platform drives the frames (a browser) this returns at once and the frames go on.
    int Run(Engine& engine);
    void Quit() { quitRequested = true; }
    bool QuitRequested() const { return quitRequested; }

    // 60 by default; 0 or less means as fast as possible.
    void SetTargetFrameRate(int fps) { targetFrameRate = fps; }
    int TargetFrameRate() const { return targetFrameRate; }
    // 0 = vertical sync off (the loop sleeps until the next frame is due), 1 = on. With sync
    // asked for but not in effect (a software renderer), the loop keeps sleeping.
    void SetVSyncCount(int count);
    int VSyncCount() const { return vsyncCount; }
    bool VSyncActive() const { return vsyncActive; }
    // Turns vertical sync on or off where frames are presented (the renderer); returns
    // whether it is now in effect. Called again with the current count when set.
    void SetVSyncHandler(std::function<bool(bool on)> handler);

    const ApplicationOptions& Options() const { return options; }
    SDL_Window* Window() const { return window; }
    bool Headless() const { return options.headless; }
    bool Minimised() const { return minimised; }
    // Minimised, hidden or out of focus: the engine has had its pause notification.
    bool InBackground() const { return background; }
    // Full screen at the desktop's resolution, or the window again.
    void SetFullscreen(bool on);
    bool Fullscreen() const;

    // Called for each SDL event before the engine sees the frame (input, window changes).
    std::function<void(const void* sdlEvent)> onEvent;
    // Called before each frame with its number from 0 (a picture of the last frame is asked
    // for here).
    std::function<void(int frame)> beforeFrame;
    // Called after the frame loop ends, before the window closes (a last screenshot).
    std::function<void()> onLastFrame;

private:
    void PumpEvents(Engine& engine);
    void WindowEvent(Engine& engine, const void* sdlEvent);
    // One pause notification per change, however many window events say the same.
    void SetBackground(Engine& engine, bool value);
    // One pass of the frame loop; false when the run is over.
    bool Frame(Engine& engine);

    ApplicationOptions options;
    SDL_Window* window = nullptr;
    bool sdlStarted = false;
    bool quitRequested = false;
    bool minimised = false;
    bool hidden = false;
    bool unfocused = false;
    bool background = false;
    int targetFrameRate = 60;
    int vsyncCount = 0;
    bool vsyncActive = false;
    std::function<bool(bool)> vsyncHandler;
    int frame = 0;
    std::chrono::steady_clock::time_point last, due;
};

}  // namespace engine
