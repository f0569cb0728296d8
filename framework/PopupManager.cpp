/*
 * Finds popups by id, keeps the list of open ones and closes the newest on request. Show adds an
 * entry and opens the popup; the popup's own hide calls OnPopupHiding, which removes one, so
 * CloseActivePopup leaves that entry to the popup.
 */
#include "framework/PopupManager.h"

#include <algorithm>
#include <utility>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(PopupManager);

void PopupManager::PopupInfo::VisitFields(engine::FieldVisitor& v) {
    v.Field("popupId", popupId);
    v.Field("popup", popup);
}

void PopupManager::VisitFields(engine::FieldVisitor& v) {
    v.Field("popupInfos", popupInfos);
}

void PopupManager::Awake() {
    SingletonComponent::Awake();
    activePopups.clear();
    for (const PopupInfo& info : popupInfos)
        if (Popup* popup = info.popup.Get())
            popup->Initialize();
}

void PopupManager::Show(const std::string& id) {
    Show(id, {}, nullptr);
}

void PopupManager::Show(const std::string& id, const PopupData& inData) {
    Show(id, inData, nullptr);
}

void PopupManager::Show(const std::string& id, const PopupData& inData, Popup::PopupClosed popupClosed) {
    Popup* popup = GetPopupById(id);
    if (!popup) {
        engine::Log::Error("[PopupController] Popup with id " + id + " does not exist");
        return;
    }
    // Listed before it is shown: OnShowing runs inside the call below, and a popup that hides
    // itself there must already have an entry to remove.
    activePopups.emplace_back(popup);
    popup->Show(inData, std::move(popupClosed));
}

bool PopupManager::CloseActivePopup() {
    // A popup destroyed while open has nothing left to close.
    std::erase_if(activePopups, [](const engine::Ref<Popup>& entry) { return !entry; });
    if (activePopups.empty())
        return false;
    // Not null, since the empty references were dropped above.
    Popup* newest = activePopups.back().Get();
    if (newest->CanAndroidBackClosePopup())
        newest->Hide(true);
    // Taken even when the popup may not be closed by the key: it must not reach the screen.
    return true;
}

void PopupManager::OnPopupHiding(Popup* popup) {
    auto newest = std::find_if(activePopups.rbegin(), activePopups.rend(),
                               [popup](const engine::Ref<Popup>& entry) { return entry.Get() == popup; });
    // A reverse iterator's base lies one element further on, so for a match at index 1
    // newest.base() is index 2, and stepping once more gives index 1.
    if (newest != activePopups.rend())
        activePopups.erase(std::next(newest).base());
}

// The first matching id decides, even if its reference is empty; a later duplicate is not tried.
Popup* PopupManager::GetPopupById(const std::string& id) const {
    for (const PopupInfo& info : popupInfos)
        if (info.popupId == id)
            return info.popup.Get();
    return nullptr;
}

}  // namespace Pellmoor
