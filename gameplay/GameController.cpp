/*
 * Runs a stage: puts up the target, feeds knives to the spawn point one at a time and throws the
 * current one on a press. SetupGame starts the GenerateKnife routine, which waits for a free spawn
 * point, makes one knife and ends; each throw in Update starts the next. totalSpawnKnife ties
 * these together: it counts the knives made for the stage, stops the routine at the target's
 * total, and goes down when a knife is given back. pendingKnives counts the routines still
 * waiting, so that ResumeGame does not add one needlessly.
 */
#include "gameplay/GameController.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Application.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UIEvents.h"
#include "gameplay/GameManager.h"
#include "gameplay/KnifeBehavior.h"
#include "gameplay/KnifeCounter.h"
#include "gameplay/TargetBehaviour.h"
#include "gameplay/Utility.h"
#include "services/Services.h"

namespace Corvane {

ENGINE_REGISTER_COMPONENT(GameController);

namespace {

// Counts a routine as waiting while it lives; shared so that a routine torn down after its
// controller never writes into it.
struct PendingMark {
    std::shared_ptr<int> count;
    explicit PendingMark(std::shared_ptr<int> c) : count(std::move(c)) { ++*count; }
    ~PendingMark() { --*count; }
    // A copy would share the count without raising it, yet still lower it when destroyed.
    PendingMark(const PendingMark&) = delete;
    PendingMark& operator=(const PendingMark&) = delete;
};

}  // namespace

void GameController::VisitFields(engine::FieldVisitor& v) {
    v.Field("targetSpawnPoint", targetSpawnPoint);
    v.Field("targetWidthByScreen", targetWidthByScreen, engine::Range(0, 1));
    v.Field("knifeSpawnPoint", knifeSpawnPoint);
    v.Field("knifeHeightByScreen", knifeHeightByScreen, engine::Range(0, 1));
    v.Field("knifeCounter", knifeCounter);
}

engine::Transform* GameController::TargetSpawnPoint() const {
    return targetSpawnPoint.Get();
}

engine::Transform* GameController::KnifeSpawnPoint() const {
    return knifeSpawnPoint.Get();
}

TargetBehaviour* GameController::CurrentTarget() const {
    return m_TargetBehaviour.Get();
}

KnifeBehavior* GameController::CurrentKnife() const {
    return m_KnifeBehaviour.Get();
}

void GameController::Awake() {
    SingletonComponent::Awake();
    if (auto* application = engine::Application::Current()) {
        application->SetTargetFrameRate(60);
        application->SetVSyncCount(0);
    }
}

void GameController::Update() {
    KnifeBehavior* knife = m_KnifeBehaviour.Get();
    // A thrown knife stays the current one until its replacement is made, so IsFire is what keeps
    // a second press from throwing it again.
    if (!knife || knife->IsFire())
        return;
    const GameManager* manager = GameManager::Instance();
    if (!manager || !manager->PlayOn())
        return;
    // The tap that closes an advertisement or a popup (or presses any widget) must not also
    // throw. Keys and controller buttons throw through the same press.
    if (!engine::Input::ActionPressed() || services::Services::BlocksInput() ||
        engine::UIEvents::IsPressTaken())
        return;
    // The knife in hand is already in the count: throwing the third knife passes 3.
    if (knifeCounter)
        knifeCounter->SetHitedKnife(totalSpawnKnife);
    knife->ThrowKnife();
    // Started at once, but the routine holds back until the thrown knife has left the spawn point.
    StartKnifeRoutine();
}

void GameController::SetupGame(const Target& target, const Obstacle& obstacle, const Level& level) {
    SpawnTarget(target, obstacle, level);
    // The routine reads both the target and this count, so the new target and the zero must be in
    // place before it starts.
    totalSpawnKnife = 0;
    StartKnifeRoutine();
}

// Halts only the rotation; throws and new knives are held back by the PlayOn tests in Update and
// GenerateKnife.
void GameController::PauseGame() {
    if (m_TargetBehaviour)
        m_TargetBehaviour->PauseRotation();
}

void GameController::ResumeGame() {
    if (m_TargetBehaviour)
        m_TargetBehaviour->ResumeRotation();
    // A knife lost while play was paused has been given back; nothing else would replace it.
    const KnifeBehavior* knife = m_KnifeBehaviour.Get();
    // A routine still waiting will see to the next knife itself, so no second one is queued behind
    // it.
    if ((!knife || knife->IsFire()) && *pendingKnives == 0)
        StartKnifeRoutine();
}

void GameController::ReviveGame() {
    // Makes room for one more knife. With a total of 7 and all 7 made, the count drops to 6 and
    // GenerateKnife gets past its limit again.
    totalSpawnKnife -= 1;
    if (m_TargetBehaviour)
        m_TargetBehaviour->ResumeRotation();
    if (knifeCounter)
        knifeCounter->SetHitedKnife(totalSpawnKnife);
    if (knifeSpawnPoint && knifeSpawnPoint->ChildCount() == 0)
        StartKnifeRoutine();
}

void GameController::QuitGame() {
    DestroyTarget();
    if (KnifeBehavior* knife = m_KnifeBehaviour.Get())
        knife->DestroyMe();
    // Forgotten at once, so Update has nothing to throw and a late KnifeLost for this knife is
    // ignored.
    m_KnifeBehaviour.Reset();
    // The stage's icons go with it rather than staying on the home screen.
    if (knifeCounter)
        knifeCounter->SetUpCounter(0);
}

void GameController::KnifeLost(KnifeBehavior* knife) {
    // Only a knife of this stage counts: one from an earlier stage was already replaced.
    if (!knife || knife != m_KnifeBehaviour.Get() || totalSpawnKnife <= 0)
        return;
    totalSpawnKnife -= 1;
    if (knifeCounter)
        knifeCounter->SetHitedKnife(totalSpawnKnife);
}

void GameController::SpawnTarget(const Target& target, const Obstacle& obstacle, const Level& level) {
    DestroyTarget();
    const GameManager* manager = GameManager::Instance();
    if (!manager || !manager->TargetTemplate() || !targetSpawnPoint) {
        engine::Log::Error(
            "GameController: no target template or target spawn point; the stage has no target");
        return;
    }
    engine::Transform* spawn = targetSpawnPoint.Get();
    engine::SceneObject* copy = engine::Engine::Current().Instantiate(*manager->TargetTemplate(),
                                                                      spawn->Position(), {0, 0, 0}, spawn);
    if (!copy)
        return;
    engine::Transform* t = copy->GetTransform();
    // The sprite is measured at scale 1, before the shrink to 0.2 from which the tween grows it;
    // measuring after the shrink would make the final size wrong.
    t->SetLocalScale({1, 1, 1});
    const float w = Utility::ScreenWidth();
    const auto* renderer = copy->GetComponent<engine::SpriteRenderer>();
    const float e = renderer ? renderer->Bounds().extents.x : 0.0f;
    t->SetLocalScale({0.2f, 0.2f, 0.2f});
    if (e > 0) {
        // e is half the width, hence the 2. With a screen 10 wide, a share of 0.5 and e = 2, s is
        // 5 / 4 = 1.25, and the 4 wide sprite ends up 5 wide.
        const float s = w * targetWidthByScreen / (2 * e);
        engine::Tween::Scale(copy, {s, s, s}, 0.3f).SetEase(engine::Ease::OutBounce);
    }

    m_TargetBehaviour = copy->GetComponent<TargetBehaviour>();
    if (!m_TargetBehaviour) {
        engine::Log::Error("GameController: the target template has no TargetBehaviour");
        return;
    }
    m_TargetBehaviour->Setup(target, obstacle, level);
    if (knifeCounter)
        knifeCounter->SetUpCounter(m_TargetBehaviour->TotalKnife());
}

void GameController::StartKnifeRoutine() {
    StartRoutine(GenerateKnife());
}

bool GameController::SpawnPointFree() {
    engine::Transform* spawn = knifeSpawnPoint.Get();
    // Without a spawn point the answer is still true, so that GenerateKnife stops waiting and
    // reaches its error message instead of waiting for good.
    if (!spawn)
        return true;
    const double now = engine::Time().time;
    for (engine::Transform* child : spawn->Children()) {
        engine::SceneObject* object = child->GetSceneObject();
        // An object already on its way out may still be listed as a child, and must not block the
        // next knife.
        if (object->IsDestroying())
            continue;
        // A failed knife fades for a second; one that outstays that (its fade never ran) is
        // cleared away rather than holding back every later knife.
        const auto* knife = object->GetComponent<KnifeBehavior>();
        if (knife && knife->IsFading() && now - knife->FadeStartedAt() >= kFailedKnifeGraceSeconds) {
            engine::Destroy(object);
            continue;
        }
        // Whatever else is here holds the place: a knife not yet thrown, or a failed one still
        // within its grace time.
        return false;
    }
    return true;
}

engine::Routine GameController::GenerateKnife() {
    {
        // The inner block ends the mark together with the wait, so a routine that has moved on, or
        // given up below, no longer counts as pending.
        PendingMark waiting(pendingKnives);
        co_await engine::Until{[this] { return SpawnPointFree(); }};
    }
    // Manager and target are looked up after the wait, not before, because the stage may have been
    // paused, replaced or quit meanwhile.
    GameManager* manager = GameManager::Instance();
    const TargetBehaviour* target = m_TargetBehaviour.Get();
    // With a total of 7, the routine started by the seventh throw finds the count at 7 and ends
    // here without a knife.
    if (!target || totalSpawnKnife >= target->TotalKnife() || !manager || !manager->PlayOn())
        co_return;
    engine::Transform* spawn = knifeSpawnPoint.Get();
    if (!spawn || !manager->KnifeTemplate()) {
        engine::Log::Error("GameController: no knife template or knife spawn point; no knife made");
        co_return;
    }
    totalSpawnKnife += 1;
    const engine::Vec3 p = spawn->Position();
    // Made 2 units below the spawn point and as its child, which makes SpawnPointFree false until
    // this knife leaves; the short tween at the end slides it up into place.
    engine::SceneObject* copy = engine::Engine::Current().Instantiate(*manager->KnifeTemplate(),
                                                                      {p.x, p.y - 2, p.z}, {0, 0, 0}, spawn);
    if (!copy)
        co_return;
    m_KnifeBehaviour = copy->GetComponent<KnifeBehavior>();
    if (m_KnifeBehaviour)
        m_KnifeBehaviour->Setup(manager->GetActiveKnife());

    engine::Transform* t = copy->GetTransform();
    t->SetLocalScale({1, 1, 1});
    const float h = Utility::ScreenHeight();
    const auto* renderer = copy->GetComponent<engine::SpriteRenderer>();
    const float e = renderer ? renderer->Bounds().extents.y : 0.0f;
    if (e > 0) {
        // Sized as the target is, but by height: a screen 10 high, a share of 0.2 and e = 0.5 give
        // k = 2.
        const float k = h * knifeHeightByScreen / (2 * e);
        t->SetLocalScale({k, k, k});
    }
    engine::Tween::MoveLocalY(copy, 0, 0.1f);
    copy->SetName("Knife" + std::to_string(totalSpawnKnife));
}

void GameController::DestroyTarget() {
    engine::Transform* spawn = targetSpawnPoint.Get();
    const int children = spawn ? spawn->ChildCount() : 0;
    // Held as Refs because destroying the current target may take listed ones with it; the last
    // loop skips those that are gone.
    std::vector<engine::Ref<TargetBehaviour>> found;
    if (spawn)
        for (TargetBehaviour* t : spawn->GetSceneObject()->GetComponentsInChildren<TargetBehaviour>())
            found.emplace_back(t);
    if (children == 0 && !m_TargetBehaviour)
        return;
    if (m_TargetBehaviour)
        m_TargetBehaviour->DestroyMeAndAllKnives();
    for (const auto& t : found)
        if (t)
            t->DestroyMeAndAllKnives();
}

void GameController::DestroyCurrentTarget() {
    TargetBehaviour* target = m_TargetBehaviour.Get();
    if (!target)
        return;
    // The controller may go during the one second shrink, so the callback checks that it still
    // exists.
    engine::Ref<GameController> self(this);
    engine::Tween::Scale(target->GetSceneObject(), {0, 0, 0}, 1.0f).OnComplete([self] {
        if (self)
            self->DestroyTarget();
    });
}

}  // namespace Corvane
