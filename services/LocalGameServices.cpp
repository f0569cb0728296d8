/*
 * Plays the part of a game-services account on this machine. SignIn starts a countdown that
 * FrameUpdate runs down, and its result in `signedIn` gates ReadScore and SubmitScore. Scores live
 * in the engine's settings store as text, and StoredScore is the one place that reads them back,
 * for readings, submissions and the view's lines. `viewOpen` belongs to the service rather than
 * the view, so the open state outlasts a change of view.
 */
#include "services/LocalGameServices.h"

#include <algorithm>
#include <charconv>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/store/SettingsStore.h"
#include "services/Services.h"

namespace services {

namespace {

using engine::Log;

engine::SettingsStore* Store() {
    if (!engine::Engine::HasCurrent()) {
        Log::Error("[GameServices] no engine: the leaderboards cannot be read or kept");
        return nullptr;
    }
    return &engine::Engine::Current().Settings();
}

}  // namespace

LocalGameServices::LocalGameServices(GameServicesConfig config) : config(std::move(config)) {
    if (this->config.leaderboards.empty())
        this->config.leaderboards = ServicesConfig::Defaults().gameServices.leaderboards;
}

LocalGameServices::~LocalGameServices() = default;

void LocalGameServices::SetView(std::unique_ptr<LeaderboardView> newView) {
    if (view)
        view->Hide();
    view = std::move(newView);
    if (view && viewOpen)
        view->Show(Lines(), signedIn);
}

// A failed attempt leaves signedIn false and signInLeft empty, so a later call starts a new
// countdown; a call during one just joins the waiters.
void LocalGameServices::SignIn(SignInCallback onDone) {
    if (signedIn) {
        if (onDone)
            Services::Post([onDone = std::move(onDone)] { onDone(true); });
        return;
    }
    if (onDone)
        signInWaiters.push_back(std::move(onDone));
    if (!signInLeft)
        signInLeft = config.signInSeconds;
}

void LocalGameServices::FrameUpdate(float deltaSeconds) {
    if (!signInLeft)
        return;
    *signInLeft -= std::max(0.0f, deltaSeconds);
    if (*signInLeft > 1e-6)
        return;
    signInLeft.reset();
    signedIn = config.signInSucceeds;
    Log::Info(signedIn ? "[GameServices] signed in" : "[GameServices] sign-in failed");
    for (auto& waiter : signInWaiters)
        Services::Post([waiter = std::move(waiter), ok = signedIn] { waiter(ok); });
    signInWaiters.clear();
}

bool LocalGameServices::Known(const std::string& leaderboard) const {
    if (std::any_of(config.leaderboards.begin(), config.leaderboards.end(),
                    [&](const auto& b) { return b.name == leaderboard; }))
        return true;
    Log::Error("[GameServices] there is no leaderboard named \"" + leaderboard + "\"");
    return false;
}

std::optional<std::int64_t> LocalGameServices::StoredScore(const std::string& leaderboard) const {
    engine::SettingsStore* store = Store();
    const std::string key = kKeyPrefix + leaderboard;
    if (!store || !store->HasKey(key))
        return std::nullopt;
    const std::string text = store->GetString(key);
    std::int64_t value = 0;
    // The whole text must be a number: "120" gives 120, while "120x" stops at the x, short of the
    // end, and is refused. A value beyond 64 bits comes back as an error.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        // Reported once, then treated as no score: the next submission writes a good one.
        if (reportedBadValues.insert(key + "=" + text).second)
            Log::Error("[GameServices] " + (store->Path().empty() ? std::string("settings") : store->Path()) +
                       ": \"" + key + "\" holds \"" + text + "\", not a score; the leaderboard starts again");
        return std::nullopt;
    }
    return value;
}

// A board without a score answers 0. An unknown board or a signed-out player gets no answer at
// all, so callers must not wait for one.
void LocalGameServices::ReadScore(const std::string& leaderboard, ScoreCallback onScore) {
    if (!Known(leaderboard))
        return;
    if (!signedIn) {
        Log::Info("[GameServices] not signed in; the score of \"" + leaderboard + "\" cannot be read");
        return;
    }
    const std::int64_t score = StoredScore(leaderboard).value_or(0);
    if (onScore)
        Services::Post([onScore = std::move(onScore), score] { onScore(score); });
}

void LocalGameServices::SubmitScore(const std::string& leaderboard, std::int64_t score) {
    if (!Known(leaderboard))
        return;
    if (!signedIn) {
        Log::Info("[GameServices] not signed in; the score for \"" + leaderboard + "\" is not submitted");
        return;
    }
    engine::SettingsStore* store = Store();
    // Checked here because StoredScore also returns empty without a store, and the write below
    // needs one.
    if (!store)
        return;
    const std::optional<std::int64_t> best = StoredScore(leaderboard);
    // With a best of 50, a score of 50 changes nothing and 51 replaces it. A board with no score
    // takes any first value, even 0 or a negative one.
    if (best && *best >= score)
        return;
    store->SetString(kKeyPrefix + leaderboard, std::to_string(score));
    Log::Info("[GameServices] new best on \"" + leaderboard + "\": " + std::to_string(score));
    if (view && viewOpen)
        view->Show(Lines(), signedIn);
}

std::vector<LeaderboardLine> LocalGameServices::Lines() const {
    std::vector<LeaderboardLine> lines;
    for (const auto& board : config.leaderboards)
        lines.push_back({board.name, board.title, StoredScore(board.name)});
    return lines;
}

void LocalGameServices::ShowLeaderboards() {
    // Without a view nothing is drawn, but the leaderboards still count as open until
    // CloseLeaderboards.
    if (view && !view->Show(Lines(), signedIn)) {
        Log::Error("[GameServices] the leaderboards view could not be drawn");
        return;
    }
    viewOpen = true;
}

void LocalGameServices::CloseLeaderboards() {
    if (!viewOpen)
        return;
    viewOpen = false;
    if (view)
        view->Hide();
    // viewOpen no longer blocks input, so the hold covers the rest of this frame and the closing
    // tap stays out of the game.
    Services::HoldInputThisFrame();
}

}  // namespace services
