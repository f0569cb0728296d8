#pragma once

#include <string>

#include "engine/core/Object.h"
#include "services/LocalAdService.h"

namespace engine {
class Image;
class SceneObject;
class Text;
}  // namespace engine

namespace services {

// Draws the local advertisements on the services overlay from their templates: the banner strip
// ("ads_banner"), the app-open and interstitial cards ("ads_app_open", "ads_interstitial") and the
// rewarded video ("ads_rewarded"). Each card swallows the pointer over the whole screen; its close
// button, which replaces a countdown once the delay is over, and the back key close it.
//
// Parts the code fills in, by path in the template: "Art/Knife" (Image: the house advertisement's
// knife), "Title" and "Line" (Text), "Close" (Button), "Countdown" with "Countdown/Seconds" (Text);
// on the rewarded card "Progress/Fill" (Image, filled) and "Reward" (Text, "{s}" in its authored
// text stands for the seconds left). On the banner "Knife", "Title" and "Line".
class AdOverlayView : public AdView {
public:
    // For the content checker: every part that showing the banner and each card looks up is in
    // its template (each missing one is logged).
    static void CheckTemplates();

    explicit AdOverlayView(LocalAdService& owner);
    ~AdOverlayView() override;

    void ShowBanner(BannerPosition position, const HouseAd& ad) override;
    void HideBanner() override;
    bool ShowCard(const AdCardState& state) override;
    void UpdateCard(const AdCardState& state) override;
    void HideCard() override;

    // The objects shown now (tests, pictures).
    engine::SceneObject* Banner() const { return banner.Get(); }
    engine::SceneObject* CardObject() const { return card.Get(); }

private:
    static const char* TemplateOf(AdCard card);
    void FillHouseAd(engine::SceneObject* root, const std::string& templateName, const HouseAd& ad,
                     bool knife);

    LocalAdService& owner;
    engine::Ref<engine::SceneObject> banner;
    engine::Ref<engine::SceneObject> card;
    std::string cardTemplate;
    engine::Ref<engine::SceneObject> closeButton;
    engine::Ref<engine::SceneObject> countdown;
    engine::Ref<engine::Text> countdownSeconds;
    engine::Ref<engine::Image> progressFill;
    engine::Ref<engine::Text> reward;
    std::string rewardFormat;  // the authored line, "{s}" standing for the seconds left
    int shownSeconds = -1;     // what the countdown and the reward line show now
    int shownRewardSeconds = -1;
};

}  // namespace services
