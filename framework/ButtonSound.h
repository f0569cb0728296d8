#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Button;
}

namespace Pellmoor {

// Lets any button play a sound of the catalogue when clicked, without code: put it on the
// button's object and author `soundId`. Plays nothing while there is no SoundManager.
class ButtonSound : public engine::Component {
public:
    // The catalogue id played on click.
    std::string soundId;

    void PlaySound();

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Ref<engine::Button> button;
    int listenerId = 0;
};

}  // namespace Pellmoor
