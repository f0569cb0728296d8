/*
 * Shows the notice its opener passed as the first data element, and closes with Hide(false) when
 * OK is pressed.
 */
#include "screens/MessagePopup.h"

#include <any>
#include <string>

#include "engine/core/Registry.h"
#include "engine/ui/UIText.h"
#include "screens/ButtonBinding.h"

namespace Corvane {

void MessagePopup::OnShowing(const Pellmoor::PopupData& inData) {
    if (!textMessage)
        return;
    std::string text;
    if (!inData.empty()) {
        // A string literal in the opener's data arrives as a character pointer.
        if (const auto* s = std::any_cast<std::string>(&inData.front()))
            text = *s;
        else if (const auto* c = std::any_cast<const char*>(&inData.front()); c && *c)
            text = *c;
    }
    // Runs on empty data and on a first element of any other type too: any_cast on a pointer
    // yields null instead of throwing, so the text becomes empty and does not keep the previous
    // notice.
    textMessage->SetText(text);
}

void MessagePopup::OnOKButtonClicked() {
    Hide(false);
}

void MessagePopup::Initialize() {
    Popup::Initialize();
    BindButton(*this, btnOK, "btnOK", &MessagePopup::OnOKButtonClicked);
}

void MessagePopup::VisitFields(engine::FieldVisitor& v) {
    Popup::VisitFields(v);
    v.Field("textMessage", textMessage);
    v.Field("btnOK", btnOK);
}

ENGINE_REGISTER_COMPONENT(MessagePopup);

}  // namespace Corvane
