#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace Corvane {

// `--watch`: a designer edits content while the windowed game runs. Between frames it looks
// for files under the content folder that changed (scenes, templates, data, sprites, sounds);
// when one did, the whole content is loaded afresh into a new set of assets and checked as the
// content checker does (each problem logged as FILE:LINE: JSON-PATH: message). Content with
// problems is dropped and the last good content keeps running; good content takes its place,
// the running scene is built again from it, and a stage in play starts again.
class ContentWatch {
public:
    enum class Result { Unchanged, Reloaded, Refused };

    // `sourceRoot`, when given, is the authored content a build copies into `contentRoot`:
    // its scenes, templates, data and pictures that change are copied in first, so a designer
    // edits the files they own while the game runs from the build.
    ContentWatch(engine::Engine& engine, std::string contentRoot, std::string sourceRoot = {});
    // Looks at the files at most every `interval` of real time unless `now`; call it between
    // frames.
    Result Poll(bool now = false);

    std::chrono::milliseconds interval{500};

private:
    struct Stamp {
        std::filesystem::file_time_type written;
        std::uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    static std::map<std::string, Stamp> Scan(const std::string& folder, bool authoredOnly);
    void CopyChangedSources();
    Result Reload(const std::vector<std::string>& changed);

    engine::Engine& engine;
    std::string root;
    std::string source;
    std::map<std::string, Stamp> known;
    std::map<std::string, Stamp> knownSources;
    std::chrono::steady_clock::time_point lastLook;
};

}  // namespace Corvane
