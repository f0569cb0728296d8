#include "screens/SettingsPopup.h"

#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/ui/UIImage.h"
#include "framework/Motion.h"
#include "framework/SoundManager.h"
#include "framework/ToggleSlider.h"
#include "gameplay/GameManager.h"
#include "screens/ButtonBinding.h"
#include "services/HostBridge.h"
#include "services/Services.h"

namespace Corvane {

void SettingsPopup::Initialize() {
    Popup::Initialize();
    BindButton(*this, btnRateUs, "btnRateUs", &SettingsPopup::OnRateUsButtonClicked);
    BindButton(*this, btnClose, "btnClose", &SettingsPopup::OnCloseButtonClicked);
    SetToggle();
}

void SettingsPopup::SetToggle() {
    GameManager* manager = GameManager::Instance();
    auto* sound = Pellmoor::SoundManager::Instance();
    const bool leftHand = manager && manager->LeftHand();
    const bool effects = sound && sound->IsSoundEffectsOn();
    engine::Log::Info(GetSceneObject()->Name() + " = " + (leftHand ? "True" : "False"));
    for (auto [toggle, on] :
         {std::pair{leftHandToggle.Get(), leftHand}, std::pair{soundToggle.Get(), effects},
          std::pair{reducedMotionToggle.Get(), Pellmoor::Motion::IsReduced()}}) {
        if (!toggle)
            continue;
        // A switch applies its default state on its own first frame, which comes when the popup
        // first opens, after the subscriptions below; with the stored state as its default that
        // first frame stores nothing new.
        toggle->defaultIsOn = on;
        toggle->SetToggle(on, false);
    }
    ShowSoundState(effects);
    engine::Ref<SettingsPopup> self(this);
    if (leftHandToggle)
        leftHandToggle->OnValueChanged.AddListener([self](bool on) {
            if (self)
                self->OnLeftHandValueChanged(on);
        });
    if (soundToggle)
        soundToggle->OnValueChanged.AddListener([self](bool on) {
            if (self)
                self->OnSoundEffectsValueChanged(on);
        });
    if (reducedMotionToggle)
        reducedMotionToggle->OnValueChanged.AddListener([self](bool on) {
            if (self)
                self->OnReducedMotionValueChanged(on);
        });
}

// The switches follow the stored settings from the start and change only by the player's hand.
void SettingsPopup::OnShowing(const Pellmoor::PopupData& /*inData*/) {}

void SettingsPopup::OnLeftHandValueChanged(bool isOn) {
    if (GameManager* manager = GameManager::Instance())
        manager->SetLeftHand(isOn);
}

void SettingsPopup::OnSoundEffectsValueChanged(bool isOn) {
    if (auto* sound = Pellmoor::SoundManager::Instance())
        sound->SetSoundTypeOnOff(Pellmoor::SoundManager::SoundType::SoundEffect, isOn);
    ShowSoundState(isOn);
}

void SettingsPopup::ShowSoundState(bool on) {
    engine::Image* icon = imgSoundIcon.Get();
    const engine::AssetRef<engine::Sprite>& picture = on ? soundOnIcon : soundOffIcon;
    if (icon && picture)
        icon->sprite = picture;
}

// Taken at once, so the popup's own closing is already the shorter one. The switch's first
// frame reports the stored state again; that writes nothing.
void SettingsPopup::OnReducedMotionValueChanged(bool isOn) {
    if (isOn != Pellmoor::Motion::IsReduced())
        Pellmoor::Motion::SetReduced(isOn);
}

void SettingsPopup::OnRateUsButtonClicked() {
    if (!IsShowing())
        return;
    // The host bridge refuses (and logs) anything but a plain http or https address.
    services::Services::Host().OpenUrl(appUrl);
    Hide(false);
}

void SettingsPopup::OnCloseButtonClicked() {
    Hide(false);
}

void SettingsPopup::VisitFields(engine::FieldVisitor& v) {
    Popup::VisitFields(v);
    v.Field("soundToggle", soundToggle);
    v.Field("leftHandToggle", leftHandToggle);
    v.Field("reducedMotionToggle", reducedMotionToggle);
    v.Field("appUrl", appUrl);
    v.Field("btnRateUs", btnRateUs);
    v.Field("btnClose", btnClose);
    v.Field("imgSoundIcon", imgSoundIcon);
    v.Field("soundOnIcon", soundOnIcon);
    v.Field("soundOffIcon", soundOffIcon);
}

ENGINE_REGISTER_COMPONENT(SettingsPopup);

}  // namespace Corvane
