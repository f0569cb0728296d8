/*
 * Pays the bonus of a cleared stage once per showing and then moves play on. OnShowing fixes the
 * amount and the coin balance and starts the timed entrance. Both buttons end in GiveBonus, the
 * double button by way of a rewarded video; from there control runs through AnimateCoin and the
 * coin counter to NextLevel, which also hides the popup. Two flags guard the path: awaitingVideo
 * blocks the buttons while a video is up, and bonusGiven makes payment happen once.
 */
#include "screens/LevelBonusPopup.h"

#include <cmath>
#include <string>

#include "economy/CurrencyBar.h"
#include "economy/InventoryManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "framework/Motion.h"
#include "gameplay/GameManager.h"
#include "screens/ButtonBinding.h"
#include "screens/PopupSupport.h"
#include "services/AdService.h"
#include "services/Services.h"

namespace Corvane {

void LevelBonusPopup::Initialize() {
    Popup::Initialize();
    BindButton(*this, btnDouble, "btnDouble", &LevelBonusPopup::OnDoubleRewardButtonClicked);
    BindButton(*this, btnContinue, "btnContinue", &LevelBonusPopup::OnContinueButtonClicked);
    ResetUI();
}

// The hidden starting state from which AnimateUI fades things in. It is applied at creation and
// after each hide, so a new showing does not flash the previous one's title or buttons.
void LevelBonusPopup::ResetUI() {
    if (imgTitleBG)
        imgTitleBG->SetFillAmount(0);
    if (engine::FadeGroup* g = cgTitle.Get())
        g->SetAlpha(0);
    if (engine::FadeGroup* g = cgReward.Get())
        g->SetAlpha(0);
    SetGroup(cgDouble, 0, false);
    SetGroup(cgContinue, 0, false);
}

void LevelBonusPopup::OnShowing(const Pellmoor::PopupData& /*inData*/) {
    // The same popup object serves showing after showing, so both guards must be cleared or the
    // next bonus could not be collected.
    bonusGiven = false;
    awaitingVideo = false;
    GameManager* manager = GameManager::Instance();
    InventoryManager* inventory = InventoryManager::Instance();
    rewardAmount = manager ? manager->GetCoinsLevelReward() : 0;
    coinsFrom = inventory ? inventory->Coin() : 0;
    if (textRewardAmount)
        textRewardAmount->SetText(std::to_string(rewardAmount));
    // The offer is worked out from the undoubled amount: a reward of 30 shows "60" here.
    // rewardAmount itself is doubled only in GiveBonus.
    if (textDoubleReward)
        textDoubleReward->SetText(std::to_string(2 * rewardAmount));
    AnimateUI();
}

void LevelBonusPopup::AnimateUI() {
    // One entrance per showing (see the level-failed popup).
    entrance.Kill();
    engine::Ref<LevelBonusPopup> self(this);
    engine::SceneObject* owner = GetSceneObject();
    entrance = engine::Tween::Sequence(owner);
    // Motion shortens with reduced motion; the wait before "continue" stays (see level failed).
    const auto motion = [](float seconds) { return Pellmoor::Motion::Seconds(seconds); };
    entrance.Append(engine::Tween::Value(owner, 0.0f, 1.0f, motion(0.25f), [self](float v) {
        if (self && self->imgTitleBG)
            self->imgTitleBG->SetFillAmount(v);
    }));
    if (engine::FadeGroup* title = cgTitle.Get())
        entrance.Join(FadeTo(title, 1, 0.5f));
    if (engine::FadeGroup* reward = cgReward.Get())
        entrance.Insert(motion(0.5f), FadeTo(reward, 1, 0.5f));
    // Counts up while the reward group fades in. The fraction is cut off, so 29.9 still reads 29
    // and the full 30 appears only at the end.
    entrance.Insert(
        motion(0.5f),
        engine::Tween::Value(owner, 0.0f, static_cast<float>(rewardAmount), motion(1.0f), [self](float v) {
            if (self && self->textRewardAmount)
                self->textRewardAmount->SetText(std::to_string(static_cast<int>(std::trunc(v))));
        }));
    // Skipped once the bonus is paid, so a button does not appear while the coins are flying.
    entrance.InsertCallback(motion(1.0f), [self] {
        if (self && !self->bonusGiven)
            Reveal(self->cgDouble, 0.5f);
    });
    entrance.InsertCallback(3.0f, [self] {
        if (self && !self->bonusGiven)
            Reveal(self->cgContinue, 0.5f);
    });
}

void LevelBonusPopup::OnHidden() {
    ResetUI();
}

void LevelBonusPopup::OnDoubleRewardButtonClicked() {
    if (!IsShowing() || bonusGiven || awaitingVideo)
        return;
    ShowRewardedVideoAd();
}

void LevelBonusPopup::ShowRewardedVideoAd() {
    services::AdService& ads = services::Services::Ads();
    if (!ads.IsRewardedAvailable()) {
        ShowPopup("message", {noVideoNotice});
        return;
    }
    // Set before the call, so that an answer given during ShowRewarded clears the flag for good
    // instead of having it set again afterwards.
    awaitingVideo = true;
    engine::Ref<LevelBonusPopup> self(this);
    ads.ShowRewarded([self](bool completed) {
        if (self)
            self->OnRewardedVideoAdComplete(completed);
    });
}

void LevelBonusPopup::OnRewardedVideoAdComplete(bool completed) {
    awaitingVideo = false;
    // A video broken off still pays the plain bonus and moves on; the double is not offered a
    // second time.
    GiveBonus(completed);
}

void LevelBonusPopup::OnContinueButtonClicked() {
    if (!IsShowing() || awaitingVideo)
        return;
    GiveBonus(false);
}

void LevelBonusPopup::GiveBonus(bool multiply) {
    // The groups stay up while the coins fly; a second press must not pay again nor ask for a
    // second next stage.
    if (bonusGiven)
        return;
    bonusGiven = true;
    // Passing the present alpha leaves each group looking as it is while its input is turned off.
    SetGroup(cgDouble, cgDouble ? cgDouble->Alpha() : 0, false);
    SetGroup(cgContinue, cgContinue ? cgContinue->Alpha() : 0, false);
    if (multiply)
        rewardAmount *= 2;
    // With 120 coins at the start and a reward of 30, doubling makes rewardAmount 60 and coinsTo
    // 180.
    coinsTo = coinsFrom + rewardAmount;
    // Stored before the flight starts, so the payment does not depend on the animation finishing.
    if (InventoryManager* inventory = InventoryManager::Instance())
        inventory->AddCoins(rewardAmount, false);
    AnimateCoin(multiply);
}

void LevelBonusPopup::AnimateCoin(bool multiply) {
    // Set ahead of the counter check because NextLevel reads it on both routes, with the fly-in
    // and without.
    showInterstitial = !multiply;
    auto* bar = engine::Engine::Current().FindFirstObjectOfType<CurrencyBar>();
    if (!bar) {
        // The coins are stored; without a counter to fly into, play goes on at once.
        engine::Log::Warning(
            "LevelBonusPopup: no coin counter in the scene; the bonus is paid without the fly-in");
        NextLevel();
        return;
    }
    engine::Ref<LevelBonusPopup> self(this);
    bar->Collect(coinsFrom, coinsTo, 10, multiply ? coinMarker2.Get() : coinMarker1.Get(), [self] {
        if (self)
            self->NextLevel();
    });
}

void LevelBonusPopup::NextLevel() {
    if (GameManager* manager = GameManager::Instance())
        manager->NextLevel(showInterstitial);
    Hide(false);
}

void LevelBonusPopup::VisitFields(engine::FieldVisitor& v) {
    Popup::VisitFields(v);
    v.Field("textRewardAmount", textRewardAmount);
    v.Field("textDoubleReward", textDoubleReward);
    v.Field("coinMarker1", coinMarker1);
    v.Field("coinMarker2", coinMarker2);
    v.Field("imgTitleBG", imgTitleBG);
    v.Field("cgTitle", cgTitle);
    v.Field("cgReward", cgReward);
    v.Field("cgDouble", cgDouble);
    v.Field("cgContinue", cgContinue);
    v.Field("btnDouble", btnDouble);
    v.Field("btnContinue", btnContinue);
    v.Field("noVideoNotice", noVideoNotice);
}

ENGINE_REGISTER_COMPONENT(LevelBonusPopup);

}  // namespace Corvane
