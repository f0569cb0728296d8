#pragma once

#include "engine/core/Object.h"
#include "framework/ScreenLayout.h"

namespace engine {
class Button;
class Image;
class SceneObject;
class Text;
}  // namespace engine

namespace Corvane {

// The first screen of the main scene (the home id, "main") and where the game returns when a
// game is given up: the best score, the stage the next game starts at and the chosen knife,
// which flies in from below every time the screen shows while the play button pulses once.
// From here the player starts a game and opens the knife collection, the daily reward, the
// settings and the leaderboards. The back key here quits the application (screen manager).
class HomeScreen : public Pellmoor::ScreenLayout {
public:
    engine::Ref<engine::Text> textStage;
    engine::Ref<engine::Text> textBestScore;
    // The labels, "{}" for the number (authored, for translations).
    std::string stageFormat = "STAGE {}";
    std::string bestScoreFormat = "BEST SCORE {}";
    // The chosen knife, the picture that flies in.
    engine::Ref<engine::Image> imgActiveKnife;
    // The play button, which pulses.
    engine::Ref<engine::SceneObject> goPlayButton;
    // Bound to the handlers below.
    engine::Ref<engine::Button> btnPlay;
    engine::Ref<engine::Button> btnKnives;
    engine::Ref<engine::Button> btnDailyReward;
    engine::Ref<engine::Button> btnSettings;
    engine::Ref<engine::Button> btnLeaderboard;

    void Initialize() override;
    void Show(bool back, bool immediate) override;
    void Hide(bool back, bool immediate) override;

    // Parks the knife picture below the screen until the next fly-in.
    void ResetUI();
    void AnimateUI();

    void OnPlayButtonClick();
    void OnKnifeButtonClicked();
    void OnDailyRewardButtonClicked();
    void OnSettingsButtonClicked();
    void OnLeaderboardButtonClicked();

    void VisitFields(engine::FieldVisitor& v) override;

    // Anchored y the knife flies in from (and world y it is parked at meanwhile).
    static constexpr float kKnifeStartY = -1360;
};

}  // namespace Corvane
