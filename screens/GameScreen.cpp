/*
 * Keeps the play display in step with the game manager in two ways: a non-immediate show pulls the
 * current stage and score, and the manager's events push later changes. Both ways end in the same
 * score and icon updates, so either may come first. Labels, icons and indicator that are not set
 * are skipped one by one.
 */
#include "screens/GameScreen.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "framework/PopupManager.h"
#include "gameplay/GameManager.h"
#include "screens/LabelFormat.h"
#include "services/AdService.h"
#include "services/Services.h"

namespace Corvane {

void GameScreen::Initialize() {
    GameManager* manager = GameManager::Instance();
    if (!manager) {
        engine::Log::Error("GameScreen: there is no game manager to follow");
        return;
    }
    // Tied to this screen: the manager outlives the main scene.
    manager->OnPlayLevel.Add(this, [this](int level) { OnPlayLevel(level); });
    manager->OnScoreChange.Add(this, [this](int score) { OnScoreChange(score); });
}

// An immediate show ends after the base class's part, leaving the labels, the indicator and the
// banner as they were.
void GameScreen::Show(bool back, bool immediate) {
    ScreenLayout::Show(back, immediate);
    if (immediate)
        return;
    GameManager* manager = GameManager::Instance();
    if (engine::UIRect* indicator = knifeIndicator.Get()) {
        engine::Vec3 p = indicator->LocalPosition();
        // Without a manager the indicator takes the right-handed place, x = -450.
        p.x = manager && manager->LeftHand() ? kIndicatorX : -kIndicatorX;
        indicator->SetLocalPosition(p);
    }
    UpdateUI();
    services::Services::Ads().ShowBanner(services::BannerPosition::Bottom);
}

void GameScreen::Hide(bool back, bool immediate) {
    ScreenLayout::Hide(back, immediate);
}

// Outside PLAY the press does nothing, so it neither pauses nor asks.
void GameScreen::OnBackPressed() {
    GameManager* manager = GameManager::Instance();
    if (!manager || manager->GameState() != ::GameState::PLAY)
        return;
    manager->PauseGame();
    auto* popups = Pellmoor::PopupManager::Instance();
    // Counted before the question is requested, since the check below compares the two numbers.
    // With 1 popup open already, 2 afterwards keeps the pause, while still 1 resumes play.
    const std::size_t open = popups ? popups->ActivePopups().size() : 0;
    if (popups)
        popups->Show("quit_game");
    // No quit question came up (the content lacks it, logged): play goes on rather than staying
    // paused behind nothing.
    if (!popups || popups->ActivePopups().size() == open)
        manager->ResumeGame();
}

void GameScreen::UpdateUI() {
    GameManager* manager = GameManager::Instance();
    if (!manager)
        return;
    const int stage = manager->GetActiveLevel();
    if (textStage)
        textStage->SetText(FormatLabel(stageFormat, stage));
    OnScoreChange(manager->Score());
    ColorStageIcons(stage);
}

// The label and icons use the level handed over by the event; the score is still read from the
// manager.
void GameScreen::OnPlayLevel(int level) {
    if (textStage)
        textStage->SetText(FormatLabel(stageFormat, level));
    if (GameManager* manager = GameManager::Instance())
        OnScoreChange(manager->Score());
    ColorStageIcons(level);
}

void GameScreen::OnScoreChange(int score) {
    if (textScore)
        textScore->SetText(std::to_string(score));
}

void GameScreen::ColorStageIcons(int stage) {
    // Stages are 1-based and never negative, so the remainder is 0..4.
    const int lit = stage % 5;
    // Stage 7 lights icon 2 and stage 10 icon 0. Every icon is recoloured, so the one lit before
    // goes back to normal. An unset entry still holds its position, and with fewer than five icons
    // some stages light none.
    for (std::size_t i = 0; i < stageIcons.size(); ++i)
        if (engine::Image* icon = stageIcons[i].Get())
            icon->SetColor(static_cast<int>(i) == lit ? colorIndicatorActive : colorIndicatorNormal);
}

void GameScreen::VisitFields(engine::FieldVisitor& v) {
    ScreenLayout::VisitFields(v);
    v.Field("knifeIndicator", knifeIndicator);
    v.Field("textScore", textScore);
    v.Field("textStage", textStage);
    v.Field("stageFormat", stageFormat);
    v.Field("stageIcons", stageIcons);
    v.Field("colorIndicatorActive", colorIndicatorActive);
    v.Field("colorIndicatorNormal", colorIndicatorNormal);
}

ENGINE_REGISTER_COMPONENT(GameScreen);

}  // namespace Corvane
