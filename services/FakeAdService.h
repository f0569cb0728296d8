#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/AdService.h"

namespace services {

// What a test can see the game ask of the advertising service.
enum class AdRequest { Initialize, ShowBanner, HideBanner, ShowAppOpen, ShowInterstitial, ShowRewarded };
const char* ToString(AdRequest request);

// A scripted advertising service for tests: the test decides what is available, what each
// advertisement answers and when, and reads back what the game asked for. Answers keep the
// service's contract (a later frame, exactly once); a full-screen advertisement covers the
// screen (Services::BlocksInput) until it has answered.
class FakeAdService : public AdService {
public:
    // ---- the script --------------------------------------------------------------------------
    bool interstitialAvailable = true;
    bool rewardedAvailable = true;
    bool appOpenReady = true;
    // False: the start-up answers only when the test calls CompleteInitialize.
    bool initializeAnswers = true;
    // False: a shown advertisement stays up until the test calls CloseAd or FinishRewarded.
    bool adsEndThemselves = true;
    // What a rewarded video that ends by itself answers.
    bool rewardedWatched = true;
    // Seconds of frame time before an answer (0: the next frame).
    float answerDelaySeconds = 0;

    // ---- what was asked ----------------------------------------------------------------------
    std::vector<AdRequest> requests;
    int Count(AdRequest request) const;
    bool BannerShown() const { return bannerShown; }
    BannerPosition BannerAt() const { return bannerPosition; }
    // The full-screen advertisement up now (ShowAppOpen, ShowInterstitial or ShowRewarded).
    std::optional<AdRequest> Showing() const { return showing; }

    // ---- answers held by the script ----------------------------------------------------------
    void CompleteInitialize();
    // Ends the advertisement up now; a rewarded video answers "not watched".
    void CloseAd();
    // Ends the rewarded video up now with that answer.
    void FinishRewarded(bool watchedToEnd);

    void Initialize(InitializedCallback onComplete) override;
    bool IsInitialized() const override { return initialized; }
    void ShowBanner(BannerPosition position) override;
    void HideBanner() override;
    void ShowAppOpen() override;
    bool IsInterstitialAvailable() const override { return interstitialAvailable && !showing; }
    void ShowInterstitial(ClosedCallback onClosed) override;
    using AdService::ShowInterstitial;
    bool IsRewardedAvailable() const override { return rewardedAvailable && !showing; }
    void ShowRewarded(RewardedCallback onComplete) override;
    bool CoversScreen() const override { return showing.has_value(); }

private:
    void Start(AdRequest kind, ClosedCallback onClosed, RewardedCallback onRewarded);
    void End(bool watchedToEnd);

    bool initialized = false;
    std::vector<InitializedCallback> initWaiters;
    bool bannerShown = false;
    BannerPosition bannerPosition = BannerPosition::Bottom;
    std::optional<AdRequest> showing;
    unsigned showSerial = 0;  // tells an answer posted for an earlier advertisement from the current
    ClosedCallback onClosed;
    RewardedCallback onRewarded;
    std::shared_ptr<char> alive = std::make_shared<char>();
};

}  // namespace services
