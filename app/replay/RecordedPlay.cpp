/*
 * Plays a session with the test player while a recorder listens, then saves the replay and reports
 * how far play got. The start is captured from the in-memory store before the session is prepared,
 * and the recorder is attached before launch, so both cover the session from its beginning. Each
 * pass of the loop lets the recorder fix the clock, lifts a pending tap, steps the engine by one
 * fixed frame and then reads the game's state to choose the next tap. The final counts are read
 * while the engine is still alive.
 */
#include "app/replay/RecordedPlay.h"

#include <memory>
#include <optional>

#include "app/autoplay/Common.h"
#include "app/replay/ReplayFile.h"
#include "app/replay/ReplayRecorder.h"
#include "app/replay/ReplaySession.h"
#include "economy/InventoryManager.h"
#include "engine/content/Assets.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UICanvas.h"
#include "engine/ui/UIFadeGroup.h"
#include "engine/ui/UIRect.h"
#include "framework/PopupManager.h"
#include "gameplay/GameController.h"
#include "gameplay/GameManager.h"
#include "gameplay/TargetBehaviour.h"
#include "gameplay/TestPlayer.h"
#include "screens/LevelBonusPopup.h"
#include "screens/LevelFailedPopup.h"
#include "services/Services.h"

namespace Corvane {

namespace {

using autoplay::CentreOnScreen;

bool Pressable(const engine::Button* button) {
    return button && button->GetSceneObject()->ActiveInHierarchy() && button->IsInteractable() &&
           engine::FadeGroup::Of(*button->GetTransform()).alpha > 0.99f;
}

// Picks the first active popup that is of type T and showing; null when there is no manager or no
// match.
template <class T>
T* ShowingPopup() {
    if (auto* popups = Pellmoor::PopupManager::Instance())
        for (const auto& open : popups->ActivePopups())
            if (auto* popup = dynamic_cast<T*>(open.Get()); popup && popup->IsShowing())
                return popup;
    return nullptr;
}

}  // namespace

RecordedPlayResult RecordPlay(const RecordedPlayOptions& options, const std::string& file) {
    // A fixed step keeps the run independent of the machine's speed. The limit below is 3600
    // frames per stage plus one stage to spare, so 3 stages may take 14400 frames.
    constexpr float kFrame = 1 / 60.0f;
    // Per stage, more than any stage of the catalogue needs, revive included.
    const long long maxFrames = 60LL * 60 * (options.stages + 1);
    RecordedPlayResult result;
    {
        engine::Engine engine;
        engine::RendererOptions renderOptions;  // the replay's default picture size
        const SessionSystems systems = AddGameSystems(engine, renderOptions);
        engine.Settings().OpenInMemory();
        services::ServicesOverrides services = options.services;
        // Filled in only where the caller left it unset. The merged copy goes into the start, so
        // the replay runs with the same settings.
        if (!services.appOpen)
            services.appOpen = false;
        if (!services.interstitial)
            services.interstitial = false;
        ReplayFile start = ReplayRecorder::StartOf(engine, options.seed, services, 1, engine::Content::Root());
        PrepareSession(engine, start);
        // Declared after the engine, whose reference it holds, so it is destroyed first on the
        // early return as well.
        auto recorder = std::make_unique<ReplayRecorder>(engine, *systems.input, systems.renderer, start);
        if (!LaunchSession(engine, start)) {
            result.error = "the session did not start";
            services::Services::Reset();
            return result;
        }

        engine::Ref<TestPlayer> player;
        std::optional<engine::Vec2> release;
        int settled = 0;
        // Taps a button once it has stood still for a few frames (popups zoom in).
        auto press = [&](engine::Button* button) {
            // The order of the tests matters: settled rises only when no tap is pending and the
            // button is pressable. Ten such passes return false and the eleventh taps.
            if (release || !Pressable(button) || ++settled <= 10)
                return false;
            settled = 0;
            const auto at = CentreOnScreen(*button);
            if (!at)
                return false;
            engine::Input::InjectPointerDown(*at);
            release = at;
            return true;
        };
        int tail = -1;  // frames still to play after the last stage was cleared
        for (long long frame = 0; frame < maxFrames && tail != 0; ++frame) {
            recorder->BeforeFrame();
            if (release) {
                engine::Input::InjectPointerUp(*release);
                release.reset();
            }
            engine.Step(kFrame);
            // Only frames are stepped from here on, with no new taps from this loop: a tail of 30
            // gives thirty more steps.
            if (tail > 0) {
                --tail;
                continue;
            }
            GameManager* gm = GameManager::Exists() ? GameManager::Instance() : nullptr;
            if (!gm)
                continue;
            if (!player && gm->GameState() == ::GameState::PLAY)
                player = engine.ActiveScene()->CreateObject("TestPlayer")->AddComponent<TestPlayer>();
            const int cleared = gm->TrunkLevel() + gm->BossLevel();
            if (auto* p = player.Get()) {
                // Fails once with a few knives in, so there is one to strike.
                auto* controller = GameController::Exists() ? GameController::Instance() : nullptr;
                auto* target = controller ? controller->CurrentTarget() : nullptr;
                // With failStage 2 this turns true once one stage is cleared and two knives are
                // in. result.failed, set when the popup is seen, keeps it from happening again.
                p->failOnPurpose = cleared + 1 == options.failStage && !result.failed && target &&
                                   target->HittedKnife().size() >= 2;
            }
            if (LevelFailedPopup* failed = ShowingPopup<LevelFailedPopup>()) {
                result.failed = true;
                engine::Button* revive = failed->btnReviveByAds.Get();
                // Coins are the fallback while the advertisement button cannot be pressed.
                if (!Pressable(revive))
                    revive = failed->btnReviveByCoin.Get();
                if (!result.revived && press(revive))
                    result.revived = true;
            } else if (LevelBonusPopup* bonus = ShowingPopup<LevelBonusPopup>()) {
                press(bonus->btnContinue.Get());
            }
            if (cleared >= options.stages)
                tail = 30;  // the last stage's end plays out a little
        }
        if (const GameManager* gm = GameManager::Exists() ? GameManager::Instance() : nullptr) {
            result.cleared = gm->TrunkLevel() + gm->BossLevel();
            result.stage = gm->ActiveLevel();
            result.score = gm->Score();
        }
        // -1 tells a missing inventory from an empty purse.
        result.coins = InventoryManager::Exists() ? InventoryManager::Instance()->Coin() : -1;
        result.frames = engine.Time().frameCount;
        // Save comes first in the condition, so the file is written even when too few stages were
        // cleared.
        result.ok = recorder->Save(file, result.error) && result.cleared >= options.stages;
        if (result.error.empty() && !result.ok)
            result.error = "cleared " + std::to_string(result.cleared) + " of " + std::to_string(options.stages) +
                           " stages";
        // The recorder's destructor reaches into the engine's input and systems, so it has to run
        // while they exist.
        recorder.reset();
        services::Services::Reset();
    }
    engine::Clock::UseSystemClock();
    return result;
}

}  // namespace Corvane
