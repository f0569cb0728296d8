#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/Fields.h"
#include "engine/Json.h"

namespace engine {

class SceneObject;

// Everything the game reads lives under one content folder and is read through SDL's file
// streams (on Android the files are inside the package).
class Content {
public:
    static void SetRoot(std::string folder);
    static const std::string& Root();
    // A relative path that stays inside the content folder (no "..", no absolute path).
    static bool IsSafePath(std::string_view relative);
    // False when the file is missing or unreadable, or when the path leaves the folder.
    static bool Read(const std::string& relative, std::string& out);
    static bool Exists(const std::string& relative);
    static std::string FullPath(const std::string& relative);
    // Relative paths of the files directly in a content sub-folder with this extension.
    static std::vector<std::string> List(const std::string& folder, const std::string& extension);
};

// A plain authored record loaded by name from content/data/<name>.json.
class DataAsset : public Asset {
public:
    virtual void VisitFields(FieldVisitor&) {}
};

// A template: an authored object tree, copied by Instantiate. The prototype objects belong to
// the template and never run hooks.
class Template : public Asset {
public:
    Template();
    ~Template() override;
    SceneObject* Root() const { return root; }

private:
    friend class ContentLoader;
    std::vector<std::unique_ptr<SceneObject>> objects;
    SceneObject* root = nullptr;
};

// Named assets of every kind, loaded once and shared. Templates and data assets are built in;
// sprites, clips and fonts register their loaders when their systems start.
class Assets {
public:
    using Loader = std::function<std::shared_ptr<Asset>(const std::string& name, ContentErrors& errors)>;

    Assets();
    void RegisterKind(std::type_index kind, std::string kindName, Loader loader);
    bool HasKind(std::type_index kind) const;
    std::string KindName(std::type_index kind) const;

    // The asset, or null with the errors reported. Failed names are remembered and not retried.
    std::shared_ptr<Asset> Find(std::type_index kind, const std::string& name, ContentErrors& errors);
    template <class T>
    AssetRef<T> Load(const std::string& name) {
        ContentErrors errors;
        AssetRef<T> ref;
        ref.Set(name, std::dynamic_pointer_cast<T>(Find(typeid(T), name, errors)));
        return ref;
    }
    // Drops the cached assets (not the loaders).
    void Clear();

private:
    struct Kind {
        std::string name;
        Loader loader;
    };
    std::unordered_map<std::type_index, Kind> kinds;
    std::unordered_map<std::type_index, std::unordered_map<std::string, std::shared_ptr<Asset>>> cache;
};

}  // namespace engine
