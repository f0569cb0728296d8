/*
 * Writes small JSON files into a temporary content folder and checks what the engine's loader
 * makes of them: field values, resolved references, template overrides and error messages. The
 * fixture sets the shared content root and captures the log before a test creates its Engine, so
 * loading finds the files and its errors can be counted. Sample and Catalogue are registered under
 * the names the JSON uses and show their fields through VisitFields. Bad values are expected to
 * cost only themselves, while malformed JSON costs the whole scene.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/AnimationCurve.h"
#include "engine/content/Assets.h"
#include "engine/content/ContentCheck.h"
#include "engine/content/ContentLoader.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

using namespace engine;

namespace {

enum class Mood { Calm, Angry };

// Carries one field for each kind of value the scene test loads: numbers, flag, text, colour,
// vector, enum, curve, list, object and component references, and a template.
class Sample : public Component {
public:
    // The default is neither zero nor a value the tests load, so a 1 after a failed load shows
    // that the default was kept.
    int count = 1;
    float speed = 0.5f;
    bool flag = false;
    std::string label;
    Color tint;
    Vec3 offset;
    Mood mood = Mood::Calm;
    AnimationCurve curve;
    std::vector<float> angles;
    Ref<SceneObject> other;
    Ref<Sample> sibling;
    AssetRef<Template> spawn;
    void VisitFields(FieldVisitor& v) override {
        // The tests load 9 and expect 11 and -1 to be refused with an error that quotes these
        // bounds.
        v.Field("count", count, Range(0, 10));
        v.Field("speed", speed, Range(0, 1));
        v.Field("flag", flag);
        v.Field("label", label);
        v.Field("tint", tint);
        v.Field("offset", offset);
        // The names stand in the order of the enumerators; the scene test expects "Angry" to
        // become Mood::Angry.
        v.Field("mood", mood, {"Calm", "Angry"});
        v.Field("curve", curve);
        v.Field("angles", angles);
        v.Field("other", other);
        v.Field("sibling", sibling);
        v.Field("spawn", spawn);
    }
};
ENGINE_REGISTER_COMPONENT(Sample);

// A plain struct with no base class: its VisitFields is not virtual, and it is loaded as an
// element of the list in Catalogue.
struct Entry {
    int id = 0;
    std::string name;
    void VisitFields(FieldVisitor& v) {
        v.Field("id", id);
        v.Field("name", name);
    }
};
class Catalogue : public DataAsset {
public:
    std::vector<Entry> entries;
    void VisitFields(FieldVisitor& v) override { v.Field("entries", entries); }
};
ENGINE_REGISTER_DATA_ASSET(Catalogue);

class ContentLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep runs apart. A parameterised test's name holds a slash,
        // as in "Name/0", which gives a nested folder; create_directories makes both levels.
        root = std::filesystem::path(testing::TempDir()) / ("content-" + std::to_string(::getpid()) + "-" +
                                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        // Write does not create folders, so these must exist before a test puts a file in them.
        for (auto dir : {"scenes", "templates", "data"}) std::filesystem::create_directories(root / dir);
        Content::SetRoot(root.string());
        // LoadScene(1) in the tests means the second entry, scenes/Main.json. The Launch scene is
        // only listed here; a test that needs the file writes it.
        Write("scenes/build.json", R"({"scenes": ["scenes/Launch.json", "scenes/Main.json"]})");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // The temporary stream is closed at the end of the statement, so the file is complete when
    // Write returns.
    void Write(const std::string& file, const std::string& text) { std::ofstream(root / file) << text; }

    std::filesystem::path root;
    LogCapture log;
};

TEST_F(ContentLoaderTest, SceneLoadsFieldsAndResolvesPaths) {
    Write("templates/Spark.json", R"({"name": "Spark", "components": [{"type": "Sample", "fields": {"count": 3}}]})");
    Write("scenes/Main.json", R"({
  "name": "Main",
  "objects": [
    {"name": "A", "tag": "Target", "transform": {"position": [1, 2, 0], "rotation": [0, 0, 45]},
     "components": [{"type": "Sample", "fields": {
        "count": 4, "speed": 0.25, "flag": true, "label": "hi", "tint": "#ff000080",
        "offset": [1, 2], "mood": "Angry", "curve": [[0, 0, 0, 2], [1, 1, 0, 0]], "angles": [90, 180],
        "other": "A/B", "sibling": "A/B:Sample", "spawn": "Spark"}}],
     "children": [{"name": "B", "active": false, "components": [{"type": "Sample"}]}]}
  ]
})");
    Engine engine;
    Scene* scene = engine.LoadScene(1);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
    SceneObject* a = scene->FindRoot("A");
    ASSERT_NE(a, nullptr);
    auto* s = a->GetComponent<Sample>();
    EXPECT_EQ(s->count, 4);
    EXPECT_FLOAT_EQ(s->speed, 0.25f);
    EXPECT_TRUE(s->flag);
    EXPECT_EQ(s->label, "hi");
    // The last two hex digits are the alpha: 0x80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(s->tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(s->mood, Mood::Angry);
    // Each key is time, value, incoming and outgoing slope. Halfway, the cubic gives 0.5 * 0 +
    // 0.125 * 2 + 0.5 * 1 - 0.125 * 0 = 0.75; with the two slopes swapped it would give 0.5.
    EXPECT_NEAR(s->curve.Evaluate(0.5f), 0.75f, 1e-5);
    EXPECT_EQ(s->angles, (std::vector<float>{90, 180}));
    SceneObject* b = a->GetTransform()->GetChild(0)->GetSceneObject();
    // "A/B" names a child that comes after the reference in the file, so the path cannot be
    // resolved from what has been read up to that point.
    EXPECT_EQ(s->other.Get(), b);
    EXPECT_EQ(s->sibling.Get(), b->GetComponent<Sample>());
    EXPECT_FALSE(b->ActiveInHierarchy());
    EXPECT_TRUE(a->CompareTag("Target"));
    EXPECT_NEAR(a->GetTransform()->Rotation(), 45, 1e-4);
    ASSERT_TRUE(s->spawn);
    // The 3 comes from the template file; A's own Sample has 4 and the default is 1, so neither
    // can be mistaken for it.
    SceneObject* copy = engine.Instantiate(*s->spawn);
    EXPECT_EQ(copy->GetComponent<Sample>()->count, 3);
}

// One broken "fields" body with the line, the path and the start of the message that its error
// must show.
struct BadValue {
    const char* fields;
    int line;
    const char* path;
    const char* message;
};

class ContentLoaderErrors : public ContentLoaderTest, public ::testing::WithParamInterface<BadValue> {};

TEST_P(ContentLoaderErrors, ReportFileLineAndPathAndKeepTheDefault) {
    const BadValue& bad = GetParam();
    Write("scenes/Main.json", std::string("{\n\"name\": \"Main\",\n\"objects\": [\n{\"name\": \"A\",\n"
                                          "\"components\": [{\"type\": \"Sample\", \"fields\": {\n") +
                                  bad.fields + "\n}}]}]}");
    Engine engine;
    Scene* scene = engine.LoadScene(1);
    ASSERT_NE(scene, nullptr);  // the bad value is skipped, the scene still loads
    ASSERT_EQ(log.CountOf(LogLevel::Error), 1);
    std::string expected = std::string("scenes/Main.json:") + std::to_string(bad.line) + ": " + bad.path + ": " + bad.message;
    // Only the start is compared, so a message may go on with more detail after the expected part.
    EXPECT_EQ(log.Lines().front().text.substr(0, expected.size()), expected) << log.Lines().front().text;
    EXPECT_EQ(scene->FindRoot("A")->GetComponent<Sample>()->count, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentLoaderErrors,
    ::testing::Values(
        BadValue{"\"count\": \"four\"", 6, "objects[0].components[0].fields.count", "expected an integer, found a string"},
        BadValue{"\"speed\": 0.1,\n\"count\": 11", 7, "objects[0].components[0].fields.count",
                 "value 11 is outside its range [0, 10]"},
        BadValue{"\"colour\": 1", 6, "objects[0].components[0].fields.colour", "unknown field 'colour'"},
        BadValue{"\"mood\": \"Happy\"", 6, "objects[0].components[0].fields.mood", "unknown value 'Happy'"},
        BadValue{"\"other\": \"Nowhere/X\"", 6, "objects[0].components[0].fields.other",
                 "reference 'Nowhere/X' points nowhere"},
        BadValue{"\"sibling\": \"A:Transform\",\n\"count\": 1", 6, "objects[0].components[0].fields.sibling",
                 "reference 'A:Transform' has no Sample"},
        BadValue{"\"spawn\": \"Missing\"", 6, "objects[0].components[0].fields.spawn", "missing template 'Missing'"}));

TEST_F(ContentLoaderTest, UnknownComponentIsSkippedAndTheRestLoads) {
    Write("scenes/Main.json", R"({"name": "Main", "objects": [
 {"name": "A", "components": [{"type": "Nope"}, {"type": "Sample", "fields": {"count": 2}}]}]})");
    Engine engine;
    Scene* scene = engine.LoadScene(1);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "scenes/Main.json:2: objects[0].components[0].type: unknown component type 'Nope'"));
    EXPECT_EQ(scene->FindRoot("A")->GetComponent<Sample>()->count, 2);
}

TEST_F(ContentLoaderTest, MalformedJsonNamesTheLine) {
    Write("scenes/Main.json", "{\n  \"name\": \"Main\",\n  \"objects\": [\n    {\"name\": }\n  ]\n}");
    Engine engine;
    // Unlike a bad field value, a syntax error leaves nothing to build, so no scene comes back and
    // one error is logged.
    EXPECT_EQ(engine.LoadScene(1), nullptr);
    ASSERT_EQ(log.CountOf(LogLevel::Error), 1);
    EXPECT_EQ(log.Lines()[0].text.rfind("scenes/Main.json:4: malformed JSON", 0), 0u) << log.Lines()[0].text;
}

TEST_F(ContentLoaderTest, DataAssetsLoadByNameAndTypeIsChecked) {
    Write("data/Knives.json", R"({"type": "Catalogue", "fields": {"entries": [{"id": 1, "name": "one"}, {"id": 2}]}})");
    Write("data/Wrong.json", R"({"type": "Nothing", "fields": {}})");
    Engine engine;
    // The bare name stands for data/Knives.json. The second entry has no "name" and must still
    // load with its id.
    auto knives = engine.GetAssets().Load<Catalogue>("Knives");
    ASSERT_TRUE(knives);
    ASSERT_EQ(knives->entries.size(), 2u);
    EXPECT_EQ(knives->entries[1].id, 2);
    // The file exists and parses, but its type is not registered, so the result is empty and the
    // error names the file.
    EXPECT_FALSE(engine.GetAssets().Load<Catalogue>("Wrong"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "data/Wrong.json:1: type: unknown data asset type 'Nothing'"));
}

TEST_F(ContentLoaderTest, ReferencesCannotLeaveTheContentFolder) {
    Write("scenes/Main.json", R"({"name": "Main", "objects": [
 {"name": "A", "components": [{"type": "Sample", "fields": {"spawn": "../../etc/passwd"}}]}]})");
    Engine engine;
    // The bad name costs only the spawn field; the scene still loads.
    ASSERT_NE(engine.LoadScene(1), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "bad template name '../../etc/passwd'"));
    EXPECT_FALSE(Content::IsSafePath("/etc/passwd"));
    // The first ".." cancels "a" and the second steps above the root, so looking at the start of
    // the path alone would miss it.
    EXPECT_FALSE(Content::IsSafePath("a/../../b"));
    EXPECT_TRUE(Content::IsSafePath("sprites/knife_01.svg"));
}

TEST_F(ContentLoaderTest, TemplateInstanceWithOverrides) {
    Write("templates/Box.json", R"({"name": "Box", "children": [{"name": "Lid", "components": [{"type": "Sample"}]}]})");
    Write("scenes/Main.json", R"({"name": "Main", "objects": [
 {"name": "Other"},
 {"name": "Crate", "template": "Box", "overrides": {"Lid:Sample": {"count": 9, "other": "Other"}}}]})");
    Engine engine;
    Scene* scene = engine.LoadScene(1);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
    // The override key is a path inside the instance, then a colon and the component type. The
    // instance is found as "Crate", its name in the scene, not as "Box". The value "Other" is a
    // root object of the scene, outside the template.
    auto* lid = scene->FindRoot("Crate")->GetTransform()->Find("Lid")->GetSceneObject()->GetComponent<Sample>();
    EXPECT_EQ(lid->count, 9);
    EXPECT_EQ(lid->other.Get(), scene->FindRoot("Other"));
}

TEST_F(ContentLoaderTest, SceneBuildSpreadsOverStepsWithRisingProgress) {
    std::string objects;
    for (int i = 0; i < 10; ++i) objects += std::string(i ? "," : "") + "{\"name\": \"O" + std::to_string(i) + "\"}";
    Write("scenes/Main.json", "{\"name\": \"Main\", \"objects\": [" + objects + "]}");
    Engine engine;
    ContentLoader::SceneBuild build("scenes/Main.json");
    // Starting below zero lets a first progress of 0 pass the check.
    float last = -1;
    int steps = 0;
    while (!build.Advance(3)) {
        EXPECT_GE(build.Progress(), last);
        last = build.Progress();
        ++steps;
    }
    // Ten objects taken three at a time need four steps, 3 + 3 + 3 + 1. The call that returns true
    // ends the loop and is not counted.
    EXPECT_GE(steps, 4);
    EXPECT_FLOAT_EQ(build.Progress(), 1.0f);
    Scene& scene = engine.CreateScene("Main", 1);
    // Finish comes after Advance has returned true, and puts the built objects into a scene made
    // separately.
    build.Finish(scene);
    EXPECT_EQ(scene.Objects().size(), 10u);
}

TEST_F(ContentLoaderTest, CheckerReportsEveryBrokenFile) {
    // The build list names this scene, so the file is written here to leave just the two intended
    // faults: the count in Main and the broken template.
    Write("scenes/Launch.json", R"({"name": "Launch", "objects": []})");
    Write("scenes/Main.json", R"({"name": "Main", "objects": [{"name": "A", "components": [{"type": "Sample", "fields": {"count": -1}}]}]})");
    Write("templates/Broken.json", "{");
    Write("data/Fine.json", R"({"type": "Catalogue", "fields": {}})");
    Engine engine;
    ContentCheckResult result = CheckContent(false);  // the engine's own fixture, no game's
    ASSERT_EQ(result.errors.size(), 2u);
    std::vector<std::string> texts;
    for (const auto& e : result.errors) texts.push_back(e.Format());
    // The errors are searched for rather than indexed, so their order does not matter. Here only
    // the start is matched, since the parser's own detail follows it; the range error below is
    // matched whole.
    EXPECT_NE(std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("templates/Broken.json:1: malformed JSON", 0) == 0; }), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "scenes/Main.json:1: objects[0].components[0].fields.count: value -1 is outside its range [0, 10]"),
              texts.end());
}

}  // namespace
