#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/content/Json.h"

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
    // Every name of the kind present in the content (for the content checker).
    using Lister = std::function<std::vector<std::string>()>;
    // What the content checker does beyond loading a listed asset: drawing a picture, decoding a
    // sound as play would. Reports each problem it finds.
    using Verifier = std::function<void(Asset& asset, ContentErrors& errors)>;

    Assets();
    void RegisterKind(std::type_index kind, std::string kindName, Loader loader, Lister lister = nullptr,
                      Verifier verifier = nullptr);
    // Kinds every new Assets starts with; sprite, sound and font register here from their
    // sources (ENGINE_REGISTER_ASSET_KIND), so tools and tests get them without a window.
    static bool RegisterDefaultKind(std::type_index kind, std::string kindName, Loader loader, Lister lister = nullptr,
                                    Verifier verifier = nullptr);
    // Kind names with their listers, in registration order of this Assets.
    std::vector<std::pair<std::type_index, std::string>> Kinds() const;
    std::vector<std::string> ListNames(std::type_index kind) const;
    // The kind's deeper check, or null.
    const Verifier& VerifierOf(std::type_index kind) const;
    bool HasKind(std::type_index kind) const;
    std::string KindName(std::type_index kind) const;

    // The asset, or null with the errors reported. Failed names are remembered and not retried.
    std::shared_ptr<Asset> Find(std::type_index kind, const std::string& name, ContentErrors& errors);
    template <class T>
    AssetRef<T> Load(const std::string& name) {
        ContentErrors errors;
        AssetRef<T> ref;
        ref.Set(name, std::dynamic_pointer_cast<T>(Find(typeid(T), name, errors)));
        if (!ref && errors.Empty()) ReportMissing(typeid(T), name);
        return ref;
    }
    void ReportMissing(std::type_index kind, const std::string& name) const;

    // Drops the cached assets (not the loaders).
    void Clear();

private:
    struct Kind {
        std::string name;
        Loader loader;
        Lister lister;
        Verifier verifier;
    };
    std::shared_ptr<Asset> FindDataAsset(std::type_index kind, const std::string& name, ContentErrors& errors);
    std::vector<std::type_index> kindOrder;
    std::unordered_map<std::type_index, Kind> kinds;
    std::unordered_map<std::type_index, std::unordered_map<std::string, std::shared_ptr<Asset>>> cache;
};

// Optional last argument: the kind's Verifier.
#define ENGINE_REGISTER_ASSET_KIND(Type, kindName, loader, ...) \
    [[maybe_unused]] static const bool ENGINE_ASSET_KIND_CONCAT(registeredKind_, __LINE__) = \
        ::engine::Assets::RegisterDefaultKind(typeid(Type), kindName, loader, __VA_ARGS__)
#define ENGINE_ASSET_KIND_CONCAT_INNER(a, b) a##b
#define ENGINE_ASSET_KIND_CONCAT(a, b) ENGINE_ASSET_KIND_CONCAT_INNER(a, b)

}  // namespace engine
