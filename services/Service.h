#pragma once

namespace services {

// Base of the three outside services (advertising, game services, host bridge). The services
// system gives each one a turn every frame, and asks whether its stand-in covers the screen so
// that taps on it do not reach the game.
class Service {
public:
    Service() = default;
    virtual ~Service() = default;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Once per frame on the main thread, before the queued callbacks of that frame are delivered.
    // `deltaSeconds` is the frame's time.
    virtual void FrameUpdate(float /*deltaSeconds*/) {}
    // True while the service shows something over the whole screen (a full-screen advertisement,
    // the leaderboards view); the game must not act on taps or the back key meanwhile.
    virtual bool CoversScreen() const { return false; }
};

}  // namespace services
