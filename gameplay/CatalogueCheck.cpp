// The content checker's rules for the three catalogues, which no loader sees on its own: what a
// stage needs to start (lists that are not empty; a boss level needs a boss and a layout at the
// same index, in another file), and what the collection and the stored unlocks rely on (knife 1
// exists and is free, knife ids are unique).
#include <map>
#include <string>

#include "engine/content/Assets.h"
#include "engine/content/ContentCheck.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelRecords.h"

namespace Corvane {

namespace {

// Reports against a catalogue's file, at the line of the path when the file says where.
class CatalogueFile {
public:
    CatalogueFile(const std::string& name, engine::ContentErrors& errors)
        : file("data/" + name + ".json"), errors(errors) {
        std::string text;
        engine::ContentErrors ignored;  // the loader has reported what is wrong with the file
        if (engine::Content::Read(file, text)) {
            engine::LogCapture quiet;
            parsed = doc.Parse(file, text, ignored);
        }
    }
    void Error(const std::string& path, const std::string& message) {
        errors.Add(file, parsed ? doc.LineOf(path) : 0, path, message);
    }
    // The authored value at a path, or null.
    const engine::Json* At(const char* list, std::size_t index, const char* key) const {
        if (!parsed) return nullptr;
        const engine::Json& root = doc.Root();
        auto fields = root.find("fields");
        if (fields == root.end() || !fields->is_object()) return nullptr;
        auto items = fields->find(list);
        if (items == fields->end() || !items->is_array() || index >= items->size()) return nullptr;
        const engine::Json& item = (*items)[index];
        auto value = item.is_object() ? item.find(key) : item.end();
        return value == item.end() ? nullptr : &*value;
    }

private:
    std::string file;
    engine::ContentErrors& errors;
    engine::JsonDocument doc;
    bool parsed = false;
};

std::string Item(const char* list, std::size_t index) {
    return engine::JsonDocument::Child(engine::JsonDocument::Child("fields", list), index);
}

void NotEmpty(CatalogueFile& f, const char* list, std::size_t size, const char* why) {
    if (size == 0) f.Error(engine::JsonDocument::Child("fields", list), std::string("the list is empty: ") + why);
}

void CheckKnives(const KnifeData& data, CatalogueFile& f) {
    const auto& knives = data.Knives();
    NotEmpty(f, "_knives", knives.size(), "the game needs knife 1, which every player starts with");
    std::map<int, std::size_t> firstOf;
    for (std::size_t i = 0; i < knives.size(); ++i) {
        auto [at, fresh] = firstOf.emplace(knives[i].Id(), i);
        if (!fresh)
            f.Error(engine::JsonDocument::Child(Item("_knives", i), "_id"),
                    "knife id " + std::to_string(knives[i].Id()) + " is already used by _knives[" +
                        std::to_string(at->second) + "]; ids key the stored unlocks");
    }
    auto one = firstOf.find(1);
    if (!knives.empty() && one == firstOf.end())
        f.Error("fields._knives", "no knife with _id 1: every player starts with knife 1, unlocked and in use");
    else if (one != firstOf.end() && knives[one->second].CoinPrice() != 0)
        f.Error(engine::JsonDocument::Child(Item("_knives", one->second), "_coinPrice"),
                "knife 1 is every player's first knife and must be free; found a price of " +
                    std::to_string(knives[one->second].CoinPrice()));
}

// Levels have no id: their authored _name is what authors and these messages call them by
// (the game never reads it, so it is taken from the file).
void UniqueNames(std::size_t count, const char* list, CatalogueFile& f) {
    std::map<std::string, std::size_t> firstOf;
    for (std::size_t i = 0; i < count; ++i) {
        const engine::Json* name = f.At(list, i, "_name");
        if (!name || !name->is_string() || name->get<std::string>().empty()) continue;
        auto [at, fresh] = firstOf.emplace(name->get<std::string>(), i);
        if (!fresh)
            f.Error(engine::JsonDocument::Child(Item(list, i), "_name"),
                    "level name \"" + engine::Log::Printable(at->first) + "\" is already used by " + list + "[" +
                        std::to_string(at->second) + "]");
    }
}

void CheckLevels(const LevelData& data, CatalogueFile& f) {
    NotEmpty(f, "_levels", data.Levels().size(), "ordinary stages could not start");
    NotEmpty(f, "_bossLevels", data.BossLevels().size(), "boss stages (every fifth) could not start");
    UniqueNames(data.Levels().size(), "_levels", f);
    UniqueNames(data.BossLevels().size(), "_bossLevels", f);
}

void CheckTargets(const TargetData& data, CatalogueFile& f) {
    NotEmpty(f, "_trunks", data.Trunks().size(), "ordinary stages could not start");
    NotEmpty(f, "_obstacles", data.Obstacles().size(), "ordinary stages could not start");
    NotEmpty(f, "_bosses", data.Bosses().size(), "boss stages (every fifth) could not start");
    NotEmpty(f, "_bossObstacles", data.BossObstacles().size(), "boss stages (every fifth) could not start");
}

// Boss i shows Bosses[i] with BossObstacles[i] and plays BossLevels[i].
void CheckBossesFit(const TargetData& targets, const std::string& targetsName, const LevelData& levels,
                    const std::string& levelsName, engine::ContentErrors& errors) {
    const std::size_t bossLevels = levels.BossLevels().size();
    CatalogueFile f(targetsName, errors);
    const auto fits = [&](const char* list, std::size_t size, const char* what) {
        if (size != 0 && size < bossLevels)
            f.Error(engine::JsonDocument::Child("fields", list),
                    std::to_string(size) + " " + what + " for the " + std::to_string(bossLevels) +
                        " boss levels of data/" + levelsName + ".json; boss level i needs entry i");
    };
    fits("_bosses", targets.Bosses().size(), "bosses");
    fits("_bossObstacles", targets.BossObstacles().size(), "boss obstacle layouts");
}

void CheckCatalogues(engine::ContentErrors& errors) {
    engine::Assets& assets = engine::Engine::Current().GetAssets();
    engine::ContentErrors reported;  // what the loaders say is already in the log
    for (const std::string& name : assets.ListNames(typeid(engine::DataAsset))) {
        std::shared_ptr<engine::Asset> asset = assets.Find(typeid(engine::DataAsset), name, reported);
        CatalogueFile f(name, errors);
        if (const auto* knives = dynamic_cast<const KnifeData*>(asset.get()))
            CheckKnives(*knives, f);
        else if (const auto* levels = dynamic_cast<const LevelData*>(asset.get()))
            CheckLevels(*levels, f);
        else if (const auto* targets = dynamic_cast<const TargetData*>(asset.get()))
            CheckTargets(*targets, f);
    }
    // The rule between two files holds for the pair a game manager plays with.
    for (const std::string& name : assets.ListNames(typeid(engine::Template))) {
        auto prototype = std::dynamic_pointer_cast<engine::Template>(assets.Find(typeid(engine::Template), name, reported));
        if (!prototype || !prototype->Root()) continue;
        for (const GameManager* manager : prototype->Root()->GetComponentsInChildren<GameManager>(true)) {
            if (manager->targetData && manager->levelData)
                CheckBossesFit(*manager->targetData, manager->targetData.Name(), *manager->levelData,
                               manager->levelData.Name(), errors);
        }
    }
}

}  // namespace

ENGINE_REGISTER_CONTENT_CHECK("catalogues", CheckCatalogues);

}  // namespace Corvane
