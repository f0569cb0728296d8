/*
 * Records each request before deciding what becomes of it, then plays the advertisement by the
 * script's flags. The full-screen requests meet in Start, which marks the advertisement as up and
 * may post its ending; CloseAd and FinishRewarded end it through End instead. Whichever ending
 * comes first clears the shown state, and the serial number makes the other one do nothing. Posted
 * work that touches this object first checks a weak token, because the queue can outlive it.
 */
#include "services/FakeAdService.h"

#include <algorithm>
#include <utility>

#include "services/Services.h"

namespace services {

const char* ToString(AdRequest request) {
    switch (request) {
        case AdRequest::Initialize:
            return "Initialize";
        case AdRequest::ShowBanner:
            return "ShowBanner";
        case AdRequest::HideBanner:
            return "HideBanner";
        case AdRequest::ShowAppOpen:
            return "ShowAppOpen";
        case AdRequest::ShowInterstitial:
            return "ShowInterstitial";
        case AdRequest::ShowRewarded:
            return "ShowRewarded";
    }
    return "?";
}

// Requests that were turned down count as well, since they are recorded before availability is
// looked at.
int FakeAdService::Count(AdRequest request) const {
    return int(std::count(requests.begin(), requests.end(), request));
}

void FakeAdService::Initialize(InitializedCallback onComplete) {
    requests.push_back(AdRequest::Initialize);
    if (onComplete)
        initWaiters.push_back(std::move(onComplete));
    if (initializeAnswers)
        CompleteInitialize();
}

void FakeAdService::CompleteInitialize() {
    // The waiters move into the posted answer, so a callback passed in after this point waits for
    // a later answer.
    auto waiters = std::move(initWaiters);
    initWaiters.clear();
    Services::Post(
        [this, token = std::weak_ptr<char>(alive), waiters = std::move(waiters)] {
            // The token expires with the service; past this check the captured this can be used.
            if (token.expired())
                return;
            initialized = true;
            for (auto& waiter : waiters)
                waiter();
        },
        answerDelaySeconds);
}

void FakeAdService::ShowBanner(BannerPosition position) {
    requests.push_back(AdRequest::ShowBanner);
    bannerShown = true;
    bannerPosition = position;
}

void FakeAdService::HideBanner() {
    requests.push_back(AdRequest::HideBanner);
    bannerShown = false;
}

void FakeAdService::ShowAppOpen() {
    requests.push_back(AdRequest::ShowAppOpen);
    // There is no callback to answer, so a request that cannot be met leaves only its record.
    if (appOpenReady && !showing)
        Start(AdRequest::ShowAppOpen, {}, {});
}

void FakeAdService::ShowInterstitial(ClosedCallback closed) {
    requests.push_back(AdRequest::ShowInterstitial);
    if (!IsInterstitialAvailable()) {
        // Posted rather than called, so that even a refusal arrives after this call has returned.
        // It does not wait for answerDelaySeconds.
        if (closed)
            Services::Post(std::move(closed));
        return;
    }
    Start(AdRequest::ShowInterstitial, std::move(closed), {});
}

void FakeAdService::ShowRewarded(RewardedCallback done) {
    requests.push_back(AdRequest::ShowRewarded);
    if (!IsRewardedAvailable()) {
        if (done)
            Services::Post([done = std::move(done)] { done(false); });
        return;
    }
    Start(AdRequest::ShowRewarded, {}, std::move(done));
}

void FakeAdService::Start(AdRequest kind, ClosedCallback closed, RewardedCallback rewarded) {
    showing = kind;
    onClosed = std::move(closed);
    onRewarded = std::move(rewarded);
    // Suppose show 1 is ended by hand, which raises the serial to 2, and the next show takes 3.
    // The late answer of show 1 still carries 1 and is ignored.
    const unsigned serial = ++showSerial;
    if (!adsEndThemselves)
        return;
    // The advertisement stays up until its answer is delivered, as a real one would.
    Services::Post(
        [this, token = std::weak_ptr<char>(alive), serial] {
            if (token.expired() || !showing || serial != showSerial)
                return;
            // Read at delivery, so the test may change the outcome while the video is up.
            const bool watched = rewardedWatched;
            // Cleared before the callbacks run, so they see that no advertisement is up.
            showing.reset();
            Services::HoldInputThisFrame();
            if (auto done = std::exchange(onRewarded, {}))
                done(watched);
            if (auto closed = std::exchange(onClosed, {}))
                closed();
        },
        answerDelaySeconds);
}

void FakeAdService::CloseAd() {
    End(false);
}

void FakeAdService::FinishRewarded(bool watchedToEnd) {
    End(watchedToEnd);
}

void FakeAdService::End(bool watchedToEnd) {
    if (!showing)
        return;
    showing.reset();
    // Makes the ending that Start may have posted out of date, so the callbacks are not answered
    // twice.
    ++showSerial;
    Services::HoldInputThisFrame();
    // These posts capture nothing of this object and so need no token.
    if (auto done = std::exchange(onRewarded, {}))
        Services::Post([done = std::move(done), watchedToEnd] { done(watchedToEnd); }, answerDelaySeconds);
    if (auto closed = std::exchange(onClosed, {}))
        Services::Post(std::move(closed), answerDelaySeconds);
}

}  // namespace services
