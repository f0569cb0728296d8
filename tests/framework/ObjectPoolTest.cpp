/*
 * Exercises two pools that hand out copies of a template object, Corvane::GamePool and
 * Pellmoor::ObjectPool, against a real engine and scene. The fixture builds one template and two
 * parents at different places, so each test can see from a copy's parent, local position and
 * active state what the pool did to it. Both pools prefer the oldest free copy and make a new one
 * when none is free. They differ in how a copy counts as free: the first goes by its active state,
 * the second by a PoolObject marker on the copy. Destroying an object takes effect during
 * engine.Step, so tests that check for its disappearance step one frame first.
 */
#include "framework/GamePool.h"
#include "framework/ObjectPool.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/ui/UIFadeGroup.h"

using namespace engine;

namespace {

// What the pooled template carries, so copies can be told apart and counted.
class PoolTestCoin : public Component {
public:
    // The fixture sets 7 and the asset test 9, so a copy that shows the default 1 did not receive
    // its template's fields.
    int value = 1;
    // Gem.json in the asset test names this component and this field by the same words, so a
    // rename has to be made in both places.
    void VisitFields(FieldVisitor& v) override { v.Field("value", value); }
};
ENGINE_REGISTER_COMPONENT(PoolTestCoin);

class ObjectPoolTest : public ::testing::Test {
protected:
    // The template sits at (3, 4, 0) and the parents at x = -50 and x = 100, so the two ways of
    // reparenting give different results. Keeping the local placement leaves (3, 4, 0) under
    // either parent, while keeping the world position would turn it into (53, 4, 0) under rest or
    // (-97, 4, 0) under user.
    ObjectPoolTest() {
        coin = scene.CreateObject("Coin");
        coin->AddComponent<PoolTestCoin>()->value = 7;
        coin->GetTransform()->SetLocalPosition({3, 4, 0});
        rest = scene.CreateObject("Rest")->GetTransform();
        rest->SetPosition({-50, 0, 0});
        user = scene.CreateObject("User")->GetTransform();
        user->SetPosition({100, 0, 0});
    }

    // Members are initialised in this order and destroyed in reverse: the capture starts before
    // the engine exists and outlasts it, and the engine must come before the scene made from it.
    LogCapture log;
    Engine engine;
    Scene& scene = engine.CreateScene("Main");
    SceneObject* coin = nullptr;
    Transform* rest = nullptr;  // the pool's parent
    Transform* user = nullptr;  // where a user puts a copy it takes
};

// ---- the game's pool ----

TEST_F(ObjectPoolTest, GamePool_ReusesTheOldestFreeCopy) {
    // Asking for one copy makes it in the constructor, parked inactive under rest with the
    // template's local placement.
    Corvane::GamePool pool(coin, 1, rest);
    ASSERT_EQ(pool.InstantiatedObjects().size(), 1u);
    SceneObject* premade = pool.InstantiatedObjects()[0].Get();
    EXPECT_FALSE(premade->ActiveSelf());
    EXPECT_EQ(premade->GetTransform()->Parent(), rest);
    EXPECT_EQ(premade->GetTransform()->LocalPosition(), Vec3(3, 4, 0));

    // The typed form returns the component found on the copy, not the copy itself.
    PoolTestCoin* first = pool.GetObject<PoolTestCoin>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSceneObject(), premade);
    EXPECT_EQ(first->value, 7);
    EXPECT_TRUE(premade->ActiveSelf());
    // The only premade copy is in use by now, so the pool has to grow from one to two.
    SceneObject* second = pool.GetObject();
    EXPECT_NE(second, premade);
    EXPECT_EQ(pool.InstantiatedObjects().size(), 2u);

    // Returned in the other order: the oldest still comes first.
    pool.ReturnObjectToPool(second);
    // The premade copy goes back last yet comes out first: the choice follows the order of
    // creation, not the order of return.
    pool.ReturnObjectToPool(premade);
    EXPECT_EQ(pool.GetObject(), premade);
    EXPECT_EQ(pool.GetObject(), second);
    EXPECT_EQ(pool.InstantiatedObjects().size(), 2u);
}

// Taking a copy for a parent and returning it both reparent it, and neither may disturb its local
// position.
TEST_F(ObjectPoolTest, GamePool_ParentsMoveWithLocalPlacementKept) {
    Corvane::GamePool pool(coin, 1, rest);
    SceneObject* copy = pool.GetObject(user);
    EXPECT_EQ(copy->GetTransform()->Parent(), user);
    EXPECT_EQ(copy->GetTransform()->LocalPosition(), Vec3(3, 4, 0));

    pool.ReturnObjectToPool(copy);
    EXPECT_FALSE(copy->ActiveSelf());
    EXPECT_EQ(copy->GetTransform()->Parent(), rest);
    EXPECT_EQ(copy->GetTransform()->LocalPosition(), Vec3(3, 4, 0));

    // Deactivated by its user without a return: free again, and still where the user put it.
    SceneObject* again = pool.GetObject(user);
    again->SetActive(false);
    // An inactive copy is free for this pool even if it was never returned. GetObject without a
    // parent leaves it where it is, so it stays under user.
    EXPECT_EQ(pool.GetObject(), again);
    EXPECT_EQ(again->GetTransform()->Parent(), user);

    // This does what a single return does for each copy, so the one left under user is moved back
    // to rest as well.
    pool.ReturnAllObjectsToPool();
    EXPECT_FALSE(again->ActiveSelf());
    EXPECT_EQ(again->GetTransform()->Parent(), rest);
}

TEST_F(ObjectPoolTest, GamePool_SkipsCopiesDestroyedElsewhereAndDestroysAll) {
    Corvane::GamePool pool(coin, 2, rest);
    // Refs are used because these objects are destroyed during the test: a Ref turns false then,
    // where a plain pointer would dangle.
    Ref<SceneObject> gone = pool.InstantiatedObjects()[0];
    Ref<SceneObject> kept = pool.InstantiatedObjects()[1];
    engine.Destroy(gone.Get());
    // The destruction is carried out in this step; the pool is not told of it and has to notice
    // the dead entry itself.
    engine.Step(1 / 60.0f);
    EXPECT_EQ(pool.GetObject(), kept.Get());
    SceneObject* fresh = pool.GetObject();
    ASSERT_NE(fresh, nullptr);
    // The dead entry is skipped but not removed: two premade entries plus the fresh copy make
    // three.
    EXPECT_EQ(pool.InstantiatedObjects().size(), 3u);

    pool.DestroyAllObjects();
    EXPECT_TRUE(pool.InstantiatedObjects().empty());
    engine.Step(1 / 60.0f);
    EXPECT_FALSE(kept);
    EXPECT_EQ(scene.FindRoot("Coin"), coin);  // the template is not the pool's
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
}

TEST_F(ObjectPoolTest, PoolContainers_ActiveForTheGameInactiveForTheFramework) {
    // Both functions are static and share one signature, so a plain function pointer lets one loop
    // check them with only the expected active state differing.
    struct Case {
        Transform* (*create)(Transform*, const std::string&);
        bool active;
    };
    for (const Case& c : {Case{&Corvane::GamePool::CreatePoolContainer, true},
                          Case{&Pellmoor::ObjectPool::CreatePoolContainer, false}}) {
        Transform* container = c.create(user, "pool_container");
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->GetSceneObject()->Name(), "pool_container");
        EXPECT_EQ(container->GetSceneObject()->ActiveSelf(), c.active);
        EXPECT_EQ(container->Parent(), user);
        EXPECT_EQ(container->ChildCount(), 0);
        // Made at the world origin, which it keeps under the parent.
        EXPECT_EQ(container->Position(), Vec3(0, 0, 0));
        // The parent stands at x = 100, so staying at the world origin needs a local x of 0 - 100
        // = -100.
        EXPECT_EQ(container->LocalPosition(), Vec3(-100, 0, 0));
    }
}

// ---- the framework's pool ----

TEST_F(ObjectPoolTest, FrameworkPool_ActivationReportsOnlyNewCopiesAsInstantiated) {
    Transform* container = Pellmoor::ObjectPool::CreatePoolContainer(user, "pool_container");
    Pellmoor::ObjectPool pool(coin, 0, container, Pellmoor::ObjectPool::PoolBehaviour::Activation);
    EXPECT_TRUE(pool.PoolObjects().empty());

    // Starts false and must be set to true by the call, since a pool made with zero copies has
    // nothing to reuse.
    bool instantiated = false;
    PoolTestCoin* row = pool.GetObject<PoolTestCoin>(instantiated);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(instantiated);
    SceneObject* copy = row->GetSceneObject();
    // The marker ties a copy to its pool. It holds the pool's address and whether the copy is
    // parked, which is how the static ReturnObjectToPool finds the right pool from the object
    // alone.
    auto* marker = copy->GetComponent<Pellmoor::PoolObject>();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->pool, &pool);
    EXPECT_FALSE(marker->isInPool);
    EXPECT_TRUE(copy->ActiveSelf());
    EXPECT_FALSE(copy->ActiveInHierarchy());  // still under the inactive container
    EXPECT_EQ(copy->GetTransform()->Parent(), container);

    Pellmoor::ObjectPool::ReturnObjectToPool(copy);
    EXPECT_TRUE(marker->isInPool);
    EXPECT_FALSE(copy->ActiveSelf());

    // The flag is still true from the first call, so reading false here proves that the pool
    // writes it on reuse too.
    SceneObject* again = pool.GetObject(user, instantiated);
    EXPECT_EQ(again, copy);
    EXPECT_FALSE(instantiated);
    EXPECT_EQ(copy->GetTransform()->Parent(), user);
    EXPECT_EQ(copy->GetTransform()->LocalPosition(), Vec3(3, 4, 0));
    EXPECT_TRUE(copy->ActiveInHierarchy());
    EXPECT_EQ(pool.PoolObjects().size(), 1u);
}

// In FadeGroup mode a parked copy stays active and is hidden by its group: alpha 0, not
// interactable and not blocking input. The active state says nothing about being free here, so
// only the marker's isInPool does.
TEST_F(ObjectPoolTest, FrameworkPool_FadeGroupHidesWithoutDeactivating) {
    SceneObject* faded = scene.CreateObject("Faded");
    FadeGroup* own = faded->AddComponent<FadeGroup>();
    // Half alpha differs from both values the pool sets, so the checks below show that taking a
    // copy gives full alpha and does not restore the template's 0.5.
    own->SetAlpha(0.5f);
    struct Case {
        SceneObject* templateObject;
        bool hasOwnGroup;
    };
    for (const Case& c : {Case{coin, false}, Case{faded, true}}) {
        SCOPED_TRACE(c.templateObject->Name());
        Pellmoor::ObjectPool pool(c.templateObject, 1, rest, Pellmoor::ObjectPool::PoolBehaviour::FadeGroup);
        Pellmoor::PoolObject* marker = pool.PoolObjects()[0].Get();
        SceneObject* copy = marker->GetSceneObject();
        // The copy's own group is used; one is added only when it has none.
        ASSERT_EQ(copy->GetComponents<FadeGroup>().size(), 1u);
        FadeGroup* group = copy->GetComponent<FadeGroup>();
        EXPECT_EQ(marker->fadeGroup.Get(), group);
        EXPECT_TRUE(marker->isInPool);
        EXPECT_TRUE(copy->ActiveSelf());
        EXPECT_EQ(group->Alpha(), 0.0f);
        EXPECT_FALSE(group->Interactable());
        EXPECT_FALSE(group->BlocksInput());

        EXPECT_EQ(pool.GetObject(user), copy);
        EXPECT_TRUE(copy->ActiveSelf());
        EXPECT_EQ(group->Alpha(), 1.0f);
        EXPECT_TRUE(group->Interactable());
        EXPECT_TRUE(group->BlocksInput());

        pool.ReturnObjectToPool(marker);
        EXPECT_TRUE(copy->ActiveSelf());
        EXPECT_EQ(group->Alpha(), 0.0f);
        EXPECT_EQ(copy->GetTransform()->Parent(), rest);
    }
}

// With a, b and c all taken, c is returned once and a twice. The next calls give a, then c, and
// then a new fourth copy, because b is still out. Had the second return listed a again, the pool
// would have had a third free entry to hand out.
TEST_F(ObjectPoolTest, FrameworkPool_OldestFreeFirstAndDoubleReturnDuplicatesNothing) {
    Pellmoor::ObjectPool pool(coin, 3, rest, Pellmoor::ObjectPool::PoolBehaviour::Activation);
    SceneObject* a = pool.GetObject(user);
    SceneObject* b = pool.GetObject(user);
    SceneObject* c = pool.GetObject(user);
    EXPECT_EQ(pool.PoolObjects().size(), 3u);

    Pellmoor::ObjectPool::ReturnObjectToPool(c);
    Pellmoor::ObjectPool::ReturnObjectToPool(a);
    Pellmoor::ObjectPool::ReturnObjectToPool(a);
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_TRUE(a->GetComponent<Pellmoor::PoolObject>()->isInPool);
    EXPECT_EQ(a->GetComponents<Pellmoor::PoolObject>().size(), 1u);
    EXPECT_EQ(pool.PoolObjects().size(), 3u);

    EXPECT_EQ(pool.GetObject(), a);
    EXPECT_EQ(pool.GetObject(), c);
    bool instantiated = false;
    SceneObject* d = pool.GetObject(instantiated);
    EXPECT_TRUE(instantiated);
    EXPECT_NE(d, b);
    EXPECT_EQ(pool.PoolObjects().size(), 4u);

    // Copies b and d are still in use at this point, so this covers returning parked and taken
    // copies in one call.
    pool.ReturnAllObjectsToPool();
    for (const auto& marker : pool.PoolObjects()) {
        EXPECT_TRUE(marker->isInPool);
        EXPECT_FALSE(marker->GetSceneObject()->ActiveSelf());
        EXPECT_EQ(marker->GetTransform()->Parent(), rest);
    }
}

// Returning an object without a live pool behind it only logs a warning: its active state and its
// parent stay as they were.
TEST_F(ObjectPoolTest, FrameworkPool_ReturningAnObjectNoPoolOwnsWarns) {
    SceneObject* stranger = scene.CreateObject("Stranger");
    stranger->GetTransform()->SetParent(user);
    Pellmoor::ObjectPool::ReturnObjectToPool(stranger);
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning,
                     "[ObjectPool] ReturnToPool: The SceneObject Stranger does not belong to any pool."));
    EXPECT_TRUE(stranger->ActiveSelf());
    EXPECT_EQ(stranger->GetTransform()->Parent(), user);

    // A copy whose pool has gone no longer points at it.
    SceneObject* orphan = nullptr;
    {
        // The pool lives only in this block; its end must clear the pointer in the marker of a
        // copy that is still out.
        Pellmoor::ObjectPool pool(coin, 0, rest, Pellmoor::ObjectPool::PoolBehaviour::Activation);
        orphan = pool.GetObject(user);
    }
    // Drops the warning about Stranger, so what is found below comes from the orphan's return.
    log.Clear();
    Pellmoor::ObjectPool::ReturnObjectToPool(orphan);
    EXPECT_EQ(orphan->GetComponent<Pellmoor::PoolObject>()->pool, nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "[ObjectPool] ReturnToPool: The SceneObject Coin does not belong to any pool."));
    EXPECT_TRUE(orphan->ActiveSelf());
}

TEST_F(ObjectPoolTest, FrameworkPool_DestroyAllTakesTheCopiesAlong) {
    Pellmoor::ObjectPool pool(coin, 2, rest, Pellmoor::ObjectPool::PoolBehaviour::Activation);
    Ref<SceneObject> inUse = pool.GetObject(user);
    // The first GetObject took entry 0, so entry 1 is the copy still parked.
    Ref<SceneObject> parked = pool.PoolObjects()[1]->GetSceneObject();
    pool.DestroyAllObjects();
    EXPECT_TRUE(pool.PoolObjects().empty());
    // The pool's list is empty at once, but the objects themselves go only in this step.
    engine.Step(1 / 60.0f);
    EXPECT_FALSE(inUse);
    EXPECT_FALSE(parked);
    EXPECT_EQ(user->ChildCount(), 0);
    // The pool starts over.
    bool instantiated = false;
    EXPECT_NE(pool.GetObject(instantiated), nullptr);
    EXPECT_TRUE(instantiated);
}

// DestroyAllObjects forgets the copies at once, but they stay in the scene to the end of the
// frame: a pool gone within that frame must not be reached through them.
TEST_F(ObjectPoolTest, FrameworkPool_ACopyOutlivingItsForgetfulPoolFindsNoPool) {
    // Held by pointer so the test can end the pool between DestroyAllObjects and the next step,
    // while the copy still exists.
    auto pool = std::make_unique<Pellmoor::ObjectPool>(coin, 1, rest,
                                                       Pellmoor::ObjectPool::PoolBehaviour::Activation);
    Ref<SceneObject> copy = pool->GetObject(user);
    pool->DestroyAllObjects();
    pool.reset();
    // The copy must still be alive here, otherwise the checks on its marker would prove nothing.
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetComponent<Pellmoor::PoolObject>()->pool, nullptr);
    Pellmoor::ObjectPool::ReturnObjectToPool(copy.Get());
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "[ObjectPool] ReturnToPool: The SceneObject Coin does not belong to any pool."));
    EXPECT_EQ(copy->GetTransform()->Parent(), user);
    engine.Step(1 / 60.0f);
    EXPECT_FALSE(copy);
}

TEST_F(ObjectPoolTest, TemplateAssetsAreCopiedAndAMissingTemplateIsReported) {
    // The process id in the folder name keeps test processes running at the same time out of each
    // other's files.
    auto root = std::filesystem::path(testing::TempDir()) / ("pool-content-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "templates");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before Load reads it.
    std::ofstream(root / "templates" / "Gem.json")
        << R"({"name": "Gem", "components": [{"type": "PoolTestCoin", "fields": {"value": 9}}]})";
    // Has to come before Load, which looks up "Gem" as templates/Gem.json under this root.
    Content::SetRoot(root.string());

    AssetRef<Template> gem = engine.GetAssets().Load<Template>("Gem");
    ASSERT_TRUE(gem);
    Corvane::GamePool game(gem, 1, rest);
    Pellmoor::ObjectPool framework(gem, 1, rest, Pellmoor::ObjectPool::PoolBehaviour::Activation);
    EXPECT_EQ(game.GetObject<PoolTestCoin>(user)->value, 9);
    EXPECT_EQ(framework.GetObject<PoolTestCoin>(user)->value, 9);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);

    AssetRef<Template> none;
    // A reference with a name but no asset behind it: the name is what the error message reports.
    none.Set("Lost", nullptr);
    Corvane::GamePool broken(none, 1, rest);
    // Neither the constructor's premade copy nor this request can be made, so the caller gets null
    // and the list stays empty.
    EXPECT_EQ(broken.GetObject(), nullptr);
    EXPECT_TRUE(broken.InstantiatedObjects().empty());
    EXPECT_TRUE(
        log.Contains(LogLevel::Error, "[ObjectPool] Cannot make a copy: the template 'Lost' is missing"));
    std::filesystem::remove_all(root);
}

}  // namespace
