#pragma once

#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "framework/Popup.h"
#include "framework/Singleton.h"

namespace engine {
class FieldVisitor;
}

namespace Pellmoor {

// Opens the game's dialogs by id. Every popup is registered in `popupInfos` under its id and
// initialised when the manager is created; the manager keeps the open popups in opening order
// (newest last), and the screen manager hands it the back key first, to close the newest.
class PopupManager : public SingletonComponent<PopupManager> {
public:
    // One registered popup.
    struct PopupInfo {
        std::string popupId;
        engine::Ref<Popup> popup;

        void VisitFields(engine::FieldVisitor& v);
    };

    // Looked up by id, first match wins.
    std::vector<PopupInfo> popupInfos;

    // Opens the popup registered under `id`: it is listed as open (again, if it already is)
    // and shown with the input data; `popupClosed` is told how it closed.
    void Show(const std::string& id);
    void Show(const std::string& id, const PopupData& inData);
    void Show(const std::string& id, const PopupData& inData, Popup::PopupClosed popupClosed);

    // The back key: false when no popup is open. Otherwise the newest takes the key (true),
    // and closes as cancelled when it allows the back key to close it.
    bool CloseActivePopup();
    // Called by a popup as it closes: forgets its newest entry in the open list.
    void OnPopupHiding(Popup* popup);

    // The open popups, oldest first; a popup opened twice is listed twice.
    const std::vector<engine::Ref<Popup>>& ActivePopups() const { return activePopups; }

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Awake() override;

private:
    Popup* GetPopupById(const std::string& id) const;

    std::vector<engine::Ref<Popup>> activePopups;
};

}  // namespace Pellmoor
