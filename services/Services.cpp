/*
 * Keeps the three installed services and a queue of their callbacks in one process-wide State.
 * Post stamps each callback with its frame, due time and sequence number; Pump, run once a frame
 * by ServicesSystem, gives the services their turn, takes out what is due and calls it in order.
 * The mutex covers the queue, its counter and the clock, while the service pointers, the warning
 * flags and the input hold are used without it and so belong to the main thread. Services::Reset
 * and the end of the ServicesSystem both empty the queue.
 */
#include "services/Services.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "services/AdService.h"
#include "services/ExternalUrl.h"
#include "services/GameServices.h"
#include "services/HostBridge.h"

namespace services {

namespace {

using engine::Log;

// Stand-ins for a service that was never installed: nothing is available, every callback still
// gets its one answer so the game's flow goes on.
class UnavailableAdService final : public AdService {
public:
    void Initialize(InitializedCallback onComplete) override {
        if (onComplete)
            Services::Post(std::move(onComplete));
    }
    bool IsInitialized() const override { return false; }
    void ShowBanner(BannerPosition) override {}
    void HideBanner() override {}
    void ShowAppOpen() override {}
    bool IsInterstitialAvailable() const override { return false; }
    void ShowInterstitial(ClosedCallback onClosed) override {
        if (onClosed)
            Services::Post(std::move(onClosed));
    }
    bool IsRewardedAvailable() const override { return false; }
    void ShowRewarded(RewardedCallback onComplete) override {
        if (onComplete)
            Services::Post([onComplete = std::move(onComplete)] { onComplete(false); });
    }
};

class UnavailableGameServices final : public GameServices {
public:
    void SignIn(SignInCallback onDone) override {
        if (onDone)
            Services::Post([onDone = std::move(onDone)] { onDone(false); });
    }
    bool IsSignedIn() const override { return false; }
    // Readings get no answer here, as with LocalGameServices while signed out.
    void ReadScore(const std::string&, ScoreCallback) override {}
    void SubmitScore(const std::string&, std::int64_t) override {}
    void ShowLeaderboards() override {}
};

class UnavailableHostBridge final : public HostBridge {
public:
    void Vibrate(std::int64_t) override {}
    void Vibrate(const std::vector<std::int64_t>&, int) override {}
    void CancelVibration() override {}
    bool HasVibrator() const override { return false; }
    bool OpenUrl(const std::string& url) override {
        Log::Error("[HostBridge] no host bridge is installed; not opening \"" + PrintableForLog(url) + "\"");
        return false;
    }
    void Quit() override { Log::Warning("[HostBridge] no host bridge is installed; not quitting"); }
};

struct Entry {
    std::function<void()> call;
    long long frame;  // the frame it was posted in; delivered in a later one
    double due;
    std::uint64_t sequence;
};

struct State {
    std::mutex mutex;  // guards the queue and the clock: Post may come from an SDK's thread
    std::vector<Entry> queue;
    std::uint64_t nextSequence = 0;
    double now = 0;  // frame time summed over the pumps
    // The thread that first touches the State, until a ServicesSystem is constructed and records
    // its own.
    std::thread::id mainThread = std::this_thread::get_id();
    long long heldFrame = -1;

    std::shared_ptr<AdService> ads;
    std::shared_ptr<GameServices> games;
    std::shared_ptr<HostBridge> host;
    bool warnedAds = false, warnedGames = false, warnedHost = false, warnedNoSystem = false;
};

State& GetState() {
    static State state;
    return state;
}

// Each service type has its own static fallback, so the returned reference stays valid and calls
// need no null check. The `warned` flag limits the log to one line until it is cleared.
template <class T, class Fallback>
T& CurrentOr(const std::shared_ptr<T>& installed, bool& warned, const char* what) {
    if (installed)
        return *installed;
    if (!warned) {
        warned = true;
        Log::Warning(std::string("[Services] no ") + what + " is installed; treated as not available");
    }
    static Fallback fallback;
    return fallback;
}

long long CurrentFrame() {
    return engine::Engine::HasCurrent() ? engine::Engine::Current().Time().frameCount : 0;
}

}  // namespace

AdService& Services::Ads() {
    State& s = GetState();
    return CurrentOr<AdService, UnavailableAdService>(s.ads, s.warnedAds, "advertising service");
}

GameServices& Services::Games() {
    State& s = GetState();
    return CurrentOr<GameServices, UnavailableGameServices>(s.games, s.warnedGames, "game-services client");
}

HostBridge& Services::Host() {
    State& s = GetState();
    return CurrentOr<HostBridge, UnavailableHostBridge>(s.host, s.warnedHost, "host bridge");
}

void Services::SetAds(std::shared_ptr<AdService> ads) {
    GetState().ads = std::move(ads);
}
void Services::SetGames(std::shared_ptr<GameServices> games) {
    GetState().games = std::move(games);
}
void Services::SetHost(std::shared_ptr<HostBridge> host) {
    GetState().host = std::move(host);
}
std::shared_ptr<AdService> Services::InstalledAds() {
    return GetState().ads;
}
std::shared_ptr<GameServices> Services::InstalledGames() {
    return GetState().games;
}

void Services::Reset() {
    State& s = GetState();
    std::vector<Entry> dropped;
    {
        std::lock_guard lock(s.mutex);
        dropped.swap(s.queue);
        s.now = 0;
    }
    // Released outside the lock: a callback's captures may post while they die.
    dropped.clear();
    s.ads.reset();
    s.games.reset();
    s.host.reset();
    s.heldFrame = -1;
    s.warnedAds = s.warnedGames = s.warnedHost = s.warnedNoSystem = false;
}

bool Services::BlocksInput() {
    State& s = GetState();
    // Looks at the installed pointers directly, so asking does not log a missing service.
    if ((s.ads && s.ads->CoversScreen()) || (s.games && s.games->CoversScreen()) ||
        (s.host && s.host->CoversScreen()))
        return true;
    // A hold set in frame 120 blocks through frame 120 and ends at 121; -1 means no hold.
    return s.heldFrame >= 0 && CurrentFrame() <= s.heldFrame;
}

void Services::HoldInputThisFrame() {
    GetState().heldFrame = CurrentFrame();
}

void Services::Post(std::function<void()> call, float delaySeconds) {
    if (!call)
        return;
    State& s = GetState();
    // Lower than any real frame number, so the next Pump may take it if its delay has passed.
    long long frame = LLONG_MIN;  // from another thread: the asking call is long over
    if (std::this_thread::get_id() == s.mainThread) {
        frame = CurrentFrame();
        if (engine::Engine::HasCurrent() && !engine::Engine::Current().GetSystem<ServicesSystem>() &&
            !s.warnedNoSystem) {
            s.warnedNoSystem = true;
            Log::Warning(
                "[Services] the engine has no ServicesSystem; service callbacks wait until one is added");
        }
    }
    // The clock is read and the sequence number taken under one lock, so entries with equal due
    // times run in the order they were queued. A negative delay counts as zero.
    std::lock_guard lock(s.mutex);
    s.queue.push_back({std::move(call), frame, s.now + std::max(0.0f, delaySeconds), s.nextSequence++});
}

std::size_t Services::PendingCount() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    return s.queue.size();
}

void Services::AttachTo(engine::Engine& engine) {
    if (!engine.GetSystem<ServicesSystem>())
        engine.AddSystem<ServicesSystem>();
}

void Services::Pump(long long frame, float deltaSeconds) {
    State& s = GetState();
    // Copies, so a frame update that replaces a service does not pull it from under itself.
    std::shared_ptr<Service> installed[] = {s.ads, s.games, s.host};
    // What a service posts from the main thread during its update carries the current frame
    // number, so it waits for a later frame's Pump.
    for (auto& service : installed)
        if (service)
            service->FrameUpdate(deltaSeconds);

    std::vector<Entry> due;
    {
        std::lock_guard lock(s.mutex);
        s.now += std::max(0.0f, deltaSeconds);
        // A little slack so that a delay of 0.5 s is due after 30 frames of 1/60 s.
        const double horizon = s.now + 1e-6;
        // An entry posted in frame 10 is refused in frame 10 and taken from frame 11 on, once its
        // delay has run out too.
        auto ready = [&](const Entry& e) { return e.frame < frame && e.due <= horizon; };
        // Entries that must wait move to the front in their old order; the rest are moved out and
        // erased, so a callback is delivered once.
        auto split =
            std::stable_partition(s.queue.begin(), s.queue.end(), [&](const Entry& e) { return !ready(e); });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(s.queue.end()));
        s.queue.erase(split, s.queue.end());
    }
    // In one long frame, a call due at 0.1 s runs before one due at 0.5 s even if it was posted
    // later.
    std::stable_sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    // Runs after the lock is released: a callback may call Post, which takes the same
    // non-recursive mutex.
    for (auto& e : due) {
        try {
            e.call();
        } catch (const std::exception& error) {
            Log::Error(std::string("[Services] a service callback failed: ") + error.what());
        } catch (...) {
            Log::Error("[Services] a service callback failed");
        }
    }
}

ServicesSystem::ServicesSystem() {
    State& s = GetState();
    // Post compares against this thread, so the system must be constructed on the thread that runs
    // the frames.
    s.mainThread = std::this_thread::get_id();
    s.heldFrame = -1;
    s.warnedNoSystem = false;
}

ServicesSystem::~ServicesSystem() {
    State& s = GetState();
    // Declared outside the locked block so that the callbacks are destroyed after the mutex is
    // released; their captures may post as they die. The installed services stay in place.
    std::vector<Entry> dropped;
    {
        std::lock_guard lock(s.mutex);
        dropped.swap(s.queue);
    }
    s.heldFrame = -1;
}

void ServicesSystem::Input() {
    // The same frame counter that CurrentFrame gives to Post, so the two numbers can be compared.
    const engine::FrameTime& time = engine::Engine::Current().Time();
    Services::Pump(time.frameCount, time.deltaTime);
}

}  // namespace services
