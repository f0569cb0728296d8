#pragma once

#include "engine/core/Object.h"
#include "framework/Popup.h"

namespace engine {
class Button;
}

namespace Corvane {

// The quit question ("quit_game"), opened by the back key during play with the game paused:
// quit goes home, cancel resumes. The back key closes it as a cancel.
class QuitGamePopup : public Pellmoor::Popup {
public:
    // Bound to the handlers below.
    engine::Ref<engine::Button> btnQuit;
    engine::Ref<engine::Button> btnCancel;

    void Initialize() override;
    void OnShowing(const Pellmoor::PopupData& inData) override;
    void OnHiding() override;

    void OnQuitButtonClicked();
    void OnCancelButtonClicked();

    void VisitFields(engine::FieldVisitor& v) override;

private:
    // A button decided how this showing ends.
    bool answered = false;
};

}  // namespace Corvane
