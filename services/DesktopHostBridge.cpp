#include "services/DesktopHostBridge.h"

#include <SDL.h>

#include <algorithm>
#include <limits>

#include "engine/platform/Application.h"
#include "engine/core/Log.h"
#include "services/ExternalUrl.h"

namespace services {

namespace {

using engine::Log;

// Limits instead of wrapping: -5 becomes 0, and a length beyond 32 bits becomes the largest 32-bit
// value.
std::uint32_t ClampMs(std::int64_t ms) {
    return std::uint32_t(std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::uint32_t>::max()));
}

// The first attached game controller that can rumble. Controllers come and go, so it looks again
// whenever the one it had is gone.
class ControllerRumble final : public RumbleOutput {
public:
    // Starting SDL's controller subsystem takes a millisecond or more, too much for the frame
    // of the first vibration (a contact in play): it starts with the bridge, at launch.
    ControllerRumble() { StartSubsystem(); }
    ~ControllerRumble() override {
        // After SDL_Quit the controller is gone already and must not be touched.
        if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER))
            return;
        if (controller)
            SDL_GameControllerClose(controller);
        if (startedSubsystem)
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    bool Available() override { return Find() != nullptr; }
    void Start(std::uint32_t milliseconds) override {
        if (SDL_GameController* c = Find())
            SDL_GameControllerRumble(c, 0xC000, 0xC000, milliseconds);
    }
    void Stop() override {
        if (controller && SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_GameControllerGetAttached(controller))
            SDL_GameControllerRumble(controller, 0, 0, 0);
    }

private:
    SDL_GameController* Find() {
        if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
            // SDL was shut down (or never started it): what was held is gone.
            controller = nullptr;
            startedSubsystem = false;
        }
        if (controller && SDL_GameControllerGetAttached(controller))
            return controller;
        if (controller) {
            SDL_GameControllerClose(controller);
            controller = nullptr;
        }
        if (!StartSubsystem())
            return nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (!SDL_IsGameController(i))
                continue;
            SDL_GameController* c = SDL_GameControllerOpen(i);
            if (!c)
                continue;
            if (SDL_GameControllerHasRumble(c)) {
                controller = c;
                return c;
            }
            SDL_GameControllerClose(c);
        }
        return nullptr;
    }

    // Only inside a running application: a test or tool without SDL has no controllers.
    bool StartSubsystem() {
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
            return true;
        if (SDL_WasInit(0) == 0 || SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            return false;
        startedSubsystem = true;
        return true;
    }

    // The one handle kept open, owned here: closed when the device is detached or in the
    // destructor.
    SDL_GameController* controller = nullptr;
    bool startedSubsystem = false;
};

bool OpenWithDesktop(const std::string& url) {
    if (SDL_OpenURL(url.c_str()) == 0)
        return true;
    Log::Error(std::string("[HostBridge] the desktop could not open the address: ") + SDL_GetError());
    return false;
}

std::string PatternText(const std::vector<std::int64_t>& pattern) {
    std::string text = "[";
    for (std::size_t i = 0; i < pattern.size(); ++i)
        text += (i ? ", " : "") + std::to_string(pattern[i]);
    return text + "]";
}

}  // namespace

// On the right-hand sides the names mean the parameters, which hide the members. An empty opener
// or a null rumble selects the default, so the methods below use both without testing them.
DesktopHostBridge::DesktopHostBridge(UrlOpener opener, std::unique_ptr<RumbleOutput> rumble)
    : opener(opener ? std::move(opener) : UrlOpener(OpenWithDesktop)),
      rumble(rumble ? std::move(rumble) : std::make_unique<ControllerRumble>()) {}

DesktopHostBridge::~DesktopHostBridge() = default;

void DesktopHostBridge::Vibrate(std::int64_t milliseconds) {
    if (milliseconds <= 0) {
        Log::Warning("[HostBridge] a vibration of " + std::to_string(milliseconds) + " ms is ignored");
        return;
    }
    Log::Info("[HostBridge] vibrate " + std::to_string(milliseconds) + " ms");
    // Without this a pattern still playing would cut the new vibration short at its next step.
    pattern.clear();
    rumble->Start(ClampMs(milliseconds));
}

// All checks come before the first change, so a refused pattern leaves the one now playing
// untouched. A repeat of -1 plays once; otherwise it is the index to which playback returns after
// the last step.
void DesktopHostBridge::Vibrate(const std::vector<std::int64_t>& newPattern, int newRepeat) {
    const std::string text = PatternText(newPattern) + ", repeat " + std::to_string(newRepeat);
    if (newPattern.empty() ||
        std::any_of(newPattern.begin(), newPattern.end(), [](auto ms) { return ms < 0; })) {
        Log::Error("[HostBridge] vibration pattern " + text + " refused: it needs durations of 0 ms or more");
        return;
    }
    if (newRepeat < -1 || newRepeat >= int(newPattern.size())) {
        Log::Error("[HostBridge] vibration pattern " + text +
                   " refused: the repeat index is outside the pattern");
        return;
    }
    // A repeated part that lasts no time at all would never give the frame back.
    std::int64_t repeatedMs = 0;
    // For 0, 200, 0, 0 a repeat of 2 sums to 0 and is refused, while a repeat of 1 sums to 200 and
    // is accepted. With -1 the loop does not run.
    for (std::size_t i = std::max(0, newRepeat); newRepeat >= 0 && i < newPattern.size(); ++i)
        repeatedMs += newPattern[i];
    if (newRepeat >= 0 && repeatedMs == 0) {
        Log::Error("[HostBridge] vibration pattern " + text + " refused: the repeated part lasts 0 ms");
        return;
    }
    Log::Info("[HostBridge] vibrate pattern " + text);
    rumble->Stop();
    pattern = newPattern;
    repeat = newRepeat;
    EnterStep(0);
}

// With 0, 200, 100 and a repeat of 1, entering step 0 passes on to step 1 and rumbles for 200 ms.
// Entering step 3, past the end, returns to step 1.
void DesktopHostBridge::EnterStep(std::size_t index) {
    // Even steps are pauses, odd steps vibrations; steps of 0 ms pass at once.
    while (true) {
        if (index >= pattern.size()) {
            if (repeat < 0) {
                pattern.clear();
                rumble->Stop();
                return;
            }
            index = std::size_t(repeat);
        }
        if (pattern[index] > 0)
            break;
        ++index;
    }
    step = index;
    stepLeftMs = double(pattern[index]);
    // Parity is that of the index, not of the steps played: with three steps and a repeat of 0,
    // step 2 and the following step 0 are two pauses in a row.
    if (index % 2 == 1)
        rumble->Start(ClampMs(pattern[index]));
    else
        rumble->Stop();
}

void DesktopHostBridge::FrameUpdate(float deltaSeconds) {
    if (pattern.empty())
        return;
    stepLeftMs -= double(std::max(0.0f, deltaSeconds)) * 1000.0;
    // A long frame may pass several short steps. The slack absorbs the rounding of float frame
    // times (ten frames of 0.01 s fall a hair short of 100 ms).
    while (!pattern.empty() && stepLeftMs <= 0.01) {
        // Read before EnterStep overwrites it. A step with 30 ms left in a 50 ms frame ends at
        // -20, so a next step of 100 ms starts with 80 and the pattern keeps time.
        const double over = stepLeftMs;
        EnterStep(step + 1);
        if (!pattern.empty())
            stepLeftMs += over;
    }
}

// The stop also ends a single vibration, which leaves no pattern behind.
void DesktopHostBridge::CancelVibration() {
    Log::Info("[HostBridge] vibration cancelled");
    pattern.clear();
    rumble->Stop();
}

bool DesktopHostBridge::HasVibrator() const {
    return rumble->Available();
}

bool DesktopHostBridge::OpenUrl(const std::string& url) {
    const UrlCheck check = CheckExternalUrl(url);
    if (!check.ok) {
        Log::Error("[HostBridge] not opening \"" + PrintableForLog(url) + "\": " + check.problem);
        return false;
    }
    Log::Info("[HostBridge] opening " + check.url);
    // The address as returned by the check is handed on, not the caller's string.
    return opener(check.url);
}

void DesktopHostBridge::Quit() {
    if (engine::Application* app = engine::Application::Current()) {
        Log::Info("[HostBridge] quitting");
        app->Quit();
        return;
    }
    Log::Warning("[HostBridge] no application is running; nothing to quit");
}

}  // namespace services
