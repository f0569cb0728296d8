#pragma once

#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "framework/ScreenLayout.h"

namespace engine {
class Image;
class Text;
class UIRect;
}  // namespace engine

namespace Corvane {

// The heads-up display over the play field while a stage is played (screen "game"): score,
// "STAGE n", the five stage icons of the cycle whose last stage is a boss (icon 0 stands for
// the boss stages), and the knife indicator, placed on the side that suits the player's hand.
// It follows the game manager's stage starts and score changes, and turns the back key during
// play into the quit question.
class GameScreen : public Pellmoor::ScreenLayout {
public:
    // Only its local x is changed here: 450 for left-handed play, -450 otherwise.
    engine::Ref<engine::UIRect> knifeIndicator;
    engine::Ref<engine::Text> textScore;
    engine::Ref<engine::Text> textStage;
    // The stage label, "{}" for the number (authored, for translations).
    std::string stageFormat = "STAGE {}";
    // Position i stands for the stages whose number leaves i when divided by 5.
    std::vector<engine::Ref<engine::Image>> stageIcons;
    engine::Color colorIndicatorActive = engine::Color::White();
    engine::Color colorIndicatorNormal{1, 1, 1, 0.35f};

    void Initialize() override;
    void Show(bool back, bool immediate) override;
    void Hide(bool back, bool immediate) override;
    void OnBackPressed() override;
    // The quit question, as the back key asks it in play.
    void OnPausePressed() override { OnBackPressed(); }

    void UpdateUI();
    void OnPlayLevel(int level);
    void OnScoreChange(int score);

    void VisitFields(engine::FieldVisitor& v) override;

    static constexpr float kIndicatorX = 450;

private:
    void ColorStageIcons(int stage);
};

}  // namespace Corvane
