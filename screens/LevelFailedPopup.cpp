/*
 * Offers a revive after a failed stage, by video or by coins, and a little later the ways out.
 * OnShowing chooses which revive button is visible and AnimateUI reveals the groups in turn.
 * Presses on either revive button go through OnReviveButtonClicked, while restart and home have
 * handlers of their own. The handlers act only while the popup is showing, so the first press that
 * hides it decides the outcome. isRevive and homeGroupDue settle between them when the home group
 * may appear.
 */
#include "screens/LevelFailedPopup.h"

#include <string>

#include "economy/InventoryManager.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIText.h"
#include "framework/Motion.h"
#include "framework/ScreenManager.h"
#include "gameplay/GameManager.h"
#include "screens/ButtonBinding.h"
#include "screens/PopupSupport.h"
#include "services/AdService.h"
#include "services/Services.h"

namespace Corvane {

namespace {

// Ends the running game before changing screens. Shared by the home button and by a revive video
// that was not completed.
void GoHome() {
    if (GameManager* manager = GameManager::Instance())
        manager->QuitGame();
    if (auto* screens = Pellmoor::ScreenManager::Instance())
        screens->Home();
}

}  // namespace

void LevelFailedPopup::Initialize() {
    Popup::Initialize();
    // Both revive buttons share one handler, and the bound code tells it which was pressed.
    BindButton(*this, btnReviveByAds, "btnReviveByAds", &LevelFailedPopup::OnReviveButtonClicked, kVideoCode);
    BindButton(*this, btnReviveByCoin, "btnReviveByCoin", &LevelFailedPopup::OnReviveButtonClicked,
               kCoinCode);
    BindButton(*this, btnRestart, "btnRestart", &LevelFailedPopup::OnRestartButtonClicked);
    BindButton(*this, btnHome, "btnHome", &LevelFailedPopup::OnHomeButtonClicked);
    ResetUI();
}

void LevelFailedPopup::ResetUI() {
    if (imgTitleBG)
        imgTitleBG->SetFillAmount(0);
    if (engine::FadeGroup* title = cgTitle.Get())
        title->SetAlpha(0);
    SetGroup(cgRevive, 0, false);
    SetGroup(cgHome, 0, false);
}

void LevelFailedPopup::OnShowing(const Pellmoor::PopupData& /*inData*/) {
    isRevive = false;
    homeGroupDue = false;
    GameManager* manager = GameManager::Instance();
    if (textCostRevive && manager)
        textCostRevive->SetText(std::to_string(manager->ReviveCost()));
    // The video is offered only if one is ready and the game manager allows it; otherwise, also
    // without a manager, the coin button takes its place.
    OfferRevive(services::Services::Ads().IsRewardedAvailable() && manager && manager->CanReviveByAds());
    AnimateUI();
}

// Exactly one of the two buttons is switched on, so a layout can put them in the same spot.
void LevelFailedPopup::OfferRevive(bool byVideo) {
    if (btnReviveByAds)
        btnReviveByAds->GetSceneObject()->SetActive(byVideo);
    if (btnReviveByCoin)
        btnReviveByCoin->GetSceneObject()->SetActive(!byVideo);
}

void LevelFailedPopup::AnimateUI() {
    // A new showing starts its own entrance; one left from an earlier showing must not reveal
    // this showing's groups at its own times.
    entrance.Kill();
    engine::Ref<LevelFailedPopup> self(this);
    entrance = engine::Tween::Sequence(GetSceneObject());
    // The title's motion shortens with reduced motion; the wait before the way home stays, as
    // it is the time the player has to take the revive in.
    entrance.Append(
        engine::Tween::Value(GetSceneObject(), 0.0f, 1.0f, Pellmoor::Motion::Seconds(0.25f), [self](float v) {
            if (self && self->imgTitleBG)
                self->imgTitleBG->SetFillAmount(v);
        }));
    if (engine::FadeGroup* title = cgTitle.Get())
        entrance.Join(FadeTo(title, 1, 0.5f));
    // The revive comes well before the home group: at 0.5 seconds with full motion, against a
    // fixed 2.5 seconds.
    entrance.InsertCallback(Pellmoor::Motion::Seconds(0.5f), [self] {
        if (self)
            Reveal(self->cgRevive, 0.5f);
    });
    entrance.InsertCallback(2.5f, [self] {
        if (!self)
            return;
        // Recorded even when a pressed revive holds the group back, so that NoVideoAtPress can
        // tell whether the time has already passed. If it has not, this callback shows the group
        // later, as isRevive is false again by then.
        self->homeGroupDue = true;
        if (!self->isRevive)
            self->ShowHomeGroup();
    });
}

void LevelFailedPopup::ShowHomeGroup() {
    Reveal(cgHome, 0.5f);
}

void LevelFailedPopup::OnHidden() {
    ResetUI();
}

void LevelFailedPopup::OnReviveButtonClicked(int code) {
    // The buttons still take taps while the popup fades out; one outcome per showing.
    if (!IsShowing())
        return;
    // Set before the revive is tried, so the timed callback does not bring up the ways out in the
    // meantime.
    isRevive = true;
    PlaySound("button_click");
    // Every code other than kVideoCode counts as the coin revive.
    if (code != kVideoCode)
        ReviveByCoin();
    else
        ReviveByAds();
}

void LevelFailedPopup::ReviveByAds() {
    if (!IsShowing())
        return;
    // Tested again at the press, since the video that was ready when the popup opened may be gone
    // by now.
    if (!services::Services::Ads().IsRewardedAvailable()) {
        NoVideoAtPress();
        return;
    }
    ShowRewardedVideoAd();
    // The popup closes without waiting for the video's result. OnRewardedVideoAdComplete therefore
    // does not test IsShowing; it would turn away the answer it is there for.
    Hide(false);
}

// Closing the popup here would leave the game paused with nothing on screen. It stays open,
// offers the coin revive in place of the video, and lets the ways out show as usual.
void LevelFailedPopup::NoVideoAtPress() {
    isRevive = false;
    OfferRevive(false);
    if (homeGroupDue)
        ShowHomeGroup();
    ShowPopup("message", {noVideoNotice});
}

void LevelFailedPopup::ReviveByCoin() {
    GameManager* manager = GameManager::Instance();
    InventoryManager* inventory = InventoryManager::Instance();
    if (!manager || !inventory)
        return;
    manager->SetCanReviveByAds(true);
    // Exactly the cost is enough: with a cost of 50, 50 coins revive and leave 0. The coins are
    // taken before play resumes.
    if (inventory->Coin() >= manager->ReviveCost()) {
        inventory->SpendCoins(manager->ReviveCost(), true);
        manager->ReviveGame();
        Hide(false);
        return;
    }
    engine::Ref<LevelFailedPopup> self(this);
    // The popup is not hidden on this path, so it is still there once the message and the free
    // gift that follows it are closed.
    ShowPopup("message", {notEnoughCoinsNotice}, [self](bool cancelled, const Pellmoor::PopupData& outData) {
        if (self)
            self->OnMessagePopupClosed(cancelled, outData);
    });
}

void LevelFailedPopup::ShowRewardedVideoAd() {
    services::AdService& ads = services::Services::Ads();
    // Checks for itself because the method is public and can be called without going through
    // ReviveByAds.
    if (ads.IsRewardedAvailable()) {
        engine::Ref<LevelFailedPopup> self(this);
        ads.ShowRewarded([self](bool completed) {
            if (self)
                self->OnRewardedVideoAdComplete(completed);
        });
    } else {
        ShowPopup("message", {noVideoNotice});
    }
}

void LevelFailedPopup::OnRewardedVideoAdComplete(bool completed) {
    GameManager* manager = GameManager::Instance();
    if (!manager)
        return;
    if (completed) {
        // Clears the permission that OnShowing reads, so while it stays cleared the next failure
        // offers coins. ReviveByCoin sets it again.
        manager->SetCanReviveByAds(false);
        manager->ReviveGame();
    } else {
        // The popup has already been hidden and the game is still lost, so an unfinished video
        // leads to the home screen.
        GoHome();
    }
}

void LevelFailedPopup::OnMessagePopupClosed(bool /*cancelled*/, const Pellmoor::PopupData& /*outData*/) {
    ShowPopup("free_gift");
}

void LevelFailedPopup::OnRestartButtonClicked() {
    if (!IsShowing())
        return;
    PlaySound("button_click");
    // Hidden before anything else happens, so a second tap during the fade stops at the IsShowing
    // test and cannot restart twice.
    Hide(false);
    GameManager* manager = GameManager::Instance();
    if (!manager)
        return;
    services::AdService& ads = services::Services::Ads();
    // An advertisement comes with even failure counts: 2, 4, 6. If none is ready, the restart
    // simply goes ahead.
    if (manager->LevelFailedCount() % 2 == 0 && ads.IsInterstitialAvailable())
        ads.ShowInterstitial();
    // At once, behind the advertisement.
    manager->RestartGame();
}

void LevelFailedPopup::OnHomeButtonClicked() {
    if (!IsShowing())
        return;
    PlaySound("button_click");
    Hide(false);
    GameManager* manager = GameManager::Instance();
    if (!manager)
        return;
    services::AdService& ads = services::Services::Ads();
    // Rarer than on restart: counts divisible by three, such as 3, 6 and 9.
    if (manager->LevelFailedCount() % 3 == 0 && ads.IsInterstitialAvailable())
        ads.ShowInterstitial();
    GoHome();
}

// Only what is set from outside is visited; isRevive and homeGroupDue belong to a single showing
// and OnShowing resets them.
void LevelFailedPopup::VisitFields(engine::FieldVisitor& v) {
    Popup::VisitFields(v);
    v.Field("textCostRevive", textCostRevive);
    v.Field("btnReviveByAds", btnReviveByAds);
    v.Field("btnReviveByCoin", btnReviveByCoin);
    v.Field("imgTitleBG", imgTitleBG);
    v.Field("cgTitle", cgTitle);
    v.Field("cgRevive", cgRevive);
    v.Field("cgHome", cgHome);
    v.Field("btnRestart", btnRestart);
    v.Field("btnHome", btnHome);
    v.Field("notEnoughCoinsNotice", notEnoughCoinsNotice);
    v.Field("noVideoNotice", noVideoNotice);
}

ENGINE_REGISTER_COMPONENT(LevelFailedPopup);

}  // namespace Corvane
