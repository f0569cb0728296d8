#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/HostBridge.h"

namespace services {

// Something that can rumble: the game controller on a desktop.
class RumbleOutput {
public:
    virtual ~RumbleOutput() = default;
    virtual bool Available() = 0;
    // Rumbles for `milliseconds`, replacing what rumbles now.
    virtual void Start(std::uint32_t milliseconds) = 0;
    virtual void Stop() = 0;
};

// The host bridge of a desktop build. A vibration is logged and rumbles the first attached game
// controller that can (patterns are played frame by frame); an address is checked
// (CheckExternalUrl) and handed to the desktop's handler without a shell; quitting asks the
// application to end after the frame.
class DesktopHostBridge : public HostBridge {
public:
    // Hands a checked address to the desktop; true when it was taken.
    using UrlOpener = std::function<bool(const std::string& url)>;

    // Default opener: SDL_OpenURL, which on Linux runs xdg-open with the address as its one
    // argument (fork and exec, no shell). Default rumble: the game controllers through SDL.
    explicit DesktopHostBridge(UrlOpener opener = nullptr, std::unique_ptr<RumbleOutput> rumble = nullptr);
    ~DesktopHostBridge() override;

    void Vibrate(std::int64_t milliseconds) override;
    void Vibrate(const std::vector<std::int64_t>& pattern, int repeat) override;
    void CancelVibration() override;
    bool HasVibrator() const override;
    bool OpenUrl(const std::string& url) override;
    void Quit() override;

    void FrameUpdate(float deltaSeconds) override;
    // A pattern is being played.
    bool PlayingPattern() const { return !pattern.empty(); }

private:
    void EnterStep(std::size_t index);

    UrlOpener opener;
    std::unique_ptr<RumbleOutput> rumble;
    std::vector<std::int64_t> pattern;  // empty when none plays
    int repeat = -1;
    std::size_t step = 0;
    double stepLeftMs = 0;
};

}  // namespace services
