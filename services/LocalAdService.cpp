/*
 * Plays house advertisements on a clock that advances through FrameUpdate. A start-up countdown
 * opens the service, after which one full-screen card at a time lives in `current`, from StartCard
 * to Finish. Callers change the banner request or the card, and SyncBanner works out whether the
 * strip should show. Callbacks leave through Services::Post, so the caller's code runs in a later
 * frame and not inside these methods.
 */
#include "services/LocalAdService.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "services/Services.h"

namespace services {

namespace {

using engine::Log;

const char* NameOf(AdCard card) {
    switch (card) {
        case AdCard::AppOpen:
            return "app-open advertisement";
        case AdCard::Interstitial:
            return "interstitial";
        case AdCard::Rewarded:
            return "rewarded video";
    }
    return "advertisement";
}

}  // namespace

// NextHouseAd takes a remainder by the list's size, so an empty list is filled from the defaults.
// The body needs `this->` because the parameter of the same name has already been moved from.
LocalAdService::LocalAdService(AdsConfig config) : config(std::move(config)) {
    if (this->config.houseAds.empty())
        this->config.houseAds = ServicesConfig::Defaults().ads.houseAds;
}

LocalAdService::~LocalAdService() = default;

void LocalAdService::SetView(std::unique_ptr<AdView> newView) {
    if (view) {
        view->HideCard();
        view->HideBanner();
    }
    view = std::move(newView);
    // Cleared so that SyncBanner sees a difference and draws a wanted banner on the new view,
    // which has drawn nothing yet.
    bannerShown = false;
    if (view && current)
        view->ShowCard(StateOf(*current));  // a view swapped in mid-card
    SyncBanner();
}

// Calls made during the start-up join the countdown already running and do not restart it: with a
// start-up of 1 s, a second call at 0.4 s is answered after another 0.6 s.
void LocalAdService::Initialize(InitializedCallback onComplete) {
    if (initialized) {
        if (onComplete)
            Services::Post(std::move(onComplete));
        return;
    }
    if (onComplete)
        initWaiters.push_back(std::move(onComplete));
    // The clock is the service's own (FrameUpdate), so a dropped queue cannot strand it.
    if (!startupLeft)
        startupLeft = config.startupSeconds;
}

void LocalAdService::FinishStartup() {
    startupLeft.reset();
    initialized = true;
    Log::Info("[AdService] started");
    SyncBanner();
    for (auto& waiter : initWaiters)
        Services::Post(std::move(waiter));
    initWaiters.clear();
}

void LocalAdService::ShowBanner(BannerPosition position) {
    // Clearing bannerShown makes SyncBanner draw again at the new edge. While a card covers the
    // banner the flag is already false, so just the position is recorded and used when the card
    // goes.
    if (bannerShown && position != bannerPosition) {
        // Moves: the strip is built again at the other edge.
        bannerShown = false;
        if (view)
            view->HideBanner();
    }
    bannerRequested = true;
    bannerPosition = position;
    SyncBanner();
}

void LocalAdService::HideBanner() {
    bannerRequested = false;
    SyncBanner();
}

void LocalAdService::SyncBanner() {
    // A banner asked for before the start-up appears once the service is ready. A full-screen
    // card covers it, as a real one does, and it comes back when the card goes.
    const bool wanted = bannerRequested && initialized && config.banner && !current;
    // Repeated calls stop here, so an unchanged banner is not redrawn and takes no further house
    // advertisement.
    if (wanted == bannerShown)
        return;
    bannerShown = wanted;
    if (!view)
        return;
    if (wanted)
        view->ShowBanner(bannerPosition, config.houseAds[NextHouseAd()]);
    else
        view->HideBanner();
}

void LocalAdService::ShowAppOpen() {
    if (!initialized || !config.appOpen || current) {
        Log::Info("[AdService] no app-open advertisement is ready");
        return;
    }
    StartCard(AdCard::AppOpen, {}, {});
}

bool LocalAdService::IsInterstitialAvailable() const {
    return initialized && config.interstitial && !current;
}

void LocalAdService::ShowInterstitial(ClosedCallback onClosed) {
    if (!IsInterstitialAvailable()) {
        Log::Info("[AdService] no interstitial is available");
        if (onClosed)
            Services::Post(std::move(onClosed));
        return;
    }
    StartCard(AdCard::Interstitial, std::move(onClosed), {});
}

bool LocalAdService::IsRewardedAvailable() const {
    return initialized && config.rewarded && !current;
}

void LocalAdService::ShowRewarded(RewardedCallback onComplete) {
    if (!IsRewardedAvailable()) {
        Log::Info("[AdService] no rewarded video is available");
        if (onComplete)
            Services::Post([onComplete = std::move(onComplete)] { onComplete(false); });
        return;
    }
    StartCard(AdCard::Rewarded, {}, std::move(onComplete));
}

void LocalAdService::StartCard(AdCard card, ClosedCallback onClosed, RewardedCallback onRewarded) {
    // Set before drawing because StateOf reads the card from it. The callers pass at most one of
    // the two callbacks, the one that suits the card.
    current = Showing{card, NextHouseAd(), 0, std::move(onClosed), std::move(onRewarded)};
    if (view && !view->ShowCard(StateOf(*current))) {
        // Counts as not shown: an interstitial reports itself closed, a video not watched.
        Log::Error(std::string("[AdService] the ") + NameOf(card) + " could not be drawn; it is not shown");
        // Taken out and cleared first, so the service counts as free again before the answers are
        // queued. The banner needs no update, since it was not hidden for this card.
        Showing failed = std::move(*current);
        current.reset();
        if (failed.onRewarded)
            Services::Post([done = std::move(failed.onRewarded)] { done(false); });
        if (failed.onClosed)
            Services::Post(std::move(failed.onClosed));
        return;
    }
    Log::Info(std::string("[AdService] showing the ") + NameOf(card));
    SyncBanner();
}

void LocalAdService::FrameUpdate(float deltaSeconds) {
    deltaSeconds = std::max(0.0f, deltaSeconds);
    if (startupLeft) {
        *startupLeft -= deltaSeconds;
        // The small tolerance absorbs rounding, so 60 frames of 1/60 s do complete a 1 s start-up.
        if (*startupLeft <= 1e-6)
            FinishStartup();
    }
    if (!current)
        return;
    current->elapsed += deltaSeconds;
    if (current->card == AdCard::Rewarded && Reached(*current, config.rewardedSeconds)) {
        Finish(true);
        return;
    }
    if (view)
        view->UpdateCard(StateOf(*current));
}

bool LocalAdService::Close() {
    if (!current || !Reached(*current, config.closeDelaySeconds))
        return false;
    Finish(false);
    return true;
}

// Needs a card in `current`, which both callers check. The card is moved out and cleared before
// SyncBanner, which would otherwise keep the banner hidden.
void LocalAdService::Finish(bool watchedToEnd) {
    Showing ended = std::move(*current);
    current.reset();
    if (view)
        view->HideCard();
    SyncBanner();
    // The tap that closed the card must not reach the game in the same frame.
    Services::HoldInputThisFrame();
    if (ended.card == AdCard::Rewarded) {
        Log::Info(watchedToEnd ? "[AdService] rewarded video watched to the end"
                               : "[AdService] rewarded video closed early");
        if (ended.onRewarded)
            Services::Post([done = std::move(ended.onRewarded), watchedToEnd] { done(watchedToEnd); });
    } else {
        Log::Info(std::string("[AdService] ") + NameOf(ended.card) + " closed");
        if (ended.onClosed)
            Services::Post(std::move(ended.onClosed));
    }
}

std::optional<AdCardState> LocalAdService::Card() const {
    if (!current)
        return std::nullopt;
    return StateOf(*current);
}

AdCardState LocalAdService::StateOf(const Showing& showing) const {
    AdCardState state;
    state.card = showing.card;
    state.ad = &config.houseAds[showing.houseAd];
    const float elapsed = float(showing.elapsed);
    state.elapsed = elapsed;
    state.canClose = Reached(showing, config.closeDelaySeconds);
    state.closeIn = std::max(0.0f, config.closeDelaySeconds - elapsed);
    if (showing.card == AdCard::Rewarded) {
        const float length = config.rewardedSeconds;
        // With a 10 s video at 4 s, progress is 0.4 and secondsLeft is 6. A length of zero or less
        // counts as full, which avoids the division.
        state.progress = length > 0 ? std::clamp(elapsed / length, 0.0f, 1.0f) : 1.0f;
        state.secondsLeft = std::max(0.0f, length - elapsed);
    }
    return state;
}

bool LocalAdService::Reached(const Showing& showing, float seconds) const {
    return showing.elapsed + 1e-6 >= double(seconds);
}

std::size_t LocalAdService::NextHouseAd() {
    // Banners and cards share one turn: with three advertisements the indexes run 0, 1, 2, 0. A
    // refused card uses up its turn too.
    return houseAdTurn++ % config.houseAds.size();
}

}  // namespace services
