/*
 * Builds the banner and the full-screen cards from their overlay templates and writes the
 * advertisement's state into them. ShowCard looks up the card's parts once and keeps references;
 * UpdateCard then changes just those parts, and HideCard drops them with the card. The close
 * button and the back key both end in the owner's Close. Banner and card are held apart, so either
 * can be replaced or hidden without touching the other.
 */
#include "services/AdOverlayView.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/content/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Sprite.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "services/ServicesOverlay.h"

namespace services {

namespace {

// The reference is emptied whether or not the object still exists, so calling this again does
// nothing.
void DestroyShown(engine::Ref<engine::SceneObject>& shown) {
    if (engine::SceneObject* o = shown.Get()) {
        // Hidden at once: destruction waits for the end of the frame.
        o->SetActive(false);
        engine::Engine::Current().Destroy(o);
    }
    shown.Reset();
}

// "{s}" in an authored line becomes the number of seconds.
std::string WithSeconds(const std::string& format, int seconds) {
    std::string out = format;
    // Only the first "{s}" is replaced, and a line without one comes back unchanged: "Wait {s} s"
    // with 5 gives "Wait 5 s".
    if (auto at = out.find("{s}"); at != std::string::npos)
        out.replace(at, 3, std::to_string(seconds));
    return out;
}

}  // namespace

// The parts found are not used; the lookups run for their log lines. The paths repeat those in
// FillHouseAd and ShowCard, so a path changed there has to change here as well.
void AdOverlayView::CheckTemplates() {
    using services::ServicesOverlay;
    for (const char* name : {"ads_banner", TemplateOf(AdCard::AppOpen), TemplateOf(AdCard::Interstitial),
                             TemplateOf(AdCard::Rewarded)}) {
        auto prototype = engine::Engine::Current().GetAssets().Load<engine::Template>(name);
        engine::SceneObject* root = prototype ? prototype->Root() : nullptr;
        if (!root)
            continue;  // reported by the loader
        const bool banner = std::string_view(name) == "ads_banner";
        ServicesOverlay::Part<engine::Text>(root, name, "Title");
        ServicesOverlay::Part<engine::Text>(root, name, "Line");
        ServicesOverlay::Part<engine::Image>(root, name, banner ? "Knife" : "Art/Knife");
        if (banner)
            continue;
        ServicesOverlay::Part<engine::Button>(root, name, "Close");
        ServicesOverlay::FindPart(root, name, "Countdown");
        ServicesOverlay::Part<engine::Text>(root, name, "Countdown/Seconds");
        if (std::string_view(name) == TemplateOf(AdCard::Rewarded)) {
            ServicesOverlay::Part<engine::Image>(root, name, "Progress/Fill");
            ServicesOverlay::Part<engine::Text>(root, name, "Reward");
        }
    }
}

AdOverlayView::AdOverlayView(LocalAdService& owner) : owner(owner) {}

AdOverlayView::~AdOverlayView() {
    // DestroyShown needs the current engine, which may already be gone when the view is destroyed
    // during shutdown.
    if (!engine::Engine::HasCurrent())
        return;
    DestroyShown(banner);
    DestroyShown(card);
}

const char* AdOverlayView::TemplateOf(AdCard kind) {
    switch (kind) {
        case AdCard::AppOpen:
            return "ads_app_open";
        case AdCard::Interstitial:
            return "ads_interstitial";
        case AdCard::Rewarded:
            return "ads_rewarded";
    }
    return "ads_interstitial";
}

void AdOverlayView::FillHouseAd(engine::SceneObject* root, const std::string& name, const HouseAd& ad,
                                bool knife) {
    if (auto* title = ServicesOverlay::Part<engine::Text>(root, name, "Title"))
        title->SetText(ad.title);
    if (auto* line = ServicesOverlay::Part<engine::Text>(root, name, "Line"))
        line->SetText(ad.text);
    if (!knife)
        return;
    // The banner has its knife directly under the root, while the cards keep it under "Art".
    const char* knifePath = name == "ads_banner" ? "Knife" : "Art/Knife";
    if (auto* image = ServicesOverlay::Part<engine::Image>(root, name, knifePath)) {
        image->sprite = engine::Engine::Current().GetAssets().Load<engine::Sprite>(ad.sprite);
    }
}

void AdOverlayView::ShowBanner(BannerPosition position, const HouseAd& ad) {
    // The old banner goes before the new one is built, so a failed build leaves no banner showing.
    DestroyShown(banner);
    engine::SceneObject* root = ServicesOverlay::Build("ads_banner");
    if (!root)
        return;
    banner = root;
    // Under every card and view of the overlay, whenever it is built: a full-screen card's dim
    // layer covers the banner's text.
    root->GetTransform()->SetAsFirstSibling();
    if (position == BannerPosition::Top) {
        // The template is authored at the bottom edge; mirror its anchors to the top.
        auto* rect = static_cast<engine::UIRect*>(root->GetTransform());
        // Only the y values change, so the horizontal layout stays as authored. With anchors and
        // pivot at 1 the offset has to change sign: an authored y of 20 becomes -20, the same
        // distance inward from the top edge.
        rect->SetAnchors({rect->AnchorMin().x, 1}, {rect->AnchorMax().x, 1});
        rect->SetPivot({rect->Pivot().x, 1});
        rect->SetAnchoredPosition({rect->AnchoredPosition().x, -rect->AnchoredPosition().y});
    }
    FillHouseAd(root, "ads_banner", ad, true);
}

void AdOverlayView::HideBanner() {
    DestroyShown(banner);
}

// Returns false when the template cannot be built or has no close button, and no card stays up in
// either case. The state's ad is dereferenced without a test, so it must be set.
bool AdOverlayView::ShowCard(const AdCardState& state) {
    DestroyShown(card);
    cardTemplate = TemplateOf(state.card);
    engine::SceneObject* root = ServicesOverlay::Build(cardTemplate);
    if (!root)
        return false;
    card = root;
    FillHouseAd(root, cardTemplate, *state.ad, true);

    auto* button = ServicesOverlay::Part<engine::Button>(root, cardTemplate, "Close");
    if (!button) {
        // Without its close button the card could never be left.
        DestroyShown(card);
        return false;
    }
    // The listener holds a plain pointer to this view, so the card must not outlive it; the
    // destructor takes the card down.
    button->AddListener([this] { owner.Close(); });
    closeButton = button->GetSceneObject();
    countdown = ServicesOverlay::FindPart(root, cardTemplate, "Countdown");
    countdownSeconds = ServicesOverlay::Part<engine::Text>(root, cardTemplate, "Countdown/Seconds");
    root->AddComponent<OverlayBackKey>()->onBack = [this] { owner.Close(); };

    // Cleared first because an earlier rewarded card may have left them set; for the other kinds
    // they stay null and UpdateCard skips them.
    progressFill = nullptr;
    reward = nullptr;
    if (state.card == AdCard::Rewarded) {
        progressFill = ServicesOverlay::Part<engine::Image>(root, cardTemplate, "Progress/Fill");
        reward = ServicesOverlay::Part<engine::Text>(root, cardTemplate, "Reward");
        // Read before the first UpdateCard, which overwrites the text and with it the "{s}" mark
        // that later updates need.
        rewardFormat = reward ? reward->GetText() : "";
    }
    // Makes the UpdateCard below write both numbers even when they equal the last ones shown on
    // the previous card, since the new card still has its authored texts.
    shownSeconds = shownRewardSeconds = -1;
    UpdateCard(state);
    return true;
}

void AdOverlayView::UpdateCard(const AdCardState& state) {
    if (!card)
        return;
    // The close button and the countdown are never active together: canClose switches one on and
    // the other off.
    if (auto* o = closeButton.Get())
        o->SetActive(state.canClose);
    if (auto* o = countdown.Get())
        o->SetActive(!state.canClose);
    // Rounded up, so 2.1 seconds reads 3 and 0 appears only once the delay has run out. The text
    // is set only when the whole number changes: going from 2.9 to 2.1 writes nothing.
    const int seconds = int(std::ceil(state.closeIn));
    if (auto* text = countdownSeconds.Get(); text && seconds != shownSeconds) {
        text->SetText(std::to_string(seconds));
        shownSeconds = seconds;
    }
    if (auto* fill = progressFill.Get())
        fill->SetFillAmount(state.progress);
    if (auto* text = reward.Get()) {
        // The card goes as soon as the video is over, so the line never reads 0.
        const int left = std::max(1, int(std::ceil(state.secondsLeft)));
        if (left != shownRewardSeconds) {
            text->SetText(WithSeconds(rewardFormat, left));
            shownRewardSeconds = left;
        }
    }
}

// The parts belong to the destroyed card, so their references go with it, and an UpdateCard after
// this returns at its first test.
void AdOverlayView::HideCard() {
    DestroyShown(card);
    closeButton.Reset();
    countdown.Reset();
    countdownSeconds.Reset();
    progressFill.Reset();
    reward.Reset();
}

}  // namespace services
