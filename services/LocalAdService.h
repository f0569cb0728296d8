#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "services/AdService.h"
#include "services/ServicesConfig.h"

namespace services {

class LocalAdService;

// The full-screen advertisements of the local stand-in.
enum class AdCard { AppOpen, Interstitial, Rewarded };

// What a full-screen card shows at a moment.
struct AdCardState {
    AdCard card = AdCard::Interstitial;
    const HouseAd* ad = nullptr;
    float elapsed = 0;  // seconds since it appeared
    bool canClose = false;
    float closeIn = 0;      // seconds until the close button appears
    float progress = 0;     // rewarded video: 0 to 1
    float secondsLeft = 0;  // rewarded video: until it is watched to the end
};

// Draws the local stand-in's advertisements. The service tells it what to show; its close
// control and the back key call LocalAdService::Close. A card it cannot draw is refused
// (ShowCard false) so that nothing invisible covers the screen.
class AdView {
public:
    virtual ~AdView() = default;
    virtual void ShowBanner(BannerPosition position, const HouseAd& ad) = 0;
    virtual void HideBanner() = 0;
    virtual bool ShowCard(const AdCardState& state) = 0;
    virtual void UpdateCard(const AdCardState& state) = 0;
    virtual void HideCard() = 0;
};

// The advertising service of a desktop build: house advertisements for the game's own knives,
// drawn in the game window over everything else. The banner is a strip; the app-open and
// interstitial advertisements are full-screen cards whose close button appears after a short
// delay; the rewarded video is a card with a progress bar that counts as watched when it fills
// (answer true), and its close button ends it early (answer false). Availability and timing come
// from AdsConfig. Nothing is available before the start-up has answered, nor while a card shows.
class LocalAdService : public AdService {
public:
    explicit LocalAdService(AdsConfig config);
    ~LocalAdService() override;

    // Without a view the service works the same and draws nothing (tests).
    void SetView(std::unique_ptr<AdView> view);
    const AdsConfig& Config() const { return config; }

    void Initialize(InitializedCallback onComplete) override;
    bool IsInitialized() const override { return initialized; }
    void ShowBanner(BannerPosition position) override;
    void HideBanner() override;
    void ShowAppOpen() override;
    bool IsInterstitialAvailable() const override;
    void ShowInterstitial(ClosedCallback onClosed) override;
    using AdService::ShowInterstitial;
    bool IsRewardedAvailable() const override;
    void ShowRewarded(RewardedCallback onComplete) override;

    void FrameUpdate(float deltaSeconds) override;
    bool CoversScreen() const override { return current.has_value(); }

    // The close button (and the back key): ends the card once its close button is offered.
    // False when no card shows or it cannot be closed yet.
    bool Close();
    // The card on the screen, if any, and its state.
    std::optional<AdCardState> Card() const;
    bool BannerVisible() const { return bannerShown; }
    BannerPosition BannerAt() const { return bannerPosition; }

private:
    struct Showing {
        AdCard card;
        std::size_t houseAd;
        double elapsed = 0;  // summed in double: frame times of 1/60 s add up to exact seconds
        ClosedCallback onClosed;
        RewardedCallback onRewarded;
    };

    void FinishStartup();
    void StartCard(AdCard card, ClosedCallback onClosed, RewardedCallback onRewarded);
    void Finish(bool watchedToEnd);
    AdCardState StateOf(const Showing& showing) const;
    bool Reached(const Showing& showing, float seconds) const;
    void SyncBanner();
    std::size_t NextHouseAd();

    AdsConfig config;
    std::unique_ptr<AdView> view;
    bool initialized = false;
    std::optional<double> startupLeft;  // seconds until the start-up answers, while starting
    std::vector<InitializedCallback> initWaiters;
    std::optional<Showing> current;
    std::size_t houseAdTurn = 0;
    bool bannerRequested = false;
    bool bannerShown = false;
    BannerPosition bannerPosition = BannerPosition::Bottom;
};

}  // namespace services
