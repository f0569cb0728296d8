/*
 * Checks the life of scene objects: when component hooks run, when references read empty, how
 * transforms combine, and what copying or unloading does to a tree. Recorder writes each hook into
 * a shared log that the tests compare as one exact sequence, and Pointer carries references for
 * the copying test. Adding components and switching objects act at once, whereas Start, the
 * updates and queued destruction happen inside Engine::Step, so where a test calls Step decides
 * what it may expect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

using namespace engine;

namespace {

// Shared by all Recorders in the process. Those still alive when a fixture is torn down may add to
// it, so SetUp empties it before the next test body.
std::vector<std::string> hookLog;

class Recorder : public Component {
public:
    std::string label = "r";
    void VisitFields(FieldVisitor& v) override { v.Field("label", label); }

protected:
    void Awake() override { hookLog.push_back(label + ".Awake"); }
    void OnEnable() override { hookLog.push_back(label + ".OnEnable"); }
    void Start() override { hookLog.push_back(label + ".Start"); }
    void Update() override { hookLog.push_back(label + ".Update"); }
    void LateUpdate() override { hookLog.push_back(label + ".LateUpdate"); }
    void OnDisable() override { hookLog.push_back(label + ".OnDisable"); }
    void OnDestroy() override { hookLog.push_back(label + ".OnDestroy"); }
};
ENGINE_REGISTER_COMPONENT(Recorder);

// Holds the kinds of reference that a copy has to remap: to an object, to a component and inside a
// list, with a plain number beside them that is copied as it is.
class Pointer : public Component {
public:
    Ref<SceneObject> object;
    Ref<Recorder> recorder;
    int number = 0;
    std::vector<Ref<SceneObject>> list;
    void VisitFields(FieldVisitor& v) override {
        v.Field("object", object);
        v.Field("recorder", recorder);
        v.Field("number", number);
        v.Field("list", list);
    }
};
ENGINE_REGISTER_COMPONENT(Pointer);

class SceneObjectTest : public ::testing::Test {
protected:
    void SetUp() override { hookLog.clear(); }
    Engine engine;
    Scene& scene = engine.CreateScene("Test");
};

TEST_F(SceneObjectTest, HooksRunInEngineOrder) {
    SceneObject* object = scene.CreateObject("A");
    object->AddComponent<Recorder>();
    // AddComponent on an active object runs these two at once; Start waits for the first Step.
    EXPECT_EQ(hookLog, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    engine.Step(1 / 60.0f);
    engine.Step(1 / 60.0f);
    engine.Destroy(object);
    EXPECT_EQ(hookLog.back(), "r.LateUpdate");  // still alive until the frame ends
    // A destroyed object still gets a whole last frame, Update and LateUpdate, before OnDisable
    // and OnDestroy.
    engine.Step(1 / 60.0f);
    EXPECT_EQ(hookLog, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.LateUpdate",
                                                 "r.Update", "r.LateUpdate", "r.Update", "r.LateUpdate",
                                                 "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(SceneObjectTest, RefReadsEmptyOnlyAfterEndOfFrame) {
    SceneObject* object = scene.CreateObject("A");
    Ref<SceneObject> ref(object);
    Ref<Recorder> component(object->AddComponent<Recorder>());
    engine.Destroy(object);
    EXPECT_TRUE(ref);
    engine.Step(1 / 60.0f);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(component);
    EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(SceneObjectTest, DestroyingParentTakesChildrenAndTheirHooksRunOnce) {
    SceneObject* parent = scene.CreateObject("P");
    SceneObject* child = scene.CreateObject("C");
    child->GetTransform()->SetParent(parent->GetTransform());
    child->AddComponent<Recorder>()->label = "c";
    // Drops the Awake and OnEnable entries, which carry the label r because c was set only after
    // they ran.
    hookLog.clear();
    Ref<SceneObject> childRef(child);
    engine.Destroy(parent);
    engine.Destroy(child);  // both queued: the child must not be destroyed twice
    engine.Step(1 / 60.0f);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(std::count(hookLog.begin(), hookLog.end(), "c.OnDestroy"), 1);
    EXPECT_EQ(engine.ObjectCount(), 0u);
}

TEST_F(SceneObjectTest, InactiveObjectWaitsForAwakeAndParentActivationCascades) {
    SceneObject* parent = scene.CreateObject("P");
    parent->SetActive(false);
    SceneObject* child = scene.CreateObject("C");
    child->GetTransform()->SetParent(parent->GetTransform());
    // Only the parent holds Awake back, since the child's own flag stays on. Activating the parent
    // later runs both hooks inside SetActive, with no Step in between.
    child->AddComponent<Recorder>();
    EXPECT_TRUE(hookLog.empty());
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_FALSE(child->ActiveInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ(hookLog, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    parent->SetActive(false);
    EXPECT_EQ(hookLog.back(), "r.OnDisable");
}

TEST_F(SceneObjectTest, DisabledComponentAwakesButDoesNotUpdate) {
    SceneObject* object = scene.CreateObject("A");
    object->SetActive(false);
    auto* r = object->AddComponent<Recorder>();
    // Awake follows the object's activation and OnEnable also needs the component's own switch. So
    // activation plus a frame gives Awake alone, and Start comes in the first frame after the
    // component is enabled.
    r->SetEnabled(false);
    object->SetActive(true);
    engine.Step(1 / 60.0f);
    EXPECT_EQ(hookLog, (std::vector<std::string>{"r.Awake"}));
    r->SetEnabled(true);
    engine.Step(1 / 60.0f);
    EXPECT_EQ(hookLog, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
}

TEST_F(SceneObjectTest, TransformWorldPlacementAndReparenting) {
    Transform* parent = scene.CreateObject("P")->GetTransform();
    Transform* child = scene.CreateObject("C")->GetTransform();
    parent->SetLocalPosition({2, 0, 0});
    parent->SetLocalEulerAngles({0, 0, 90});
    parent->SetLocalScale({2, 2, 1});
    child->SetLocalPosition({1, 0, 0});
    child->SetParent(parent, false);  // keeps local values
    // Scale, then rotation, then translation: (1,0) becomes (2,0), turns to (0,2), and the
    // parent's offset (2,0) makes it (2,2).
    Vec3 p = child->Position();
    EXPECT_NEAR(p.x, 2, 1e-5);
    EXPECT_NEAR(p.y, 2, 1e-5);  // (1,0) scaled by 2 and turned 90 degrees counter-clockwise
    EXPECT_NEAR(child->Rotation(), 90, 1e-4);

    Transform* other = scene.CreateObject("O")->GetTransform();
    other->SetParent(parent, true);  // keeps world placement
    EXPECT_NEAR(other->Position().x, 0, 1e-5);
    EXPECT_NEAR(other->Position().y, 0, 1e-5);
    // The parent's scale is 2, so keeping a world scale of 1 takes a local scale of 0.5.
    EXPECT_NEAR(other->LossyScale().x, 1, 1e-5);
    EXPECT_NEAR(other->Rotation(), 0, 1e-4);
    EXPECT_EQ(parent->ChildCount(), 2);
    EXPECT_EQ(parent->GetChild(1), other);

    LogCapture capture;
    // The child already hangs under this parent. The request is refused with one error and the
    // parent stays a root; a loop would leave no root to compute world values from.
    parent->SetParent(child);  // a cycle
    EXPECT_EQ(parent->Parent(), nullptr);
    EXPECT_EQ(capture.CountOf(LogLevel::Error), 1);
}

// Descendants learn of an ancestor's move only when read: whichever level is read first, and
// whatever was cached before, every level must see every move above it.
TEST_F(SceneObjectTest, DescendantsFollowAncestorMovesWhicheverLevelIsReadFirst) {
    Transform* a = scene.CreateObject("A")->GetTransform();
    Transform* b = scene.CreateObject("B")->GetTransform();
    Transform* c = scene.CreateObject("C")->GetTransform();
    Transform* d = scene.CreateObject("D")->GetTransform();
    b->SetParent(a, false);
    c->SetParent(b, false);
    d->SetParent(a, false);
    b->SetLocalPosition({1, 0, 0});
    c->SetLocalPosition({1, 0, 1});
    d->SetLocalPosition({0, 5, 0});
    auto near = [](Vec3 p, Vec3 expected) {
        return std::abs(p.x - expected.x) < 1e-4f && std::abs(p.y - expected.y) < 1e-4f &&
               std::abs(p.z - expected.z) < 1e-4f;
    };
    EXPECT_TRUE(near(c->Position(), {2, 0, 1}));

    unsigned cVersion = c->Version();
    // Only a moves, by (10,0,2), so c goes from (2,0,1) to (12,0,3) although nothing was set on c
    // or b.
    a->SetLocalPosition({10, 0, 2});  // grandchild read before its parent
    EXPECT_TRUE(near(c->Position(), {12, 0, 3}));
    EXPECT_TRUE(near(b->Position(), {11, 0, 2}));
    EXPECT_GT(c->Version(), cVersion);

    // The turn about b swings c's local (1,0,1) to (0,1,1); added to b at (11,0,2) this gives
    // (11,1,3).
    b->SetLocalEulerAngles({0, 0, 90});  // parent read before the grandchild
    EXPECT_NEAR(b->Rotation(), 90, 1e-4);
    EXPECT_TRUE(near(c->Position(), {11, 1, 3}));

    // Inside a, c sits at (1,1,1). Scaled by (2,2,1) that is (2,2,1), and a's offset (10,0,2)
    // makes (12,2,3).
    a->SetLocalScale({2, 2, 1});  // a sibling's subtree read in between
    EXPECT_TRUE(near(d->Position(), {10, 10, 2}));
    EXPECT_TRUE(near(c->Position(), {12, 2, 3}));

    // Moved to another branch, then that branch moves with the grandchild cached.
    c->SetParent(d, false);
    EXPECT_TRUE(near(c->Position(), {12, 10, 3}));
    d->SetLocalPosition({0, 0, 0});
    a->SetLocalPosition({0, 0, 0});
    EXPECT_TRUE(near(c->TransformPoint({0, 0, 0}), {2, 0, 1}));
    // The inverse takes away c's place (2,0,1), leaving (2,0,0), and divides by the inherited
    // scale 2.
    EXPECT_TRUE(near(c->InverseTransformPoint({4, 0, 1}), {1, 0, 0}));
    cVersion = c->Version();
    d->SetLocalPosition({0, 1, 0});
    // The version is asked for before any position is read, so Version itself has to notice an
    // ancestor's move.
    EXPECT_GT(c->Version(), cVersion);
    EXPECT_TRUE(near(c->Position(), {2, 2, 1}));
}

TEST_F(SceneObjectTest, InstantiateCopiesFieldsAndRemapsInnerReferences) {
    SceneObject* outside = scene.CreateObject("Outside");
    SceneObject* root = scene.CreateObject("Root");
    SceneObject* child = scene.CreateObject("Child");
    child->GetTransform()->SetParent(root->GetTransform());
    child->GetTransform()->SetLocalPosition({0, 3, 0});
    auto* rec = child->AddComponent<Recorder>();
    rec->label = "copy";
    auto* ptr = root->AddComponent<Pointer>();
    ptr->object = child;
    ptr->recorder = rec;
    ptr->number = 7;
    ptr->list = {Ref<SceneObject>(outside), Ref<SceneObject>(child)};

    // The position given is the root's. The copied child keeps its local (0,3,0) and so ends at
    // (5,3).
    SceneObject* copy = engine.Instantiate(*root, {5, 0, 0}, {0, 0, 0});
    auto* copied = copy->GetComponent<Pointer>();
    ASSERT_NE(copied, nullptr);
    SceneObject* copiedChild = copy->GetTransform()->GetChild(0)->GetSceneObject();
    EXPECT_NE(copiedChild, child);
    EXPECT_EQ(copied->object.Get(), copiedChild);
    EXPECT_EQ(copied->recorder.Get(), copiedChild->GetComponent<Recorder>());
    EXPECT_EQ(copied->recorder->label, "copy");
    EXPECT_EQ(copied->number, 7);
    EXPECT_EQ(copied->list[0].Get(), outside);  // outside the tree: unchanged
    EXPECT_EQ(copied->list[1].Get(), copiedChild);
    EXPECT_NEAR(copiedChild->GetTransform()->Position().x, 5, 1e-5);
    EXPECT_NEAR(copiedChild->GetTransform()->Position().y, 3, 1e-5);
}

TEST_F(SceneObjectTest, FindFirstObjectOfTypeSkipsInactive) {
    SceneObject* a = scene.CreateObject("A");
    a->AddComponent<Pointer>();
    a->SetActive(false);
    SceneObject* b = scene.CreateObject("B");
    auto* wanted = b->AddComponent<Pointer>();
    // a was made first but is inactive, so the search must go on to b instead of stopping at the
    // first match.
    EXPECT_EQ(engine.FindFirstObjectOfType<Pointer>(), wanted);
    EXPECT_EQ(engine.FindFirstObjectOfType<Recorder>(), nullptr);
}

TEST_F(SceneObjectTest, DontDestroyOnLoadSurvivesSceneUnload) {
    SceneObject* keep = scene.CreateObject("Keep");
    SceneObject* go = scene.CreateObject("Go");
    engine.DontDestroyOnLoad(keep);
    Ref<SceneObject> keepRef(keep), goRef(go);
    // Unloading destroys what is left in the scene at once: no Step is needed before goRef reads
    // empty.
    engine.UnloadScene(&scene);
    EXPECT_TRUE(keepRef);
    EXPECT_FALSE(goRef);
    EXPECT_EQ(keep->GetScene(), &engine.PersistentScene());
}

}  // namespace

namespace {
TEST_F(SceneObjectTest, ChildMadeInAnotherSceneMovesToItsParentsScene) {
    SceneObject* kept = scene.CreateObject("Kept");
    engine.DontDestroyOnLoad(kept);
    SceneObject* child = scene.CreateObject("Child");
    SceneObject* grandChild = scene.CreateObject("GrandChild");
    grandChild->GetTransform()->SetParent(child->GetTransform());
    // The grandchild is attached before this call, so the change of scene has to reach the whole
    // subtree and not just the object being moved.
    child->GetTransform()->SetParent(kept->GetTransform(), true);
    EXPECT_EQ(child->GetScene(), &engine.PersistentScene());
    EXPECT_EQ(grandChild->GetScene(), &engine.PersistentScene());
    Ref<SceneObject> ref(grandChild);
    engine.UnloadScene(&scene);
    EXPECT_TRUE(ref);  // it went with its parent, not with the scene it was made in
}
}  // namespace
