/*
 * Every move between screens ends in the private three-argument Show, which hides the current
 * screen, records it when the move is forward, and then shows the next one. Start prepares the
 * screens and shows the first one through that same step. From then on Update polls the input and
 * passes the back key to HandleBackKey, which tries a popup, then quitting, then the current
 * screen. The moves share currentScreen and backStack: the forward ones push on the stack, and
 * Back and BackTo consume it.
 */
#include "framework/ScreenManager.h"

#include <utility>

#include "engine/core/Fields.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIFadeGroup.h"
#include "framework/PopupManager.h"
#include "framework/ScreenLayout.h"
#include "services/HostBridge.h"
#include "services/Services.h"

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(ScreenManager);

void ScreenManager::VisitFields(engine::FieldVisitor& v) {
    v.Field("homeScreenId", homeScreenId);
    v.Field("screens", screens);
}

const std::string& ScreenManager::CurrentScreenId() const {
    static const std::string none;
    ScreenLayout* current = currentScreen.Get();
    return current ? current->Id() : none;
}

void ScreenManager::Start() {
    backStack.clear();
    for (const engine::Ref<ScreenLayout>& entry : screens) {
        ScreenLayout* screen = entry.Get();
        if (!screen)
            continue;  // a broken reference, already reported by the loader
        // Has to come before the Hide below, because ScreenLayout sets visibility through the fade
        // group without testing for null.
        if (!screen->GetComponent<engine::FadeGroup>())
            screen->GetSceneObject()->AddComponent<engine::FadeGroup>();
        screen->Initialize();
        screen->GetSceneObject()->SetActive(true);
        // Immediate: every screen ends invisible now, and its hide event fires once.
        screen->Hide(false, true);
    }
    // No screen is current yet, so this forward move hides nothing, raises no OnSwitchingScreens
    // and leaves the back stack empty.
    Show(homeScreenId, false, true);
}

void ScreenManager::Update() {
    // A controller's Start asks the screen to pause, with no popup in the way.
    if (engine::Input::PausePressed() && !services::Services::BlocksInput()) {
        PopupManager* popups = PopupManager::Instance();
        if (ScreenLayout* current = currentScreen.Get(); current && !(popups && !popups->ActivePopups().empty()))
            current->OnPausePressed();
    }
    if (!engine::Input::BackPressed())
        return;
    // While an advertisement covers the screen the key is its own.
    if (services::Services::BlocksInput())
        return;
    HandleBackKey();
}

void ScreenManager::HandleBackKey() {
    PopupManager* popups = PopupManager::Instance();
    if (popups && popups->CloseActivePopup())
        return;
    // Tested before ImmediateBack(), so the home screen quits whatever its own back setting says,
    // even with entries left on the stack.
    if (CurrentScreenId() == homeScreenId) {
        services::Services::Host().Quit();
        return;
    }
    ScreenLayout* current = currentScreen.Get();
    if (!current) {
        // Only when the home id names no screen: there is nothing to go back from.
        engine::Log::Warning("[ScreenController] No screen is shown to take the back key.");
        return;
    }
    if (current->ImmediateBack())
        Back();
    else
        current->OnBackPressed();
}

void ScreenManager::Show(const std::string& screenId) {
    // Without this test the current screen would be hidden, shown again and pushed on the back
    // stack under its own id.
    if (screenId != CurrentScreenId())
        Show(screenId, false, false);
}

void ScreenManager::ShowScreen(const std::string& screenId, bool addToBackStack) {
    if (screenId != CurrentScreenId())
        Show(screenId, addToBackStack, false);
}

void ScreenManager::Back() {
    if (backStack.empty()) {
        engine::Log::Warning("[ScreenController] There is no screen on the back stack to go back to.");
        return;
    }
    // With C shown and the stack at [A, B], this shows B and leaves [A]; a back move pushes
    // nothing, so C is not recorded.
    std::string screenId = std::move(backStack.back());
    backStack.pop_back();
    Show(screenId, true, false);
}

void ScreenManager::BackTo(const std::string& screenId) {
    // With D shown and the stack at [A, B, C], BackTo("A") drops C and B unseen, then Back() pops
    // A and shows it. When no entry matches, the stack is already empty by the time Home() runs.
    while (!backStack.empty()) {
        if (backStack.back() == screenId) {
            Back();
            return;
        }
        backStack.pop_back();
    }
    Home();
}

void ScreenManager::Home() {
    if (CurrentScreenId() == homeScreenId)
        return;
    Show(homeScreenId, true, false);
    ClearBackStack();
}

// By value: the id may come from the back stack or a screen that this step changes.
void ScreenManager::Show(std::string screenId, bool back, bool immediate) {
    engine::Log::Info("[ScreenController] Showing screen " + screenId);
    // Looked up before anything changes, so an unknown id leaves the current screen up and fires
    // no event.
    ScreenLayout* screen = GetScreenById(screenId);
    if (!screen) {
        engine::Log::Error("[ScreenController] Could not find screen with the given screenId: " + screenId);
        return;
    }
    if (ScreenLayout* current = currentScreen.Get()) {
        std::string fromId = current->Id();
        current->Hide(back, immediate);
        if (!back)
            backStack.push_back(fromId);
        // Listeners here still get the old id from CurrentScreenId(), as currentScreen is set
        // further down; those of OnShowingScreen get the new one.
        OnSwitchingScreens.Invoke(fromId, screenId);
    }
    screen->Show(back, immediate);
    currentScreen = screen;
    OnShowingScreen.Invoke(screenId);
}

ScreenLayout* ScreenManager::GetScreenById(const std::string& id) const {
    for (const engine::Ref<ScreenLayout>& entry : screens)
        if (ScreenLayout* screen = entry.Get(); screen && screen->Id() == id)
            return screen;
    engine::Log::Error("[ScreenTransitionController] No Screen exists with the id " + id);
    return nullptr;
}

}  // namespace Pellmoor
