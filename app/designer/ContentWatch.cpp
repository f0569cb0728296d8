/*
 * Finds changed files by comparing directory scans by write time and size, then swaps in a new set
 * of assets. Poll copies edited sources first and scans the content folder second, so a source
 * edit is noticed in the same look that copied it. Reload checks the new set while the old one is
 * held aside, and either puts the old one back or points the long-lived objects at the new one
 * before the running scene is rebuilt.
 */
#include "app/designer/ContentWatch.h"

#include <memory>

#include "app/designer/StageStart.h"
#include "engine/audio/Audio.h"
#include "engine/content/Assets.h"
#include "engine/content/ContentCheck.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "gameplay/GameManager.h"

namespace Corvane {

namespace {

// Points every asset field it visits at the asset of that name in the current set: objects kept
// across scene loads (the long-lived managers) hold the catalogues they were built with.
class Rebind : public engine::FieldVisitor {
public:
    explicit Rebind(engine::Assets& assets) : assets(assets) {}
    // Plain values, enums and object references are left as they are, so the kept objects keep
    // their state.
    void Visit(const char*, bool&) override {}
    void Visit(const char*, int&, engine::FieldRange) override {}
    void Visit(const char*, std::int64_t&, engine::FieldRange) override {}
    void Visit(const char*, float&, engine::FieldRange) override {}
    void Visit(const char*, std::string&) override {}
    void Visit(const char*, engine::Vec2&) override {}
    void Visit(const char*, engine::Vec3&) override {}
    void Visit(const char*, engine::Color&) override {}
    void Visit(const char*, engine::AnimationCurve&) override {}
    void VisitEnum(const char*, engine::EnumField&) override {}
    void VisitRef(const char*, engine::RefField&) override {}
    void VisitAsset(const char*, engine::AssetField& field) override {
        if (field.Name().empty())
            return;
        // Collected but not read here: when the lookup finds nothing, the field keeps the asset it
        // had.
        engine::ContentErrors errors;
        if (auto asset = assets.Find(field.Kind(), field.Name(), errors))
            field.Set(field.Name(), std::move(asset));
    }
    // Records and lists are walked with this same visitor, which is how asset fields nested inside
    // them are reached.
    void VisitRecord(const char*, engine::RecordField& field) override { field.Visit(*this); }
    void VisitList(const char*, engine::ListField& field) override {
        for (std::size_t i = 0; i < field.Size(); ++i)
            field.VisitElement(*this, i);
    }

private:
    engine::Assets& assets;
};

}  // namespace

// The scans made here are the baseline: files already present, in either folder, do not count as
// changes. `known` is filled from `root`, so `root` must stay declared before it.
ContentWatch::ContentWatch(engine::Engine& e, std::string contentRoot, std::string sourceRoot)
    : engine(e),
      root(std::move(contentRoot)),
      source(std::move(sourceRoot)),
      known(Scan(root, false)),
      lastLook(std::chrono::steady_clock::now()) {
    engine::Log::Info("watch: " + std::to_string(known.size()) + " content files under " + root);
    if (!source.empty()) {
        knownSources = Scan(source, true);
        engine::Log::Info("watch: edits under " + source + " are copied into " + root + " first");
    }
}

// Keys are paths relative to `folder` with forward slashes, so a name from the source folder can
// be joined to the content root. A missing folder gives an empty map, and an error while walking
// ends the walk with what was found so far.
std::map<std::string, ContentWatch::Stamp> ContentWatch::Scan(const std::string& folder, bool authoredOnly) {
    namespace fs = std::filesystem;
    std::map<std::string, Stamp> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError))
            continue;
        // What the build copies as it is; sounds are made from recipes by a build.
        const std::string ext = it->path().extension().string();
        if (authoredOnly && ext != ".json" && ext != ".svg" && ext != ".png")
            continue;
        Stamp stamp{it->last_write_time(fileError), it->file_size(fileError)};
        if (!fileError)
            files[fs::relative(it->path(), folder, fileError).generic_string()] = stamp;
    }
    return files;
}

// Copies what is new or has another stamp; a file deleted from the source stays in the content
// folder.
void ContentWatch::CopyChangedSources() {
    namespace fs = std::filesystem;
    std::map<std::string, Stamp> files = Scan(source, true);
    for (const auto& [name, stamp] : files) {
        if (auto it = knownSources.find(name); it != knownSources.end() && it->second == stamp)
            continue;
        const fs::path to = fs::path(root) / name;
        // copy_file sets this anew, so a folder that could not be made shows up as a failed copy.
        std::error_code ec;
        fs::create_directories(to.parent_path(), ec);
        fs::copy_file(fs::path(source) / name, to, fs::copy_options::overwrite_existing, ec);
        if (ec)
            engine::Log::Error("watch: could not copy " + engine::Log::Printable(name) + " into " + root + ": " +
                               ec.message());
    }
    // Replaced even after a failed copy, so that file is tried again only when its stamp changes.
    knownSources = std::move(files);
}

ContentWatch::Result ContentWatch::Poll(bool now) {
    const auto clock = std::chrono::steady_clock::now();
    if (!now && clock - lastLook < interval)
        return Result::Unchanged;
    lastLook = clock;
    if (!source.empty())
        CopyChangedSources();
    std::map<std::string, Stamp> files = Scan(root, false);
    std::vector<std::string> changed;
    for (const auto& [name, stamp] : files)
        if (auto it = known.find(name); it == known.end() || !(it->second == stamp))
            changed.push_back(name);
    // A name gone from the new scan is a deletion, which leads to a reload just as an edit does.
    for (const auto& [name, stamp] : known)
        if (!files.contains(name))
            changed.push_back(name);
    if (changed.empty())
        return Result::Unchanged;
    // Looked at once per change: a bad edit is not reported again until the file changes.
    known = std::move(files);
    return Reload(changed);
}

ContentWatch::Result ContentWatch::Reload(const std::vector<std::string>& changed) {
    std::string names;
    for (const std::string& name : changed)
        names += (names.empty() ? "" : ", ") + engine::Log::Printable(name);

    // An empty set goes in first, so the check loads from the files and not from what was already
    // loaded. `lastGood` keeps the old assets alive for the way back.
    std::shared_ptr<engine::Assets> lastGood = engine.SwapAssets(std::make_shared<engine::Assets>());
    engine::ContentCheckResult check = engine::CheckContent();
    // Without a sound device nothing can decode the sounds; that is the machine's, not the
    // content's, and must not hold every edit back.
    if (!engine::AudioSystem::MixerOpen())
        std::erase_if(check.errors, [](const engine::ContentError& e) { return e.file == "sounds" && e.line == 0; });
    if (!check.errors.empty()) {
        engine.SwapAssets(std::move(lastGood));
        engine::Log::Error("watch: " + std::to_string(check.errors.size()) + " problem" +
                           (check.errors.size() == 1 ? "" : "s") + " after the change of " + names +
                           "; the last good content keeps running");
        return Result::Refused;
    }

    // Loading a scene does not rebuild the persistent objects, so their fields would go on holding
    // the old assets. This comes before the load so that the new scene meets managers with the new
    // catalogues.
    Rebind rebind(engine.GetAssets());
    for (const auto& object : engine.PersistentScene().Objects())
        for (const auto& component : object->Components())
            component->VisitFields(rebind);

    // The running scene is built again from the new content; a stage in play starts again.
    const GameManager* manager = GameManager::Exists() ? GameManager::Instance() : nullptr;
    // Read before the scene is rebuilt, while the manager still has the state of the interrupted
    // play.
    const bool playing = manager && manager->GameState() != ::GameState::IDLE;
    const engine::Scene* active = engine.ActiveScene();
    // -1 without an active scene, which skips the load below just as index 0 does.
    const int buildIndex = active ? active->BuildIndex() : -1;
    // The launch scene goes on to the main scene by itself, which will read the new content.
    if (buildIndex > 0) {
        if (!engine.LoadScene(buildIndex)) {
            engine::Log::Error("watch: scene " + std::to_string(buildIndex) + " could not be built again");
            return Result::Refused;
        }
        if (playing)
            StartPlayOnceReady();
    }
    engine::Log::Info("watch: reloaded after the change of " + names + (playing ? "; the stage starts again" : ""));
    return Result::Reloaded;
}

}  // namespace Corvane
