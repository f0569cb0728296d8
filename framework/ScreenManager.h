#pragma once

#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/UIEvents.h"
#include "framework/Singleton.h"

namespace engine {
class FieldVisitor;
}

namespace Pellmoor {

class ScreenLayout;

// Switches the game's full-screen pages by id and keeps the way back. Every screen is authored
// in `screens`; on its first frame the manager hides them all and shows the home screen. A
// forward move pushes the screen it leaves on the back stack; Back() pops it again. Every frame
// it also answers the device's back key: the newest popup first, then the current screen (going
// back, or handing the key to the screen), and on the home screen it quits the application.
class ScreenManager : public SingletonComponent<ScreenManager> {
public:
    // Every screen of the game; looked up by id, first match wins.
    std::vector<engine::Ref<ScreenLayout>> screens;

    // Told (from id, to id) when one screen replaces another, after the old one started hiding.
    engine::UIEvent<const std::string&, const std::string&> OnSwitchingScreens;
    // Told the id of every screen shown.
    engine::UIEvent<const std::string&> OnShowingScreen;

    const std::string& HomeScreenId() const { return homeScreenId; }
    // The id of the screen shown last, "" before the first show.
    const std::string& CurrentScreenId() const;
    // Ids of the screens left by forward moves, oldest first.
    const std::vector<std::string>& BackStack() const { return backStack; }

    // Shows the screen as a forward move; showing the current screen again does nothing.
    void Show(const std::string& screenId);
    // True plays the back-direction transitions and leaves the stack alone; false is Show().
    void ShowScreen(const std::string& screenId, bool addToBackStack);
    // Pops the newest id off the back stack and shows it with the back-direction transitions.
    void Back();
    // Goes back to that screen, dropping every newer entry; home when it is not on the stack.
    void BackTo(const std::string& screenId);
    // Shows the home screen with the back-direction transitions and empties the stack.
    void Home();

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Start() override;
    void Update() override;

private:
    // The show step behind every public move.
    void Show(std::string screenId, bool back, bool immediate);
    void ClearBackStack() { backStack.clear(); }
    ScreenLayout* GetScreenById(const std::string& id) const;
    void HandleBackKey();

    std::string homeScreenId = "main";
    std::vector<std::string> backStack;
    engine::Ref<ScreenLayout> currentScreen;
};

}  // namespace Pellmoor
