/*
 * Turns JSON files into templates, data assets and scenes, and reports faults with file, line and
 * JSON path. BuildObject makes one object with its components from a node, and a JsonReader passed
 * to VisitFields fills their fields; the callers walk the children. Files with objects take two
 * passes: the first reads values and notes each component with its JSON as a FieldSource, the
 * second goes through those notes to set references, which may point further down the file.
 * Templates are built in one call, scenes in steps by SceneBuild. A Tree owns the objects until a
 * Template or Scene takes them.
 */
#include "engine/content/ContentLoader.h"

#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Copy.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace engine {

namespace {

// ---- reading fields from JSON -----------------------------------------------------------------

using Resolver = std::function<SceneObject*(const std::string& path)>;

// What the readers of one file share. It only refers to the document and the error list, so it
// must not outlive them. `assets` is null when there is no current engine.
struct FileContext {
    const JsonDocument& doc;
    ContentErrors& errors;
    Assets* assets;
    Resolver resolve;  // null when the file has no objects (data assets)

    // `path` is used twice, to look up the line and to name the place, so callers give the full
    // path from the root of the file and not just the name of a field.
    void Error(const std::string& path, const std::string& message) {
        errors.Add(doc.File(), doc.LineOf(path), path, message);
    }
};

// A JSON number that a float field can hold: larger ones would turn into infinity.
bool IsFloat(const Json& j) {
    if (!j.is_number()) return false;
    const double d = j.get<double>();
    // The limit is tested as a double: 1e39 is finite there but above the float maximum of about
    // 3.4e38, so it is refused.
    return std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max();
}

// The words bring their own article, since callers put them straight after "found". Signed and
// unsigned integers both end in the default case.
std::string Describe(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        case Json::value_t::number_float: return "a number";
        default: return "an integer";
    }
}

// Reads the fields of one component or record from a JSON object, or one list element from
// a JSON value (name null). The first pass reads values; the second resolves references, once
// every object of the file exists.
class JsonReader final : public FieldVisitor {
public:
    // The context and the node are kept by reference and must outlive the reader. `path` is the
    // node's place in the file and starts the path of each error.
    JsonReader(FileContext& context, const Json& node, std::string path, bool refsPass)
        : ctx(context), node(node), path(std::move(path)), refsPass(refsPass) {}

    // The Visit overloads share one rule: when the field is absent or its value is bad, the
    // variable stays as it was, so a default set by the component survives.
    void Visit(const char* name, bool& v) override {
        if (const Json* j = Take(name, false)) {
            if (j->is_boolean()) v = j->get<bool>();
            else Bad(name, "expected true or false, found " + Describe(*j));
        }
    }
    void Visit(const char* name, int& v, FieldRange r) override {
        // Goes through 64 bits so that ReadInteger can compare the number with the limits of int
        // before it is narrowed. `wide` is copied back only on success.
        std::int64_t wide = v;
        if (ReadInteger(name, wide, r, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
            v = static_cast<int>(wide);
    }
    void Visit(const char* name, std::int64_t& v, FieldRange r) override {
        ReadInteger(name, v, r, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    }
    void Visit(const char* name, float& v, FieldRange r) override {
        const Json* j = Take(name, false);
        if (!j) return;
        if (!j->is_number()) return Bad(name, "expected a number, found " + Describe(*j));
        double d = j->get<double>();
        if (!IsFloat(*j)) return Bad(name, "expected a finite number");
        // The range is tested on the number as the file gives it, before the cast to float can
        // round it.
        if (r.bounded && (d < r.min || d > r.max)) return Bad(name, OutOfRange(d, r));
        v = static_cast<float>(d);
    }
    void Visit(const char* name, std::string& v) override {
        if (const Json* j = Take(name, false)) {
            if (j->is_string()) v = j->get<std::string>();
            else Bad(name, "expected a string, found " + Describe(*j));
        }
    }
    void Visit(const char* name, Vec2& v) override {
        // The third slot is spare: with both counts at 2, ReadFloats fills the first two or fails.
        float out[3] = {v.x, v.y, 0};
        if (ReadFloats(name, out, 2, 2)) v = {out[0], out[1]};
    }
    void Visit(const char* name, Vec3& v) override {
        // Starts from the present value because two numbers are enough: [5, 6] read into (1, 2, 3)
        // gives (5, 6, 3).
        float out[3] = {v.x, v.y, v.z};
        if (ReadFloats(name, out, 2, 3)) v = {out[0], out[1], out[2]};
    }
    void Visit(const char* name, Color& v) override {
        const Json* j = Take(name, false);
        if (!j) return;
        if (j->is_string()) {
            if (!ParseHexColor(j->get<std::string>(), v)) Bad(name, "expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
            return;
        }
        // Alpha starts at 1 and not at the field's present alpha, so [1, 0, 0] sets alpha to 1
        // whatever the default was.
        float out[4] = {v.r, v.g, v.b, 1};
        if (!j->is_array() || j->size() < 3 || j->size() > 4) return Bad(name, "expected a colour [r, g, b, a] or \"#rrggbb\"");
        for (std::size_t i = 0; i < j->size(); ++i) {
            if (!(*j)[i].is_number()) return Bad(name, "expected numbers in the colour");
            double d = (*j)[i].get<double>();
            if (d < 0 || d > 1) return Bad(name, "colour components are between 0 and 1");
            out[i] = static_cast<float>(d);
        }
        v = {out[0], out[1], out[2], out[3]};
    }
    // A curve is the name of a preset, an array of keys, or an object with that array under
    // "keys". The keys gather in `out` and are handed over after the last one has passed, so one
    // bad key leaves the old curve whole.
    void Visit(const char* name, AnimationCurve& v) override {
        const Json* j = Take(name, false);
        if (!j) return;
        if (j->is_string()) {
            std::string preset = j->get<std::string>();
            if (preset == "linear") v = AnimationCurve::Linear(0, 0, 1, 1);
            else if (preset == "easeInOut") v = AnimationCurve::EaseInOut(0, 0, 1, 1);
            else Bad(name, "unknown curve preset '" + preset + "' (linear, easeInOut)");
            return;
        }
        const Json* keys = j;
        if (j->is_object()) {
            auto it = j->find("keys");
            if (it == j->end()) return Bad(name, "a curve needs \"keys\"");
            keys = &*it;
        }
        if (!keys->is_array()) return Bad(name, "expected a curve: an array of keys");
        std::vector<AnimationCurve::Key> out;
        for (const Json& k : *keys) {
            AnimationCurve::Key key;
            if (k.is_array() && (k.size() == 2 || k.size() == 4) &&
                std::all_of(k.begin(), k.end(), IsFloat)) {
                key.time = k[0].get<float>();
                key.value = k[1].get<float>();
                // A key of two numbers leaves both tangents at the defaults of Key.
                if (k.size() == 4) {
                    key.inTangent = k[2].get<float>();
                    key.outTangent = k[3].get<float>();
                }
            } else if (k.is_object() && k.contains("time") && k.contains("value") &&
                       std::all_of(k.begin(), k.end(), IsFloat)) {
                // all_of on an object goes through its member values, so each of them is known to
                // fit a float here. Time and value are present, so the fallback of 0 matters for
                // the tangents alone.
                key.time = k.value("time", 0.0f);
                key.value = k.value("value", 0.0f);
                key.inTangent = k.value("inTangent", 0.0f);
                key.outTangent = k.value("outTangent", 0.0f);
            } else {
                return Bad(name, "a curve key is [time, value] or [time, value, inTangent, outTangent]");
            }
            out.push_back(key);
        }
        v.SetKeys(std::move(out));
    }
    // The file may give a name or an index into Names(); both end as an index passed to Set. With
    // the names A, B and C, "B" and 1 both set 1.
    void VisitEnum(const char* name, EnumField& f) override {
        const Json* j = Take(name, false);
        if (!j) return;
        const auto& names = f.Names();
        if (j->is_string()) {
            std::string s = j->get<std::string>();
            for (std::size_t i = 0; i < names.size(); ++i)
                if (names[i] == s) return f.Set(static_cast<int>(i));
            std::string all;
            for (const auto& n : names) all += (all.empty() ? "" : ", ") + n;
            return Bad(name, "unknown value '" + s + "' (" + all + ")");
        }
        if (j->is_number_integer()) {
            auto i = j->get<std::int64_t>();
            // Tested in 64 bits before the cast to int, so a huge number cannot wrap round into a
            // valid index.
            if (i < 0 || i >= static_cast<std::int64_t>(names.size())) return Bad(name, "enumeration value out of range");
            return f.Set(static_cast<int>(i));
        }
        Bad(name, "expected a name or a number, found " + Describe(*j));
    }
    // Takes the field in both passes. The first checks the JSON type and marks the key as read;
    // the second sets the target, once the objects it may name have been built.
    void VisitRef(const char* name, RefField& f) override {
        const Json* j = Take(name, true);
        if (!j) return;
        if (!refsPass) {
            if (!j->is_null() && !j->is_string()) Bad(name, "expected a path to an object, found " + Describe(*j));
            return;
        }
        // Null and an empty string clear the reference. So does a value of the wrong type, which
        // the first pass has already reported.
        if (!j->is_string() || j->get<std::string>().empty()) {
            f.Set(nullptr);
            return;
        }
        ResolveRef(name, j->get<std::string>(), f);
    }
    void VisitAsset(const char* name, AssetField& f) override {
        const Json* j = Take(name, false);
        if (!j) return;
        // Null and the empty name clear the field without an error; any other name has to be
        // found.
        if (j->is_null() || (j->is_string() && j->get<std::string>().empty())) {
            f.Set("", nullptr);
            return;
        }
        if (!j->is_string()) return Bad(name, "expected the name of an asset, found " + Describe(*j));
        std::string assetName = j->get<std::string>();
        if (!ctx.assets) return Bad(name, "assets are not available here");
        std::string kind = ctx.assets->KindName(f.Kind());
        if (!ctx.assets->HasKind(f.Kind())) return Bad(name, "no loader for " + kind + " assets");
        // Errors that Find adds go to the same list. The one below adds the place that used the
        // name, which the asset's own file cannot tell.
        auto asset = ctx.assets->Find(f.Kind(), assetName, ctx.errors);
        if (!asset) return Bad(name, "missing " + kind + " '" + assetName + "'");
        f.Set(assetName, asset);
    }
    void VisitRecord(const char* name, RecordField& f) override {
        const Json* j = Take(name, true);
        if (!j) return;
        if (!j->is_object()) {
            if (!refsPass) Bad(name, "expected an object, found " + Describe(*j));
            return;
        }
        // The nested reader runs in the same pass, so the second pass also reaches references
        // inside records. It keeps its own set of read keys and therefore makes its own report of
        // unknown ones.
        JsonReader inner(ctx, *j, ChildPath(name), refsPass);
        f.Visit(inner);
        inner.ReportUnknown();
    }
    void VisitList(const char* name, ListField& f) override {
        const Json* j = Take(name, true);
        if (!j) return;
        if (!j->is_array()) {
            if (!refsPass) Bad(name, "expected an array, found " + Describe(*j));
            return;
        }
        // Sized in the first pass only; in the second the elements already hold the values read
        // before.
        if (!refsPass) f.Resize(j->size());
        std::string base = ChildPath(name);
        // Stops at the shorter of the array and the list, so an element is visited only where both
        // have one.
        for (std::size_t i = 0; i < j->size() && i < f.Size(); ++i) {
            JsonReader element(ctx, (*j)[i], JsonDocument::Child(base, i), refsPass);
            // An element is read with a null name, for which Take returns the whole node and notes
            // no key. Without this flag ReportUnknown would call every key of an object element
            // unknown.
            element.isElement = true;
            f.VisitElement(element, i);
        }
    }

    // Keys of the node that no field read.
    void ReportUnknown() {
        // VisitRecord calls this in both passes; leaving early in the second keeps an unknown key
        // from being reported twice.
        if (refsPass || isElement || !node.is_object()) return;
        for (auto it = node.begin(); it != node.end(); ++it) {
            if (!consumed.count(it.key()))
                ctx.Error(JsonDocument::Child(path, it.key()), "unknown field '" + it.key() + "'");
        }
    }

private:
    // A null name stands for the node itself, so the path is the node's own.
    std::string ChildPath(const char* name) const { return name ? JsonDocument::Child(path, name) : path; }

    // The value of a field, or null when absent. Only references, records and lists are read
    // in the second pass.
    const Json* Take(const char* name, bool neededForRefs) {
        if (refsPass && !neededForRefs) return nullptr;
        if (!name) return &node;
        if (!node.is_object()) return nullptr;
        auto it = node.find(name);
        if (it == node.end()) return nullptr;
        // Noted before the caller looks at the value, so a field with a bad value is not reported
        // as unknown as well.
        consumed.insert(name);
        return &*it;
    }
    void Bad(const char* name, const std::string& message) {
        // Silent in the second pass, so a fault that both passes meet is reported once. ResolveRef
        // runs in the second pass alone and calls ctx.Error itself.
        if (!refsPass) ctx.Error(ChildPath(name), message);
    }
    static std::string Number(double d) {
        std::string s = std::to_string(d);
        // to_string gives six decimals: 1.5 comes as "1.500000" and ends as "1.5", while 10 goes
        // from "10.000000" to "10." and then loses the point. The point also stops the erase from
        // eating the zeros of a whole number.
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
    static std::string OutOfRange(double d, FieldRange r) {
        return "value " + Number(d) + " is outside its range [" + Number(r.min) + ", " + Number(r.max) + "]";
    }
    // Writes `v` only when the number has passed the type, the limits `lo` and `hi`, and the
    // field's own range. False means absent or already reported.
    bool ReadInteger(const char* name, std::int64_t& v, FieldRange r, std::int64_t lo, std::int64_t hi) {
        const Json* j = Take(name, false);
        if (!j) return false;
        // A number written with a fraction, even 5.0, is a floating one to the JSON library and is
        // refused here.
        if (!j->is_number_integer()) {
            Bad(name, "expected an integer, found " + Describe(*j));
            return false;
        }
        // Must come before the signed read below: an unsigned number above the int64 maximum would
        // turn negative there. For an int field, 3000000000 is stopped here and -3000000000 by the
        // test against `lo`.
        if (j->is_number_unsigned() && j->get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) {
            Bad(name, "integer too large");
            return false;
        }
        std::int64_t i = j->get<std::int64_t>();
        if (i < lo || i > hi) {
            Bad(name, "integer out of bounds");
            return false;
        }
        if (r.bounded && (i < r.min || i > r.max)) {
            Bad(name, OutOfRange(static_cast<double>(i), r));
            return false;
        }
        v = i;
        return true;
    }
    // `out` needs room for maxCount numbers. Slots past the end of the array keep what the caller
    // put there, which is how Vec3 keeps its z. On failure `out` may be partly overwritten, so
    // callers use it only after true.
    bool ReadFloats(const char* name, float* out, std::size_t minCount, std::size_t maxCount) {
        const Json* j = Take(name, false);
        if (!j) return false;
        if (!j->is_array() || j->size() < minCount || j->size() > maxCount) {
            Bad(name, "expected an array of " + std::to_string(minCount) +
                          (maxCount != minCount ? " or " + std::to_string(maxCount) : "") + " numbers");
            return false;
        }
        for (std::size_t i = 0; i < j->size(); ++i) {
            if (!IsFloat((*j)[i])) {
                Bad(name, "expected numbers");
                return false;
            }
            out[i] = (*j)[i].get<float>();
        }
        return true;
    }
    static bool ParseHexColor(const std::string& s, Color& c) {
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
        // Alpha is 255 beforehand, for the form with six digits that leaves it out.
        unsigned values[4] = {0, 0, 0, 255};
        // Pair i sits at characters 2i+1 and 2i+2, after the '#'. Seven characters give three
        // rounds and nine give four.
        for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
            unsigned v = 0;
            for (int k = 1; k <= 2; ++k) {
                char ch = s[i * 2 + static_cast<std::size_t>(k)];
                // Each digit moves the one before it up by four bits: "80" gives 8, then 8 * 16 +
                // 0 = 128.
                v <<= 4;
                if (ch >= '0' && ch <= '9') v |= static_cast<unsigned>(ch - '0');
                else if (ch >= 'a' && ch <= 'f') v |= static_cast<unsigned>(ch - 'a' + 10);
                else if (ch >= 'A' && ch <= 'F') v |= static_cast<unsigned>(ch - 'A' + 10);
                else return false;
            }
            values[i] = v;
        }
        // Written only once all digits have passed, so bad text leaves the colour alone. "#ff8000"
        // gives about (1, 0.502, 0, 1).
        c = {values[0] / 255.0f, values[1] / 255.0f, values[2] / 255.0f, values[3] / 255.0f};
        return true;
    }
    // Finds the object, then the thing on it that the field wants. "Body/Arm:Light" splits at the
    // last colon into the object "Body/Arm" and the component type "Light"; without a colon the
    // field's own type decides. On failure the error is added and the field is left unset by this
    // call.
    void ResolveRef(const char* name, const std::string& refPath, RefField& f) {
        std::string objectPath = refPath, typeName;
        if (auto colon = refPath.rfind(':'); colon != std::string::npos) {
            objectPath = refPath.substr(0, colon);
            typeName = refPath.substr(colon + 1);
        }
        SceneObject* object = ctx.resolve ? ctx.resolve(objectPath) : nullptr;
        if (!object) {
            ctx.Error(ChildPath(name), "reference '" + refPath + "' points nowhere");
            return;
        }
        Object* target = nullptr;
        if (!typeName.empty()) {
            const auto* type = TypeRegistry::FindComponent(typeName);
            if (!type) {
                ctx.Error(ChildPath(name), "reference '" + refPath + "': unknown component type '" + typeName + "'");
                return;
            }
            // With several components of the type, the first in the object's list is taken.
            for (const auto& c : object->Components())
                if (type->isInstance(c.get())) {
                    target = c.get();
                    break;
                }
        } else if (f.WantsSceneObject()) {
            target = object;
        } else {
            for (const auto& c : object->Components())
                if (f.Accepts(c.get())) {
                    target = c.get();
                    break;
                }
        }
        // Also needed when a type was named: the object may have that component and the field
        // still not accept it.
        if (!target || !f.Accepts(target)) {
            ctx.Error(ChildPath(name), "reference '" + refPath + "' has no " + ShortTypeName(f.TargetTypeName()));
            return;
        }
        f.Set(target);
    }

    FileContext& ctx;
    const Json& node;
    std::string path;
    // False while values are read, true while references are set.
    bool refsPass;
    bool isElement = false;
    // Names that Take has found in the node; ReportUnknown reports the keys that are not among
    // them.
    std::unordered_set<std::string> consumed;
};

using FieldSource = ContentLoader::FieldSource;

// Builds one object node (not its children) and links it under `parent`.
SceneObject* BuildObject(FileContext& ctx, const Json& node, const std::string& path, SceneObject* parent,
                         ContentLoader::Tree& tree, std::vector<FieldSource>& sources);

}  // namespace

// ---- building objects ---------------------------------------------------------------------

struct ContentLoader::Access {
    // The tree owns the object from push_back on; parent, children and roots are plain pointers to
    // what it owns. `transform` may be null, and the SceneObject constructor then has to supply
    // one, since the links below go through it.
    static SceneObject* Make(SceneObject* parentObject, std::unique_ptr<Transform> transform, std::string name,
                             ContentLoader::Tree& tree) {
        auto object = std::unique_ptr<SceneObject>(new SceneObject(nullptr, std::move(name), std::move(transform)));
        SceneObject* raw = object.get();
        tree.objects.push_back(std::move(object));
        if (parentObject) {
            raw->transform->parent = parentObject->transform;
            parentObject->transform->children.push_back(raw->transform);
        } else {
            tree.roots.push_back(raw);
        }
        return raw;
    }
    // Sets only the links, for a child that tree.objects already owns, such as the root of a
    // cloned template. The transform is marked dirty because it gets a parent after it was made.
    static void Link(SceneObject* child, SceneObject* parentObject, ContentLoader::Tree& tree) {
        if (parentObject) {
            child->transform->parent = parentObject->transform;
            parentObject->transform->children.push_back(child->transform);
            child->transform->MarkDirty();
        } else {
            tree.roots.push_back(child);
        }
    }
    static void SetEnabled(Component* c, bool value) { c->enabled = value; }
    static void Attach(SceneObject* o, std::unique_ptr<Component> c) { o->Attach(std::move(c)); }
    static void MarkDirty(Transform* t) { t->MarkDirty(); }
    // Sets the object's own flag and nothing below it. For scenes, Finish works out the state of
    // the hierarchy once all objects are there.
    static void SetActiveSelf(SceneObject* o, bool value) { o->activeSelf = value; }
};

namespace {

// "children" is allowed here but not read by BuildObject, which handles a single node; its callers
// walk the children.
const std::unordered_set<std::string> kObjectKeys = {"name", "tag", "active", "transform", "rect", "components",
                                                     "children", "template", "overrides"};

SceneObject* FindInTree(const SceneObject& root, const std::string& relative) {
    // The empty path is the root itself. An override key such as ":Light" relies on this to reach
    // the root of the template.
    if (relative.empty()) return const_cast<SceneObject*>(&root);
    Transform* t = root.GetTransform()->Find(relative);
    return t ? t->GetSceneObject() : nullptr;
}

// Changes fields of components inside a freshly cloned template. The key "Body/Arm:Light" names
// the component Light on the object Body/Arm, with the path relative to `root`. An entry that
// fails is reported and skipped, and the others still apply.
void ApplyOverrides(FileContext& ctx, const Json& overrides, const std::string& path, SceneObject* root,
                    std::vector<FieldSource>& sources) {
    if (!overrides.is_object()) {
        ctx.Error(path, "expected an object of \"path:Type\": {fields}");
        return;
    }
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        std::string key = it.key(), objectPath = key, typeName;
        if (auto colon = key.rfind(':'); colon != std::string::npos) {
            objectPath = key.substr(0, colon);
            typeName = key.substr(colon + 1);
        }
        std::string itemPath = JsonDocument::Child(path, key);
        // The node's own "children" are not built yet at this point, so the path is looked up
        // among the template's objects.
        SceneObject* target = FindInTree(*root, objectPath);
        if (!target) {
            ctx.Error(itemPath, "the template has no object '" + objectPath + "'");
            continue;
        }
        if (typeName.empty()) {
            ctx.Error(itemPath, "an override names a component: \"path:Type\"");
            continue;
        }
        Component* component = nullptr;
        if (const auto* type = TypeRegistry::FindComponent(typeName)) {
            for (const auto& c : target->Components())
                if (type->isInstance(c.get())) {
                    component = c.get();
                    break;
                }
        }
        if (!component) {
            ctx.Error(itemPath, "'" + objectPath + "' has no component " + typeName);
            continue;
        }
        if (!it.value().is_object()) {
            ctx.Error(itemPath, "expected an object of fields");
            continue;
        }
        JsonReader reader(ctx, it.value(), itemPath, false);
        component->VisitFields(reader);
        reader.ReportUnknown();
        // Comes after the sources of the node's own components, so the second pass sets the
        // references of an override last and they win.
        sources.push_back({component, &it.value(), itemPath});
    }
}

// Returns null if the node is not an object or its template cannot be had, and in those cases has
// added nothing to the tree. Other faults are reported and the object is built without the bad
// part.
SceneObject* BuildObject(FileContext& ctx, const Json& node, const std::string& path, SceneObject* parent,
                         ContentLoader::Tree& tree, std::vector<FieldSource>& sources) {
    using P = ContentLoader::Access;
    if (!node.is_object()) {
        ctx.Error(path, "an object is a JSON object, found " + Describe(node));
        return nullptr;
    }
    for (auto it = node.begin(); it != node.end(); ++it)
        if (!kObjectKeys.count(it.key())) ctx.Error(JsonDocument::Child(path, it.key()), "unknown key '" + it.key() + "'");

    std::string name = "Object";
    if (auto it = node.find("name"); it != node.end()) {
        if (it->is_string()) name = it->get<std::string>();
        else ctx.Error(JsonDocument::Child(path, "name"), "expected a string");
    }

    SceneObject* object = nullptr;
    if (auto it = node.find("template"); it != node.end()) {
        std::string templatePath = JsonDocument::Child(path, "template");
        if (!it->is_string()) {
            ctx.Error(templatePath, "expected the name of a template");
            return nullptr;
        }
        // Going through Assets means that a template used inside this one is found in the same
        // way. The cast passes a null result on as null, so one test below covers both.
        auto asset = std::dynamic_pointer_cast<Template>(ctx.assets->Find(typeid(Template), it->get<std::string>(), ctx.errors));
        if (!asset || !asset->Root()) {
            ctx.Error(templatePath, "missing template '" + it->get<std::string>() + "'");
            return nullptr;
        }
        std::vector<std::unique_ptr<SceneObject>> copies;
        // `copies` owns the cloned objects and `object` points to their root. Moving the owners
        // into the tree does not move the objects, so the pointer stays valid.
        object = TreeCopy::Clone(*asset->Root(), copies);
        for (auto& c : copies) tree.objects.push_back(std::move(c));
        P::Link(object, parent, tree);
        // Without a "name" the clone keeps the name it came with, and the "Object" default is not
        // used.
        if (node.contains("name")) object->SetName(name);
    } else {
        std::unique_ptr<Transform> transform;
        if (node.contains("rect")) {
            const auto* type = TypeRegistry::FindComponent("UIRect");
            if (!type) {
                ctx.Error(JsonDocument::Child(path, "rect"), "UI rectangles are not available");
            } else {
                // The rectangle takes the place of the plain transform and is not an extra
                // component. The static_cast relies on the type registered as UIRect deriving from
                // Transform.
                transform.reset(static_cast<Transform*>(type->create().release()));
            }
        }
        object = P::Make(parent, std::move(transform), name, tree);
    }

    if (auto it = node.find("tag"); it != node.end()) {
        if (it->is_string()) object->SetTag(it->get<std::string>());
        else ctx.Error(JsonDocument::Child(path, "tag"), "expected a string");
    }
    if (auto it = node.find("active"); it != node.end()) {
        if (it->is_boolean()) P::SetActiveSelf(object, it->get<bool>());
        else ctx.Error(JsonDocument::Child(path, "active"), "expected true or false");
    }
    // Both keys fill the same transform. If a node has both, "rect" is read second and wins on any
    // field they share.
    for (const char* key : {"transform", "rect"}) {
        auto it = node.find(key);
        if (it == node.end()) continue;
        std::string fieldsPath = JsonDocument::Child(path, key);
        if (!it->is_object()) {
            ctx.Error(fieldsPath, "expected an object");
            continue;
        }
        JsonReader reader(ctx, *it, fieldsPath, false);
        object->GetTransform()->VisitFields(reader);
        reader.ReportUnknown();
        // The reader writes the fields directly, so the transform has to be told that they
        // changed.
        P::MarkDirty(object->GetTransform());
        sources.push_back({object->GetTransform(), &*it, fieldsPath});
    }
    if (auto it = node.find("components"); it != node.end()) {
        std::string listPath = JsonDocument::Child(path, "components");
        if (!it->is_array()) {
            ctx.Error(listPath, "expected an array of components");
        } else {
            for (std::size_t i = 0; i < it->size(); ++i) {
                const Json& c = (*it)[i];
                std::string cPath = JsonDocument::Child(listPath, i);
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                    ctx.Error(cPath, "a component is {\"type\": \"Name\", \"fields\": {...}}");
                    continue;
                }
                std::string typeName = c["type"].get<std::string>();
                const auto* type = TypeRegistry::FindComponent(typeName);
                if (!type) {
                    ctx.Error(JsonDocument::Child(cPath, "type"), "unknown component type '" + typeName + "'");
                    continue;
                }
                // The object already has its transform by now, so a second one is refused here and
                // its fields are read from the node's own keys.
                if (typeName == "Transform" || typeName == "UIRect") {
                    ctx.Error(JsonDocument::Child(cPath, "type"), "the placement goes in \"transform\" or \"rect\"");
                    continue;
                }
                for (auto k = c.begin(); k != c.end(); ++k)
                    if (k.key() != "type" && k.key() != "fields" && k.key() != "enabled")
                        ctx.Error(JsonDocument::Child(cPath, k.key()), "unknown key '" + k.key() + "'");
                auto component = type->create();
                Component* raw = component.get();
                // Attached before its fields are read: the object owns it from here, and it stays
                // with its default fields if "fields" proves to be of the wrong kind.
                P::Attach(object, std::move(component));
                if (auto e = c.find("enabled"); e != c.end()) {
                    if (e->is_boolean()) P::SetEnabled(raw, e->get<bool>());
                    else ctx.Error(JsonDocument::Child(cPath, "enabled"), "expected true or false");
                }
                if (auto f = c.find("fields"); f != c.end()) {
                    std::string fPath = JsonDocument::Child(cPath, "fields");
                    if (!f->is_object()) {
                        ctx.Error(fPath, "expected an object of fields");
                        continue;
                    }
                    JsonReader reader(ctx, *f, fPath, false);
                    raw->VisitFields(reader);
                    reader.ReportUnknown();
                    // Holds pointers to the component and into the parsed document, so both must
                    // stay in place until ResolveReferences has run.
                    sources.push_back({raw, &*f, fPath});
                }
            }
        }
    }
    if (auto it = node.find("overrides"); it != node.end()) {
        // Runs after "components", so an override can also reach a component that this node has
        // just added.
        if (!node.contains("template")) ctx.Error(JsonDocument::Child(path, "overrides"), "overrides need a template");
        else ApplyOverrides(ctx, *it, JsonDocument::Child(path, "overrides"), object, sources);
    }
    return object;
}

// Visits the same components with the same JSON once more, now for references. Call it when the
// tree is complete: an object not yet built would be reported as pointing nowhere.
void ResolveReferences(FileContext& ctx, const std::vector<FieldSource>& sources) {
    for (const auto& source : sources) {
        JsonReader reader(ctx, *source.fields, source.path, true);
        source.component->VisitFields(reader);
    }
}

Resolver TreeResolver(const ContentLoader::Tree& tree) {
    // The tree is captured by reference and looked at when the resolver is called. It can
    // therefore be made while the tree is still empty, but must not outlive it.
    return [&tree](const std::string& path) -> SceneObject* {
        std::string first = path.substr(0, path.find('/'));
        // "Body/Arm/Hand" splits into the root "Body" and the rest "Arm/Hand". A path without a
        // slash leaves the rest empty, which means the root itself.
        std::string rest = path.size() > first.size() ? path.substr(first.size() + 1) : "";
        for (SceneObject* root : tree.roots)
            if (root->Name() == first) return FindInTree(*root, rest);
        return nullptr;
    };
}

// Counts object nodes, for the progress of a step-wise build.
std::size_t CountObjects(const Json& objects) {
    // Entries that are not objects count as one too, because Advance also counts each node it
    // takes. Two entries, the first with two children, give 4.
    std::size_t n = 0;
    if (!objects.is_array()) return 0;
    for (const Json& o : objects) {
        ++n;
        if (o.is_object())
            if (auto it = o.find("children"); it != o.end()) n += CountObjects(*it);
    }
    return n;
}

}  // namespace

// ---- files --------------------------------------------------------------------------------

std::shared_ptr<Template> ContentLoader::LoadTemplate(const std::string& name, ContentErrors& errors) {
    std::string file = "templates/" + name + ".json";
    std::string text;
    // A missing file is reported by whoever named it.
    if (!Content::Read(file, text)) return nullptr;
    JsonDocument doc;
    if (!doc.Parse(file, text, errors)) return nullptr;
    FileContext ctx{doc, errors, Engine::HasCurrent() ? &Engine::Current().GetAssets() : nullptr, nullptr};
    auto result = std::make_shared<Template>();
    Tree tree;
    // Made before any object exists; it reads the roots only when ResolveReferences calls it.
    ctx.resolve = TreeResolver(tree);
    std::vector<FieldSource> sources;
    // Children are built depth first, in file order.
    std::function<void(const Json&, const std::string&, SceneObject*)> build = [&](const Json& node,
                                                                                  const std::string& path,
                                                                                  SceneObject* parent) {
        SceneObject* object = BuildObject(ctx, node, path, parent, tree, sources);
        // A node that could not be built ends its branch: children are not attached to anything
        // else.
        if (!object) return;
        if (auto it = node.find("children"); it != node.end()) {
            std::string childrenPath = JsonDocument::Child(path, "children");
            if (!it->is_array()) return ctx.Error(childrenPath, "expected an array of objects");
            for (std::size_t i = 0; i < it->size(); ++i) build((*it)[i], JsonDocument::Child(childrenPath, i), object);
        }
    };
    build(doc.Root(), "", nullptr);
    // The top node is the only one without a parent, so no root means that it failed, which
    // BuildObject has reported.
    if (tree.roots.empty()) return nullptr;
    ResolveReferences(ctx, sources);
    result->root = tree.roots.front();
    // Moves the owners and not the objects, so `root` and the links between transforms stay valid.
    // The document can go after this, since the references are already set.
    result->objects = std::move(tree.objects);
    return result;
}

// Null means that the file is missing or unreadable as JSON, or has the wrong shape or type.
// Faults in single fields are only reported, and the asset comes back with its defaults there.
std::shared_ptr<DataAsset> ContentLoader::LoadDataAsset(const std::string& name, std::type_index type,
                                                        ContentErrors& errors) {
    std::string file = "data/" + name + ".json";
    std::string text;
    if (!Content::Read(file, text)) return nullptr;
    JsonDocument doc;
    if (!doc.Parse(file, text, errors)) return nullptr;
    FileContext ctx{doc, errors, Engine::HasCurrent() ? &Engine::Current().GetAssets() : nullptr, nullptr};
    const Json& root = doc.Root();
    if (!root.is_object() || !root.contains("type") || !root["type"].is_string()) {
        ctx.Error("", "a data asset is {\"type\": \"Name\", \"fields\": {...}}");
        return nullptr;
    }
    std::string typeName = root["type"].get<std::string>();
    const auto* registered = TypeRegistry::FindDataAsset(typeName);
    if (!registered) {
        ctx.Error("type", "unknown data asset type '" + typeName + "'");
        return nullptr;
    }
    const std::string* expected = TypeRegistry::DataAssetName(type);
    // The caller's type is compared by its registered name; a type without one skips this test.
    if (expected && *expected != typeName) {
        ctx.Error("type", "expected a " + *expected + ", found a " + typeName);
        return nullptr;
    }
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != "type" && it.key() != "fields") ctx.Error(it.key(), "unknown key '" + it.key() + "'");
    auto asset = registered->create();
    if (auto f = root.find("fields"); f != root.end()) {
        if (!f->is_object()) {
            ctx.Error("fields", "expected an object of fields");
        } else {
            // There is no second pass: a data asset has no objects to point at, so reference
            // fields are checked for their JSON type but not set.
            JsonReader reader(ctx, *f, "fields", false);
            asset->VisitFields(reader);
            reader.ReportUnknown();
        }
    }
    return asset;
}

namespace {
// The result points into `doc`, so the caller must keep the document while using it. Null means
// that an error has been added.
const Json* ReadSceneList(JsonDocument& doc, ContentErrors& errors) {
    const std::string file = "scenes/build.json";
    std::string text;
    if (!Content::Read(file, text)) {
        errors.Add(file, 0, "", "scene list not found");
        return nullptr;
    }
    if (!doc.Parse(file, text, errors)) return nullptr;
    if (!doc.Root().is_object() || !doc.Root().contains("scenes") || !doc.Root()["scenes"].is_array()) {
        errors.Add(file, 1, "scenes", "expected an array of scene files");
        return nullptr;
    }
    return &doc.Root()["scenes"];
}
}  // namespace

int ContentLoader::SceneCount(ContentErrors& errors) {
    JsonDocument doc;
    const Json* scenes = ReadSceneList(doc, errors);
    // Zero stands for an empty list as well as one that could not be read; only the latter leaves
    // an error.
    return scenes ? static_cast<int>(scenes->size()) : 0;
}

// Reads and parses the list again at each call, so nothing is kept between calls. The empty string
// means failure, with an error added.
std::string ContentLoader::SceneFileOf(int buildIndex, ContentErrors& errors) {
    JsonDocument doc;
    const Json* list = ReadSceneList(doc, errors);
    if (!list) return "";
    const Json& scenes = *list;
    const std::string file = "scenes/build.json";
    // The bounds come first because they guard the indexing in the last test.
    if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes.size()) || !scenes[buildIndex].is_string()) {
        errors.Add(file, doc.LineOf("scenes"), "scenes", "no scene with build index " + std::to_string(buildIndex));
        return "";
    }
    return scenes[buildIndex].get<std::string>();
}

// ---- step-wise scene build ----------------------------------------------------------------

ContentLoader::SceneBuild::SceneBuild(std::string f) : file(std::move(f)) {}

float ContentLoader::SceneBuild::Progress() const {
    if (!parsed) return 0.0f;
    if (resolved) return 1.0f;
    // Resolving references is the last tenth.
    return totalObjects == 0 ? 0.9f : 0.9f * static_cast<float>(builtObjects) / static_cast<float>(totalObjects);
}

// Does one step and returns true when there is nothing left to do, whether the build succeeded or
// failed. The first call only reads and parses the file; later ones build up to maxObjects nodes
// each. maxObjects must be above zero, or a caller that loops until true would never get through a
// queue with objects in it.
bool ContentLoader::SceneBuild::Advance(int maxObjects) {
    if (failed || resolved) return true;
    // Made anew at each step, as it holds only references and the assets of the engine current at
    // that time. What lasts between steps is in the members.
    FileContext ctx{doc, errors, Engine::HasCurrent() ? &Engine::Current().GetAssets() : nullptr,
                    TreeResolver(tree)};
    if (!parsed) {
        // Set before the file is read, so a failed read is not tried again; `failed` then ends
        // later calls at the top.
        parsed = true;
        std::string text;
        if (!Content::Read(file, text)) {
            errors.Add(file, 0, "", "scene file not found");
            failed = true;
            return true;
        }
        if (!doc.Parse(file, text, errors)) {
            failed = true;
            return true;
        }
        const Json& root = doc.Root();
        if (!root.is_object() || !root.contains("objects") || !root["objects"].is_array()) {
            ctx.Error("", "a scene is {\"name\": \"...\", \"objects\": [...]}");
            failed = true;
            return true;
        }
        sceneName = "Scene";
        if (auto name = root.find("name"); name != root.end()) {
            if (name->is_string()) sceneName = name->get<std::string>();
            else ctx.Error("name", "expected a string");
        }
        const Json& objects = root["objects"];
        totalObjects = CountObjects(objects);
        // The queue is used as a stack, so entries go in backwards to come out in file order. For
        // A with a child B, followed by C, it holds C, A; taking A pushes B on top, and the order
        // is A, B, C.
        for (std::size_t i = objects.size(); i-- > 0;)
            queue.push_back({&objects[i], JsonDocument::Child("objects", i), nullptr});
        return false;
    }
    for (int n = 0; n < maxObjects && !queue.empty(); ++n) {
        Pending next = queue.back();
        queue.pop_back();
        ++builtObjects;
        SceneObject* object = BuildObject(ctx, *next.node, next.path, next.parent, tree, sources);
        if (!object) {
            // A node that is not an object had no children counted.
            if (next.node->is_object()) builtObjects += CountObjects(next.node->value("children", Json()));
            continue;
        }
        if (auto it = next.node->find("children"); it != next.node->end()) {
            std::string childrenPath = JsonDocument::Child(next.path, "children");
            if (!it->is_array()) {
                ctx.Error(childrenPath, "expected an array of objects");
                continue;
            }
            // Pushed on top of the stack, so the whole branch is built before the next sibling of
            // this node.
            for (std::size_t i = it->size(); i-- > 0;)
                queue.push_back({&(*it)[i], JsonDocument::Child(childrenPath, i), object});
        }
    }
    if (!queue.empty()) return false;
    // Runs in the call that empties the queue and goes through all sources at once, whatever
    // maxObjects is.
    ResolveReferences(ctx, sources);
    sources.clear();
    resolved = true;
    return true;
}

// Hands the objects over to the scene. Call it after Advance has returned true, since the
// references are set only in its last step.
void ContentLoader::SceneBuild::Finish(Scene& scene) {
    // Plain pointers, which stay valid because the objects themselves do not move when their
    // owners do.
    std::vector<SceneObject*> roots = tree.roots;
    for (auto& object : tree.objects) scene.Adopt(std::move(object));
    tree.objects.clear();
    // Done after all objects are adopted, so that the scene already owns the whole tree when
    // active states are worked out. Until here loading has set only each object's own flag.
    for (SceneObject* root : roots) root->UpdateActiveInHierarchy(true);
}

}  // namespace engine
