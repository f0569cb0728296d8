#pragma once

#include <memory>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "framework/Singleton.h"
#include "gameplay/LevelRecords.h"

namespace engine {
class Transform;
}

namespace Corvane {

class KnifeBehavior;
class KnifeCounter;
class TargetBehaviour;

// Runs the play field of one stage: makes the target from the game manager's template and
// sizes it to the screen, feeds knives one at a time from the bottom, turns taps into throws,
// keeps the knife counter up to date and tears the field down. Driven by the game manager
// (SetupGame, ReviveGame, QuitGame); one per main scene.
class GameController : public Pellmoor::SingletonComponent<GameController> {
public:
    // Where the target is made; its parent.
    engine::Ref<engine::Transform> targetSpawnPoint;
    // Width of the target as a share of the visible width, in [0, 1].
    float targetWidthByScreen = 0.5f;
    // Where the waiting knife sits; its parent.
    engine::Ref<engine::Transform> knifeSpawnPoint;
    // Height of a knife as a share of the visible height, in [0, 1].
    float knifeHeightByScreen = 0.17f;
    engine::Ref<KnifeCounter> knifeCounter;

    engine::Transform* TargetSpawnPoint() const;
    engine::Transform* KnifeSpawnPoint() const;
    // The current target, and the knife made last (waiting, flying or stuck); null when none.
    TargetBehaviour* CurrentTarget() const;
    KnifeBehavior* CurrentKnife() const;
    // Knives made in this stage, less the ones given back.
    int TotalSpawnKnife() const { return totalSpawnKnife; }

    void SetupGame(const Target& target, const Obstacle& obstacle, const Level& level);
    void PauseGame();
    // Also makes sure a knife comes: one lost in flight while play was paused is replaced.
    void ResumeGame();
    void ReviveGame();
    void QuitGame();
    void SpawnTarget(const Target& target, const Obstacle& obstacle, const Level& level);
    // Waits for the spawn point to be free, then makes the next knife of the stage.
    engine::Routine GenerateKnife();
    void DestroyTarget();
    void DestroyCurrentTarget();

    // A thrown knife that could not stick (it met the target outside play, or left the
    // screen) is given back, so the stage can still be finished.
    void KnifeLost(KnifeBehavior* knife);

    // How long a failed knife may linger under the spawn point before the next knife stops
    // waiting for it (it fades in one second).
    static constexpr double kFailedKnifeGraceSeconds = 1.5;

    void VisitFields(engine::FieldVisitor& v) override;

protected:
    void Awake() override;
    void Update() override;

private:
    // No child of the spawn point holds the next knife back (see kFailedKnifeGraceSeconds).
    bool SpawnPointFree();
    void StartKnifeRoutine();

    engine::Ref<TargetBehaviour> m_TargetBehaviour;
    engine::Ref<KnifeBehavior> m_KnifeBehaviour;
    int totalSpawnKnife = 0;
    // GenerateKnife routines still waiting (shared with them, see GenerateKnife).
    std::shared_ptr<int> pendingKnives = std::make_shared<int>(0);
};

}  // namespace Corvane
