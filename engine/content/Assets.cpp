/*
 * Reads files below the content root and turns names into shared assets. Read and Exists check a
 * relative path before they touch the disk. Static initialisers in other sources add default kinds
 * to one list, which each Assets copies after its two built-in kinds when it is constructed. Find
 * then looks in the cache, picks the loader by type and stores the result, null included, until
 * Clear.
 */
#include "engine/content/Assets.h"

#include <filesystem>
#include <unordered_set>
#include <utility>

#include "engine/content/ContentLoader.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Platform.h"

namespace engine {

namespace {
std::string& RootStorage() {
    static std::string root = "content";
    return root;
}
}  // namespace

void Content::SetRoot(std::string folder) { RootStorage() = std::move(folder); }
const std::string& Content::Root() { return RootStorage(); }

bool Content::IsSafePath(std::string_view relative) {
    if (relative.empty() || relative.front() == '/' || relative.front() == '\\') return false;
    // Backslashes and colons are refused on every platform, since Windows reads them as separators
    // and drive letters.
    if (relative.find('\\') != std::string_view::npos || relative.find(':') != std::string_view::npos) return false;
    // File functions that take C strings would stop at a NUL and open a shorter path than the one
    // checked here.
    if (relative.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    // The loop runs once more when a slash ends the path, so "sounds/" is refused for its empty
    // last part, just as "a//b" is for its middle one.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view part = relative.substr(start, end - start);
        if (part == ".." || part == "." || part.empty()) return false;
        start = end + 1;
    }
    return true;
}

std::string Content::FullPath(const std::string& relative) { return Root() + "/" + relative; }

bool Content::Read(const std::string& relative, std::string& out) {
    if (!IsSafePath(relative)) {
        Log::Error("content: refused path outside the content folder: '" + Log::Printable(relative) + "'");
        return false;
    }
    return platform::ReadFile(FullPath(relative), out);
}

bool Content::Exists(const std::string& relative) {
    return IsSafePath(relative) && platform::FileExists(FullPath(relative));
}

std::vector<std::string> Content::List(const std::string& folder, const std::string& extension) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(FullPath(folder), ec)) {
        if (entry.is_regular_file() && entry.path().extension() == extension)
            out.push_back(folder + "/" + entry.path().filename().string());
    }
    // Directory order is unspecified; sorting makes the list the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

Template::Template() = default;
Template::~Template() = default;

namespace {
struct DefaultKind {
    std::type_index type;
    std::string name;
    Assets::Loader loader;
    Assets::Lister lister;
    Assets::Verifier verifier;
};
// A local static is built on first use, so registrations work in whatever order the sources'
// globals are initialised.
std::vector<DefaultKind>& DefaultKinds() {
    static std::vector<DefaultKind> kinds;
    return kinds;
}
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& file : Content::List(folder, ".json")) {
        // For the folder "data", "data/x.json" becomes "x.json" here, and dropping the 5
        // characters of the extension leaves "x".
        std::string name = file.substr(folder.size() + 1);
        names.push_back(name.substr(0, name.size() - 5));
    }
    return names;
}
}  // namespace

bool Assets::RegisterDefaultKind(std::type_index kind, std::string kindName, Loader loader, Lister lister,
                                 Verifier verifier) {
    DefaultKinds().push_back({kind, std::move(kindName), std::move(loader), std::move(lister), std::move(verifier)});
    // The result exists so that a static variable's initialiser can make the call.
    return true;
}

Assets& Engine::GetAssets() {
    if (!assets)
        assets = std::make_shared<Assets>();
    return *assets;
}

// Returns the former assets, null if none were made yet. After null is swapped in, GetAssets
// builds a fresh set on its next call.
std::shared_ptr<Assets> Engine::SwapAssets(std::shared_ptr<Assets> next) {
    std::swap(assets, next);
    return next;
}

Assets::Assets() {
    RegisterKind(
        typeid(Template), "template",
        [](const std::string& name, ContentErrors& errors) -> std::shared_ptr<Asset> {
            return ContentLoader::LoadTemplate(name, errors);
        },
        [] { return NamesIn("templates"); });
    RegisterKind(
        typeid(DataAsset), "data asset",
        [](const std::string& name, ContentErrors& errors) -> std::shared_ptr<Asset> {
            return ContentLoader::LoadDataAsset(name, typeid(DataAsset), errors);
        },
        [] { return NamesIn("data"); });
    // Copies what is registered by now; a default kind added later reaches only an Assets built
    // after it.
    for (const auto& k : DefaultKinds()) RegisterKind(k.type, k.name, k.loader, k.lister, k.verifier);
}

void Assets::RegisterKind(std::type_index kind, std::string kindName, Loader loader, Lister lister,
                          Verifier verifier) {
    // Registering a kind again replaces its loader, lister and verifier but keeps its place in the
    // order.
    if (!kinds.count(kind)) kindOrder.push_back(kind);
    kinds[kind] = {std::move(kindName), std::move(loader), std::move(lister), std::move(verifier)};
}

std::vector<std::pair<std::type_index, std::string>> Assets::Kinds() const {
    std::vector<std::pair<std::type_index, std::string>> out;
    for (auto k : kindOrder) out.emplace_back(k, kinds.at(k).name);
    return out;
}

std::vector<std::string> Assets::ListNames(std::type_index kind) const {
    auto it = kinds.find(kind);
    if (it == kinds.end() || !it->second.lister) return {};
    return it->second.lister();
}

const Assets::Verifier& Assets::VerifierOf(std::type_index kind) const {
    // Static, so the reference returned for an unknown kind stays valid after the call.
    static const Verifier none;
    auto it = kinds.find(kind);
    return it == kinds.end() ? none : it->second.verifier;
}

// Data asset types need no entry in kinds, because Find sends them straight to ContentLoader.
bool Assets::HasKind(std::type_index kind) const {
    return kinds.count(kind) > 0 || TypeRegistry::IsDataAssetType(kind);
}

std::string Assets::KindName(std::type_index kind) const {
    auto it = kinds.find(kind);
    if (it != kinds.end()) return it->second.name;
    if (const std::string* name = TypeRegistry::DataAssetName(kind)) return *name;
    return "asset";
}

std::shared_ptr<Asset> Assets::Find(std::type_index kind, const std::string& name, ContentErrors& errors) {
    auto& byName = cache[kind];
    // A cached failure comes back as null with nothing added to errors.
    if (auto it = byName.find(name); it != byName.end()) return it->second;
    // A data file is read once, whichever asks first: the checker lists the files as plain data
    // assets, the game's fields ask for their own types, and a second read would report every
    // problem of the file twice.
    if (kind != std::type_index(typeid(DataAsset)) && TypeRegistry::IsDataAssetType(kind)) {
        std::shared_ptr<Asset> plain = Find(typeid(DataAsset), name, errors);
        const Asset* read = plain.get();
        // Only an exact type match is shared. A null is stored for this kind too, so the file is
        // not read again just to fail.
        if (!read || std::type_index(typeid(*read)) == kind) {
            cache[kind][name] = plain;
            return plain;
        }
        // Another type: reading it as this one reports the mismatch.
    }
    // A name that refers back to itself while loading would never end.
    static thread_local std::unordered_set<std::string> loading;
    // The kind is part of the key, so a template that loads a sound of the same name does not
    // count as a cycle.
    std::string key = KindName(kind) + ":" + name;
    // The inner call returns null without caching it; the outer load goes on and stores its own
    // result.
    if (!loading.insert(key).second) {
        Log::Error("content: " + KindName(kind) + " '" + Log::Printable(name) + "' refers to itself");
        return nullptr;
    }
    std::shared_ptr<Asset> asset;
    if (!Content::IsSafePath(name)) {
        Log::Error("content: bad " + KindName(kind) + " name '" + Log::Printable(name) + "'");
    } else if (TypeRegistry::IsDataAssetType(kind)) {
        asset = ContentLoader::LoadDataAsset(name, kind, errors);
    } else if (auto it = kinds.find(kind); it != kinds.end()) {
        asset = it->second.loader(name, errors);
    } else {
        Log::Error("content: no loader for assets of kind " + KindName(kind));
    }
    loading.erase(key);
    if (asset) asset->SetAssetName(name);
    // Failures are cached too, so a missing asset is reported once.
    cache[kind][name] = asset;

    return asset;
}

// Forgets failures as well, so those names are tried again. Assets still held elsewhere live on
// through their shared pointers.
void Assets::Clear() { cache.clear(); }

void Assets::ReportMissing(std::type_index kind, const std::string& name) const {
    Log::Error("content: missing " + KindName(kind) + " '" + Log::Printable(name) + "'");
}

}  // namespace engine
