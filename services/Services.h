#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "engine/core/Engine.h"

namespace services {

class AdService;
class GameServices;
class HostBridge;

// Where game code reaches the current outside services, and the queue that brings their answers
// back to the main thread.
//
// The application (or a test) installs the implementations; game code calls `Services::Ads()`
// and the others. A service that was never installed is logged once and stands in as "not
// available": no advertisement, a sign-in that fails, no vibrator.
//
// Answers are queued with Post and delivered by the ServicesSystem at the start of a later frame,
// so a callback never runs inside the call that asked for it.
class Services {
public:
    static AdService& Ads();
    static GameServices& Games();
    static HostBridge& Host();

    static void SetAds(std::shared_ptr<AdService> ads);
    static void SetGames(std::shared_ptr<GameServices> games);
    static void SetHost(std::shared_ptr<HostBridge> host);
    // The installed implementations (null when none), for a layer put between them and the game.
    static std::shared_ptr<AdService> InstalledAds();
    static std::shared_ptr<GameServices> InstalledGames();
    // Removes every implementation and drops the queued callbacks (tests, shutdown).
    static void Reset();

    // True while a service covers the screen, and until the end of the frame in which it stopped
    // (so the tap that closed an advertisement does not also throw a knife). Game code that reads
    // the pointer or the back key itself checks this first; widgets under a full-screen card are
    // already shielded by the card's own canvas.
    static bool BlocksInput();
    // Keeps BlocksInput true until the end of the current frame; for a stand-in that has just
    // stopped covering the screen.
    static void HoldInputThisFrame();

    // Queues `call` for the main thread: delivered in a later frame than the current one, once
    // `delaySeconds` of frame time have passed, in order of due time and then of posting. May be
    // called from any thread (a platform SDK answers on threads of its own).
    static void Post(std::function<void()> call, float delaySeconds = 0);
    static std::size_t PendingCount();

    // Adds a ServicesSystem to the engine unless it has one. Call outside a frame.
    static void AttachTo(engine::Engine& engine);

    // One turn of the services (ServicesSystem::Input): the services' frame updates, then every
    // callback that is due in `frame`.
    static void Pump(long long frame, float deltaSeconds);
};

// Gives the services their turn at the start of each frame (in the input phase, before any
// Update) and delivers their callbacks. Dropping it drops the callbacks still queued, which
// belong to the engine that goes with it.
class ServicesSystem : public engine::EngineSystem {
public:
    ServicesSystem();
    ~ServicesSystem() override;
    void Input() override;
};

}  // namespace services
