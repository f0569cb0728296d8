#pragma once

#include <string>

#include "engine/content/Assets.h"
#include "engine/core/Object.h"
#include "framework/Popup.h"

namespace engine {
class Button;
class Image;
class Sprite;
}

namespace Pellmoor {
class ToggleSlider;
}

namespace Corvane {

// The settings dialog ("settings", opened from the home screen): switches sound effects,
// left-handed play and reduced motion, and opens the game's store page. Each switch is stored at once by its
// owner (the sound manager, the game manager), so closing needs no saving step.
class SettingsPopup : public Pellmoor::Popup {
public:
    engine::Ref<Pellmoor::ToggleSlider> soundToggle;
    engine::Ref<Pellmoor::ToggleSlider> leftHandToggle;
    engine::Ref<Pellmoor::ToggleSlider> reducedMotionToggle;
    // The game's store page; belongs to the deployment.
    std::string appUrl;
    // Bound to OnRateUsButtonClicked and to the base Hide.
    engine::Ref<engine::Button> btnRateUs;
    engine::Ref<engine::Button> btnClose;
    // The sound row's icon, showing the state of the sound effects; optional.
    engine::Ref<engine::Image> imgSoundIcon;
    engine::AssetRef<engine::Sprite> soundOnIcon;
    engine::AssetRef<engine::Sprite> soundOffIcon;

    void Initialize() override;
    void OnShowing(const Pellmoor::PopupData& inData) override;

    void SetToggle();
    void OnLeftHandValueChanged(bool isOn);
    void OnSoundEffectsValueChanged(bool isOn);
    void OnReducedMotionValueChanged(bool isOn);
    void OnRateUsButtonClicked();
    void OnCloseButtonClicked();

    void VisitFields(engine::FieldVisitor& v) override;

private:
    void ShowSoundState(bool on);
};

}  // namespace Corvane
