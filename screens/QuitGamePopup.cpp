/*
 * Ends a paused game's quit question in one of two ways: quitting the game and going to the home
 * screen, or resuming play. OnShowing clears the answered flag, both buttons set it, and OnHiding
 * reads it to decide whether the closing itself still has to resume the game.
 */
#include "screens/QuitGamePopup.h"

#include "engine/core/Registry.h"
#include "framework/ScreenManager.h"
#include "gameplay/GameManager.h"
#include "screens/ButtonBinding.h"

namespace Corvane {

void QuitGamePopup::Initialize() {
    Popup::Initialize();
    BindButton(*this, btnQuit, "btnQuit", &QuitGamePopup::OnQuitButtonClicked);
    BindButton(*this, btnCancel, "btnCancel", &QuitGamePopup::OnCancelButtonClicked);
}

void QuitGamePopup::OnShowing(const Pellmoor::PopupData& /*inData*/) {
    answered = false;
}

void QuitGamePopup::OnQuitButtonClicked() {
    if (!IsShowing())
        return;
    // Set before Hide, so that OnHiding does not take this closing for a cancel.
    answered = true;
    if (GameManager* manager = GameManager::Instance())
        manager->QuitGame();
    if (auto* screens = Pellmoor::ScreenManager::Instance())
        screens->Home();
    Hide(false);
}

void QuitGamePopup::OnCancelButtonClicked() {
    if (!IsShowing())
        return;
    answered = true;
    if (GameManager* manager = GameManager::Instance())
        manager->ResumeGame();
    Hide(false);
}

// Closed without an answer (the back key): taken as a cancel, so the game never stays paused
// with nothing on screen.
void QuitGamePopup::OnHiding() {
    Popup::OnHiding();
    if (answered)
        return;
    answered = true;
    GameManager* manager = GameManager::Instance();
    // Only a game that is still paused is resumed; in any other state it is left as it stands.
    if (manager && manager->GameState() == ::GameState::PAUSE)
        manager->ResumeGame();
}

void QuitGamePopup::VisitFields(engine::FieldVisitor& v) {
    Popup::VisitFields(v);
    v.Field("btnQuit", btnQuit);
    v.Field("btnCancel", btnCancel);
}

ENGINE_REGISTER_COMPONENT(QuitGamePopup);

}  // namespace Corvane
