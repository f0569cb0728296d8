#include "screens/ShowForPicture.h"

#include <algorithm>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "framework/PopupManager.h"
#include "framework/ScreenManager.h"
#include "gameplay/GameManager.h"

namespace Corvane {

namespace {

// Waits for the main scene to run (its screen manager has shown the home screen; the game may
// come through the launch scene first) and a few frames more for the managers to settle, then
// opens the picture's subject once and removes itself.
class PictureStage : public engine::Component {
public:
    std::string subject;

protected:
    void Update() override {
        engine::Engine& engine = engine::Engine::Current();
        auto* screens = engine.FindFirstObjectOfType<Pellmoor::ScreenManager>();
        if (!screens || screens->CurrentScreenId().empty()) {
            if (engine::Time().time > kGiveUpSeconds) {
                engine::Log::Error("--show " + subject + ": the main scene did not start; nothing opened");
                engine.Destroy(GetSceneObject());
            }
            return;
        }
        if (++frames < kSettleFrames)
            return;
        Open();
        engine.Destroy(GetSceneObject());
    }

private:
    static constexpr int kSettleFrames = 3;
    static constexpr double kGiveUpSeconds = 60;

    void Open() {
        auto* screens = Pellmoor::ScreenManager::Instance();
        auto* popups = Pellmoor::PopupManager::Instance();
        GameManager* manager = GameManager::Instance();
        auto startGame = [&] {
            if (screens)
                screens->Show("game");
            if (manager)
                manager->StartGame();
        };
        if (subject == "home")
            return;
        if (subject == "game" || subject == "level_failed" || subject == "level_bonus" ||
            subject == "quit_game") {
            startGame();
            if (!manager || !popups)
                return;
            if (subject == "level_failed") {
                manager->LevelFailed();
            } else if (subject == "level_bonus") {
                // The way a cleared boss stage ends, without storing a cleared boss.
                manager->QuitGame();
                popups->Show("level_bonus");
            } else if (subject == "quit_game") {
                manager->PauseGame();
                popups->Show("quit_game");
            }
            return;
        }
        if (subject == "knife_screen") {
            if (screens)
                screens->Show("knife_screen");
            return;
        }
        if (!popups)
            return;
        if (subject == "message")
            popups->Show("message", {std::string("Not Enough Coins")});
        else
            popups->Show(subject);
    }

    int frames = 0;
};

}  // namespace

const std::vector<std::string>& PictureNames() {
    static const std::vector<std::string> names = {
        "home",     "game",      "knife_screen", "level_failed", "level_bonus", "message",
        "settings", "quit_game", "daily_reward", "free_gift",    "item_granted"};
    return names;
}

bool ShowForPicture(const std::string& name) {
    const auto& names = PictureNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        std::string list;
        for (const auto& n : names)
            list += (list.empty() ? "" : ", ") + n;
        engine::Log::Error("--show: unknown screen or popup '" + name + "' (one of: " + list + ")");
        return false;
    }
    // In the persistent scene, so a switch from the launch scene does not take it away.
    engine::Engine& engine = engine::Engine::Current();
    engine::SceneObject* stage = engine.PersistentScene().CreateObject("ShowForPicture");
    stage->AddComponent<PictureStage>()->subject = name;
    return true;
}

}  // namespace Corvane
