#include "engine/content/ContentCheck.h"

#include "engine/content/Assets.h"
#include "engine/content/ContentLoader.h"
#include "engine/core/Engine.h"

namespace engine {

ContentCheckResult CheckContent() {
    ContentCheckResult result;
    ContentErrors errors;
    Assets& assets = Engine::Current().GetAssets();
    for (const auto& [kind, name] : assets.Kinds()) {
        for (const std::string& assetName : assets.ListNames(kind)) {
            ++result.assetsChecked;
            if (!assets.Find(kind, assetName, errors) && errors.Empty())
                errors.Add(name, 0, "", "could not load " + name + " '" + assetName + "'");
        }
    }
    int scenes = ContentLoader::SceneCount(errors);
    for (int buildIndex = 0; buildIndex < scenes; ++buildIndex) {
        std::string file = ContentLoader::SceneFileOf(buildIndex, errors);
        if (file.empty()) continue;
        ++result.assetsChecked;
        ContentLoader::SceneBuild build(file);
        while (!build.Advance(1 << 20)) {
        }
        for (const auto& e : build.Errors().List()) result.errors.push_back(e);
    }
    for (const auto& e : errors.List()) result.errors.push_back(e);
    return result;
}

}  // namespace engine
