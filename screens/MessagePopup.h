#pragma once

#include "engine/core/Object.h"
#include "framework/Popup.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace Corvane {

// The one-line notice with an OK button ("Not Enough Coins", "No Video Ads Available"), opened
// as "message" by the level-failed, level-bonus and free gift popups and the knife collection.
// It shows the first element of its input data, a notice authored as a field of the opener;
// the opener's closed callback runs when OK is pressed.
class MessagePopup : public Pellmoor::Popup {
public:
    engine::Ref<engine::Text> textMessage;
    // Bound to OnOKButtonClicked.
    engine::Ref<engine::Button> btnOK;

    void Initialize() override;
    void OnShowing(const Pellmoor::PopupData& inData) override;
    // Bound to the OK button.
    void OnOKButtonClicked();

    void VisitFields(engine::FieldVisitor& v) override;
};

}  // namespace Corvane
