#include "screens/HomeScreen.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "framework/Motion.h"
#include "framework/PopupManager.h"
#include "framework/ScreenManager.h"
#include "framework/SoundManager.h"
#include "gameplay/GameManager.h"
#include "screens/ButtonBinding.h"
#include "screens/LabelFormat.h"
#include "screens/PopupSupport.h"
#include "services/AdService.h"
#include "services/GameServices.h"
#include "services/Services.h"

namespace Corvane {

namespace {

// Null both when the image is unset and when its transform is not a UI rect, so callers need a
// single test for the two cases.
engine::UIRect* RectOf(const engine::Ref<engine::Image>& image) {
    return image ? dynamic_cast<engine::UIRect*>(image->GetTransform()) : nullptr;
}

}  // namespace

void HomeScreen::Initialize() {
    // The quoted name only serves the log entry for a button the layout left unset. Binding
    // belongs here and not in Show, since each call adds a further listener.
    BindButton(*this, btnPlay, "btnPlay", &HomeScreen::OnPlayButtonClick);
    BindButton(*this, btnKnives, "btnKnives", &HomeScreen::OnKnifeButtonClicked);
    BindButton(*this, btnDailyReward, "btnDailyReward", &HomeScreen::OnDailyRewardButtonClicked);
    BindButton(*this, btnSettings, "btnSettings", &HomeScreen::OnSettingsButtonClicked);
    BindButton(*this, btnLeaderboard, "btnLeaderboard", &HomeScreen::OnLeaderboardButtonClicked);
    ResetUI();
}

void HomeScreen::ResetUI() {
    if (engine::UIRect* knife = RectOf(imgActiveKnife))
        knife->SetPosition({knife->LocalPosition().x, kKnifeStartY, 0});
}

// No early return for `immediate`: the first show at launch fills the labels and flies the
// knife in too.
void HomeScreen::Show(bool back, bool immediate) {
    ScreenLayout::Show(back, immediate);
    if (GameManager* manager = GameManager::Instance()) {
        if (textBestScore)
            textBestScore->SetText(FormatLabel(bestScoreFormat, manager->HighScore()));
        if (textStage)
            textStage->SetText(FormatLabel(stageFormat, manager->GetActiveLevel()));
        if (imgActiveKnife) {
            if (const Knife* knife = manager->GetActiveKnife())
                imgActiveKnife->sprite = knife->Image();
            else
                engine::Log::Warning("HomeScreen: the chosen knife " +
                                     std::to_string(manager->ActiveKnifeId()) +
                                     " is not in the catalogue; the picture stays as it was");
        }
    }
    AnimateUI();
    services::Services::Ads().ShowBanner(services::BannerPosition::Bottom);
}

void HomeScreen::Hide(bool back, bool immediate) {
    ScreenLayout::Hide(back, immediate);
    ResetUI();
}

void HomeScreen::AnimateUI() {
    PlaySound("knife_throw");
    if (engine::UIRect* knife = RectOf(imgActiveKnife)) {
        engine::Ref<engine::UIRect> rect(knife);
        engine::Tween::To(
            knife->GetSceneObject(), [rect] { return rect ? rect->AnchoredPosition() : engine::Vec2{}; },
            [rect](engine::Vec2 p) {
                if (rect)
                    rect->SetAnchoredPosition(p);
            },
            engine::Vec2{0, 0}, Pellmoor::Motion::Seconds(0.5f))
            .From(engine::Vec2{0, kKnifeStartY});
    }
    // The z scale of 0 does nothing to a flat button; out to 1.1 and back once.
    if (goPlayButton)
        engine::Tween::Scale(goPlayButton, {1.1f, 1.1f, 0}, Pellmoor::Motion::Seconds(0.5f))
            .From(engine::Vec3{1, 1, 0})
            .SetLoops(2, engine::LoopType::Yoyo);
}

void HomeScreen::OnPlayButtonClick() {
    PlaySound("button_click");
    // The game screen first: the stage start that follows writes its labels.
    if (auto* screens = Pellmoor::ScreenManager::Instance())
        screens->Show("game");
    // Not tied to the screen change above: without a screen manager the game still starts.
    if (GameManager* manager = GameManager::Instance())
        manager->StartGame();
}

void HomeScreen::OnKnifeButtonClicked() {
    PlaySound("button_click");
    if (auto* screens = Pellmoor::ScreenManager::Instance())
        screens->Show("knife_screen");
}

void HomeScreen::OnDailyRewardButtonClicked() {
    PlaySound("button_click");
    ShowPopup("daily_reward");
}

void HomeScreen::OnSettingsButtonClicked() {
    PlaySound("button_click");
    ShowPopup("settings");
}

// The leaderboards view belongs to the game-services client, reached directly: the app layer
// that wraps it sits above the screens.
void HomeScreen::OnLeaderboardButtonClicked() {
    PlaySound("button_click");
    // The view shows what the client holds, which is otherwise sent only at a pause: a best
    // score made since then would read as none.
    if (GameManager* manager = GameManager::Instance())
        manager->SubmitLeaderboardScores();
    services::Services::Games().ShowLeaderboards();
}

void HomeScreen::VisitFields(engine::FieldVisitor& v) {
    ScreenLayout::VisitFields(v);
    v.Field("textStage", textStage);
    v.Field("textBestScore", textBestScore);
    v.Field("stageFormat", stageFormat);
    v.Field("bestScoreFormat", bestScoreFormat);
    v.Field("imgActiveKnife", imgActiveKnife);
    v.Field("goPlayButton", goPlayButton);
    v.Field("btnPlay", btnPlay);
    v.Field("btnKnives", btnKnives);
    v.Field("btnDailyReward", btnDailyReward);
    v.Field("btnSettings", btnSettings);
    v.Field("btnLeaderboard", btnLeaderboard);
}

ENGINE_REGISTER_COMPONENT(HomeScreen);

}  // namespace Corvane
