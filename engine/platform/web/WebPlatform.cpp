// The platform layer of the browser build. The page (web/shell.html, web/page.js) mounts the
// persistent file system and loads the stored files before main() runs, so everything here can
// be synchronous; what needs the page (the frame loop, storage pushes, the back gesture, the
// vibrator) goes through the small JavaScript functions below.

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <memory>

#include "engine/platform/Platform.h"

namespace {

std::function<bool()>* runningFrame = nullptr;

void OneFrame() {
    if (!runningFrame)
        return;
    if (!(*runningFrame)()) {
        emscripten_cancel_main_loop();
        delete runningFrame;
        runningFrame = nullptr;
        EM_ASM({ Module.corvanePage && Module.corvanePage.ended(); });
    }
}

// The page's folder for the player's data, kept in the browser's IndexedDB (see page.js).
EM_JS(const char*, web_data_folder, (), {
    return Module.corvanePage ? allocateUTF8(Module.corvanePage.dataFolder()) : 0;
});

EM_JS(void, web_storage_written, (), {
    Module.corvanePage && Module.corvanePage.push();
});

EM_JS(void, web_frames_started, (), {
    Module.corvanePage && Module.corvanePage.framesStarted();
});

EM_JS(int, web_has_vibrator, (), {
    return typeof navigator !== 'undefined' && typeof navigator.vibrate === 'function' ? 1 : 0;
});

EM_JS(void, web_vibrate, (int milliseconds), {
    try {
        navigator.vibrate(milliseconds);
    } catch (e) {
    }
});

EM_JS(void, web_safe_area, (float* insets), {
    var i = Module.corvanePage ? Module.corvanePage.safeAreaInsets() : [0, 0, 0, 0];
    for (var k = 0; k < 4; ++k)
        HEAPF32[(insets >> 2) + k] = i[k];
});

}  // namespace

// The page's back gesture or button, as the back key.
extern "C" EMSCRIPTEN_KEEPALIVE void corvane_web_back() {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
        event.key.keysym.sym = SDLK_AC_BACK;
        if (SDL_Window* window = SDL_GetKeyboardFocus())
            event.key.windowID = SDL_GetWindowID(window);
        SDL_PushEvent(&event);
    }
}

// The page was hidden or shown. SDL has queued its window event by now (its listener came
// first), and a hidden page gets no animation frames, so the frame that sends the pause
// notification runs here, at once.
extern "C" EMSCRIPTEN_KEEPALIVE void corvane_web_visibility() {
    OneFrame();
}

namespace engine::platform {

const char* Name() { return "web"; }

void RunFrames(std::function<bool()> frame) {
    runningFrame = new std::function<bool()>(std::move(frame));
    web_frames_started();
    // The browser calls each frame from its animation frames (0: at the display's rate). The
    // call does not return: the caller's stack stays as it is while the page runs, so what
    // the frames use there lives on.
    emscripten_set_main_loop(OneFrame, 0, 1);
}

// The browser calls each frame when it is due; nothing here may block.
void SleepUntil(TimePoint) {}

// Emscripten's swap interval of 0 moves the frames onto zero-delay timers: several frames then
// reach the browser's drawing between two animation frames, and all but one are drawn for
// nothing.
bool FramesFollowDisplay() { return true; }

// SDL asks for a depth buffer by default; the renderer draws flat, and the browser would clear
// the canvas's depth buffer with every frame.
void PrepareWindow() { SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0); }

bool HasThreads() { return false; }

// The browser's file system has no shared memory for the log's index.
bool SupportsWriteAheadLog() { return false; }

std::string UserDataFolder(std::string& error) {
    const char* folder = web_data_folder();
    if (!folder) {
        error = "the page did not mount the persistent storage";
        return {};
    }
    std::string dir = folder;
    free(const_cast<char*>(folder));
    return dir;
}

// The file lives in memory until the page copies it to IndexedDB.
void StorageWritten(const std::string&) { web_storage_written(); }

bool HasVibrator() { return web_has_vibrator() != 0; }

void Vibrate(std::uint32_t milliseconds) { web_vibrate(static_cast<int>(milliseconds)); }

Insets SafeAreaInsets() {
    float values[4] = {0, 0, 0, 0};
    web_safe_area(values);
    return {values[0], values[1], values[2], values[3]};
}

}  // namespace engine::platform
