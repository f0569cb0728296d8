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

    ContentWatch(engine::Engine& engine, std::string contentRoot);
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
    std::map<std::string, Stamp> Scan() const;
    Result Reload(const std::vector<std::string>& changed);

    engine::Engine& engine;
    std::string root;
    std::map<std::string, Stamp> known;
    std::chrono::steady_clock::time_point lastLook;
};

}  // namespace Corvane
