/*
 * Checks three singleton bases through small local types: a scene-bound component, a component
 * that moves to the persistent scene, and an asset made on demand. The fixture builds a fresh
 * engine and scene per test, while the instance slots are static, so a test relies on the slot
 * being free when it begins. Objects are often created inactive, which holds back Awake until
 * SetActive(true), and destruction shows only after an engine step.
 */
#include "framework/Singleton.h"

#include <gtest/gtest.h>

#include "engine/core/Registry.h"

using namespace engine;

namespace Pellmoor {
namespace {

class TestManager : public SingletonComponent<TestManager> {};
class TestService : public MonoSingleton<TestService> {
public:
    int afterBase = 0;

protected:
    void Awake() override {
        MonoSingleton::Awake();
        ++afterBase;  // runs for a duplicate too, before it goes
    }
};
class TestConfig : public SingletonAsset<TestConfig> {
public:
    int value = 3;
};

class SingletonTest : public ::testing::Test {
protected:
    Engine engine;
    Scene& scene = engine.CreateScene("Main");
    LogCapture log;
};

TEST_F(SingletonTest, InstanceFoundBySearchBeforeAwakeThenSetInstanceAgrees) {
    SceneObject* object = scene.CreateObject("Manager");
    object->SetActive(false);
    auto* manager = object->AddComponent<TestManager>();
    object->SetActive(true);  // Awake runs now; the slot was empty
    EXPECT_EQ(TestManager::Instance(), manager);
    // Setting the instance that already holds the slot succeeds silently; only a different one is
    // refused.
    EXPECT_TRUE(manager->SetInstance());
    EXPECT_EQ(log.CountOf(LogLevel::Warning), 0);
}

TEST_F(SingletonTest, ReadBeforeCreationSearches) {
    SceneObject* object = scene.CreateObject("Manager");
    object->SetActive(false);
    auto* manager = object->AddComponent<TestManager>();
    // Inactive: the search finds nothing, and says so on every read.
    EXPECT_EQ(TestManager::Instance(), nullptr);
    EXPECT_EQ(TestManager::Instance(), nullptr);
    // Two failed reads give two warnings, so a miss is not remembered and a later read can still
    // succeed.
    EXPECT_EQ(log.CountOf(LogLevel::Warning), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "[SingletonComponent] Returning null instance for component of type "
                             "Pellmoor::(anonymous namespace)::TestManager."));
    object->SetActive(true);
    EXPECT_EQ(TestManager::Instance(), manager);
}

TEST_F(SingletonTest, SecondSceneSingletonIsRefusedButStaysAlive) {
    auto* first = scene.CreateObject("A")->AddComponent<TestManager>();
    SceneObject* second = scene.CreateObject("B");
    auto* duplicate = second->AddComponent<TestManager>();
    EXPECT_FALSE(duplicate->SetInstance());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[SingletonComponent] Instance already set for type "
                                                "Pellmoor::(anonymous namespace)::TestManager"));
    // A destruction requested by the refusal would have taken effect by the end of this frame.
    engine.Step(1 / 60.0f);
    EXPECT_FALSE(second->IsDestroying());
    EXPECT_EQ(TestManager::Instance(), first);
}

TEST_F(SingletonTest, DestroyedSceneSingletonReadsAbsentWithoutSearch) {
    SceneObject* object = scene.CreateObject("A");
    object->AddComponent<TestManager>();
    EXPECT_TRUE(TestManager::Exists());
    engine.Destroy(object);
    engine.Step(1 / 60.0f);
    EXPECT_FALSE(TestManager::Exists());
}

TEST_F(SingletonTest, DuplicateMonoSingletonDestroysItsObjectAndFirstSurvivesLoads) {
    SceneObject* a = scene.CreateObject("A");
    auto* first = a->AddComponent<TestService>();
    // Awake moved the object out of "Main", which is why the unload further down does not take it.
    EXPECT_EQ(a->GetScene(), &engine.PersistentScene());
    SceneObject* b = scene.CreateObject("B");
    auto* second = b->AddComponent<TestService>();
    EXPECT_EQ(second->afterBase, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[SingletonComponent] Instance already set for type"));
    // The raw pointer dangles once the frame ends, whereas a Ref then reads as empty.
    Ref<SceneObject> bRef(b);
    engine.Step(1 / 60.0f);
    EXPECT_FALSE(bRef);
    engine.UnloadScene(&scene);
    EXPECT_EQ(TestService::Instance(), first);
}

TEST_F(SingletonTest, MonoSingletonExistsSearchesAgainAfterDestruction) {
    SceneObject* a = scene.CreateObject("A");
    a->AddComponent<TestService>();
    engine.Destroy(a);
    engine.Step(1 / 60.0f);
    EXPECT_FALSE(TestService::Exists());
    SceneObject* later = engine.CreateScene("Later").CreateObject("C");
    later->SetActive(false);
    // The slot must accept a new owner from another scene after the first one has gone.
    auto* again = later->AddComponent<TestService>();
    later->SetActive(true);
    EXPECT_TRUE(TestService::Exists());
    EXPECT_EQ(TestService::Instance(), again);
}

TEST_F(SingletonTest, MissingAssetIsCreatedOnceWithItsLine) {
    Content::SetRoot(testing::TempDir() + "/no-such-content");
    TestConfig* config = TestConfig::Instance();
    ASSERT_NE(config, nullptr);
    // 3 is the member's initializer, so the asset was default-built and not read from disk.
    EXPECT_EQ(config->value, 3);
    EXPECT_EQ(TestConfig::Instance(), config);
    // Two Instance calls leave one line: the second returned the kept object instead of creating
    // again.
    EXPECT_EQ(log.CountOf(LogLevel::Info), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Creating Resources/TestConfig.asset"));
}

}  // namespace
}  // namespace Pellmoor
