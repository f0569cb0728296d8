/*
 * Loads the content that Assets and the build list name and turns what gets logged into one list
 * of distinct problems. CheckContent first loads while a LogCapture holds the log, then writes the
 * captured lines again and matches error lines by text to their structured ContentError. Extra
 * checks wait in a shared list, which the macro fills during static initialisation.
 */
#include "engine/content/ContentCheck.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/content/Assets.h"
#include "engine/content/ContentLoader.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

// A local static is built on first use, so static initialisers in other sources can register in
// any order.
std::vector<std::pair<std::string, ContentCheck>>& Checks() {
    static std::vector<std::pair<std::string, ContentCheck>> checks;
    return checks;
}

}  // namespace

bool RegisterContentCheck(std::string name, ContentCheck check) {
    Checks().emplace_back(std::move(name), std::move(check));
    return true;
}

ContentCheckResult CheckContent(bool registeredChecks) {
    ContentCheckResult result;
    std::vector<ContentError> reported;
    std::vector<LogLine> lines;
    {
        // Loaders report through the log as well as through their errors, and several may come
        // upon one fault; the log is the whole record, printed again below with each line once.
        LogCapture capture;
        ContentErrors errors;
        Assets& assets = Engine::Current().GetAssets();
        for (const auto& [kind, name] : assets.Kinds()) {
            for (const std::string& assetName : assets.ListNames(kind)) {
                ++result.assetsChecked;
                std::shared_ptr<Asset> asset = assets.Find(kind, assetName, errors);
                if (asset) {
                    if (const Assets::Verifier& verify = assets.VerifierOf(kind))
                        verify(*asset, errors);
                }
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
            // Copied, because the build and its errors end with this iteration; Finish is never
            // called.
            for (const auto& e : build.Errors().List()) reported.push_back(e);
        }
        if (registeredChecks) {
            for (const auto& [name, check] : Checks()) {
                ++result.assetsChecked;
                check(errors);
            }
        }
        for (const auto& e : errors.List()) reported.push_back(e);
        lines = capture.Lines();
    }
    // The pointers lead into `reported`, which must not grow from here on.
    std::unordered_map<std::string, const ContentError*> byText;
    for (const ContentError& e : reported) byText.emplace(e.Format(), &e);
    std::unordered_set<std::string> seen;
    for (const LogLine& line : lines) {
        // The level is part of the key, so a text logged at two levels is kept twice.
        if (!seen.insert(std::to_string(static_cast<int>(line.level)) + line.text).second) continue;
        Log::Write(line.level, line.text);
        if (line.level != LogLevel::Error) continue;
        auto it = byText.find(line.text);
        // An error line without a matching ContentError is still returned, with its text alone.
        result.errors.push_back(it != byText.end() ? *it->second : ContentError{"", 0, "", line.text});
    }
    return result;
}

}  // namespace engine
