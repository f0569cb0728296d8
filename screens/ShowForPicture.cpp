#include "screens/ShowForPicture.h"

#include <algorithm>
#include <string>

#include "economy/FreeGiftPopup.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "framework/PopupManager.h"
#include "framework/ScreenManager.h"
#include "gameplay/GameManager.h"
#include "screens/KnifeScreen.h"

namespace Corvane {

namespace {

// Opens one subject as play reaches it, with the input data its popup needs: the data a real
// opener would pass, so that the picture shows a filled-in popup.
struct Subject {
    const char* name;
    void (*open)();
};

void StartGame() {
    if (auto* screens = Pellmoor::ScreenManager::Instance())
        screens->Show("game");
    if (GameManager* manager = GameManager::Instance())
        manager->StartGame();
}

void ShowPopup(const char* id, const Pellmoor::PopupData& data = {}) {
    if (auto* popups = Pellmoor::PopupManager::Instance())
        popups->Show(id, data);
}

// The knife collection's own notice, as the content authors it.
std::string KnifeScreenNotice() {
    if (auto* screens = Pellmoor::ScreenManager::Instance())
        for (const engine::Ref<Pellmoor::ScreenLayout>& screen : screens->screens)
            if (const auto* knives = dynamic_cast<const KnifeScreen*>(screen.Get()))
                return knives->notEnoughCoinsNotice;
    engine::Log::Error(
        "--show message: the main scene has no knife screen to take the notice from; it is empty");
    return {};
}

const std::vector<Subject>& Subjects() {
    static const std::vector<Subject> subjects = {
        {"home", [] {}},
        {"game", [] { StartGame(); }},
        {"knife_screen",
         [] {
             if (auto* screens = Pellmoor::ScreenManager::Instance())
                 screens->Show("knife_screen");
         }},
        {"level_failed",
         [] {
             StartGame();
             if (GameManager* manager = GameManager::Instance())
                 manager->LevelFailed();
         }},
        {"level_bonus",
         [] {
             StartGame();
             // The way a cleared boss stage ends, without storing a cleared boss.
             if (GameManager* manager = GameManager::Instance())
                 manager->QuitGame();
             ShowPopup("level_bonus");
         }},
        {"message", [] { ShowPopup("message", {KnifeScreenNotice()}); }},
        {"settings", [] { ShowPopup("settings"); }},
        {"quit_game",
         [] {
             StartGame();
             if (GameManager* manager = GameManager::Instance())
                 manager->PauseGame();
             ShowPopup("quit_game");
         }},
        {"daily_reward", [] { ShowPopup("daily_reward"); }},
        {"free_gift", [] { ShowPopup("free_gift"); }},
        // What a free gift grants after its video: an amount it offers.
        {"item_granted", [] { ShowPopup("item_granted", {FreeGiftPopup::kMinAmount}); }},
    };
    return subjects;
}

// Waits for the main scene to run (its screen manager has shown the home screen; the game may
// come through the launch scene first) and a few frames more for the managers to settle, then
// opens the picture's subject once and removes itself.
class PictureStage : public engine::Component {
public:
    const Subject* subject = nullptr;

protected:
    void Update() override {
        engine::Engine& engine = engine::Engine::Current();
        auto* screens = engine.FindFirstObjectOfType<Pellmoor::ScreenManager>();
        if (!screens || screens->CurrentScreenId().empty()) {
            if (engine::Time().time > kGiveUpSeconds) {
                engine::Log::Error(std::string("--show ") + subject->name +
                                   ": the main scene did not start; nothing opened");
                engine.Destroy(GetSceneObject());
            }
            return;
        }
        if (++frames < kSettleFrames)
            return;
        subject->open();
        engine.Destroy(GetSceneObject());
    }

private:
    static constexpr int kSettleFrames = 3;
    static constexpr double kGiveUpSeconds = 60;

    int frames = 0;
};

}  // namespace

const std::vector<std::string>& PictureNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Subject& subject : Subjects())
            out.emplace_back(subject.name);
        return out;
    }();
    return names;
}

bool ShowForPicture(const std::string& name) {
    const auto& subjects = Subjects();
    const auto found = std::find_if(subjects.begin(), subjects.end(),
                                    [&name](const Subject& subject) { return subject.name == name; });
    if (found == subjects.end()) {
        const auto& names = PictureNames();
        std::string list;
        for (const auto& n : names)
            list += (list.empty() ? "" : ", ") + n;
        engine::Log::Error("--show: unknown screen or popup '" + name + "' (one of: " + list + ")");
        return false;
    }
    // In the persistent scene, so a switch from the launch scene does not take it away.
    engine::Engine& engine = engine::Engine::Current();
    engine::SceneObject* stage = engine.PersistentScene().CreateObject("ShowForPicture");
    stage->AddComponent<PictureStage>()->subject = &*found;
    return true;
}

}  // namespace Corvane
