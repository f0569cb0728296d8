/*
 * Subscribes to clicks on the Button of its own object when it wakes, and keeps the listener's id
 * so that it can unsubscribe when destroyed.
 */
#include "framework/ButtonSound.h"

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIButton.h"
#include "framework/SoundManager.h"

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(ButtonSound);

void ButtonSound::VisitFields(engine::FieldVisitor& v) {
    v.Field("soundId", soundId);
}

void ButtonSound::Awake() {
    engine::Button* own = GetComponent<engine::Button>();
    if (!own) {
        engine::Log::Error("[ButtonSound] '" + GetSceneObject()->Name() + "' has no Button to play '" +
                           soundId + "' on click");
        return;
    }
    button = own;
    // The button may outlive this component: the listener checks that it is still here.
    engine::Ref<ButtonSound> self(this);
    listenerId = own->AddListener([self] {
        if (self)
            self->PlaySound();
    });
}

void ButtonSound::OnDestroy() {
    // Null when Awake found no Button or the button was destroyed first; listenerId means nothing
    // without that button, so there is nothing to remove.
    if (engine::Button* own = button.Get())
        own->RemoveListener(listenerId);
}

void ButtonSound::PlaySound() {
    if (SoundManager::Exists())
        SoundManager::Instance()->Play(soundId, false, 0);
}

}  // namespace Pellmoor
