#pragma once

#include <functional>

#include "services/Service.h"

namespace services {

// Where the banner sits. The banner is always of the adaptive type: the full width of the
// screen, its height chosen by the service from that width.
enum class BannerPosition { Bottom, Top };

// The advertising service as the game uses it: a banner, an app-open advertisement at start,
// interstitials between stages, and rewarded videos the player chooses to watch.
//
// Every callback is delivered on the main thread in a later frame (never inside the call that
// passed it), and exactly once, also when nothing could be shown: an interstitial that cannot
// be shown reports itself closed, a rewarded video that cannot be shown reports "not watched".
class AdService : public Service {
public:
    using InitializedCallback = std::function<void()>;
    using ClosedCallback = std::function<void()>;
    // True when the video was watched to the end (the reward is earned).
    using RewardedCallback = std::function<void(bool watchedToEnd)>;

    // Starts the service; `onComplete` runs once it is ready (no advertisement is available
    // before that). A second call while starting waits for the same start-up.
    virtual void Initialize(InitializedCallback onComplete) = 0;
    virtual bool IsInitialized() const = 0;

    virtual void ShowBanner(BannerPosition position) = 0;
    virtual void HideBanner() = 0;

    // Shows an app-open advertisement when one is ready; does nothing otherwise.
    virtual void ShowAppOpen() = 0;

    virtual bool IsInterstitialAvailable() const = 0;
    // `onClosed` may be empty.
    virtual void ShowInterstitial(ClosedCallback onClosed) = 0;
    void ShowInterstitial() { ShowInterstitial(ClosedCallback{}); }

    virtual bool IsRewardedAvailable() const = 0;
    virtual void ShowRewarded(RewardedCallback onComplete) = 0;
};

}  // namespace services
