// Includes run one way: each engine subsystem uses only the ones below it, each layer of the game
// only the layers below it, and only engine/platform reaches the operating system's own headers.
// A wrong-way include fails here with the file and the include named.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Allowed = std::map<std::string, std::set<std::string>>;

// engine/<subsystem> → the subsystems it may include (itself always).
const Allowed kEngine = {
    {"core", {}},
    {"platform", {"core"}},
    {"content", {"core", "platform"}},
    {"store", {"core", "platform"}},
    {"render", {"core", "content", "platform"}},
    {"physics", {"core", "content"}},
    {"audio", {"core", "content", "platform"}},
    {"input", {"core", "platform"}},
    {"tween", {"core", "content"}},
    {"ui", {"core", "content", "platform", "render", "input", "tween"}},
};

// <layer> → the layers it may include (itself always). Everything may use services.
const Allowed kLayers = {
    {"engine", {}},
    {"services", {"engine"}},
    {"framework", {"engine", "services"}},
    {"gameplay", {"engine", "services", "framework"}},
    {"economy", {"engine", "services", "framework", "gameplay"}},
    {"screens", {"engine", "services", "framework", "gameplay", "economy"}},
    {"app", {"engine", "services", "framework", "gameplay", "economy", "screens"}},
};

// Headers of an operating system or a browser; SDL's portable headers and the C++ library are
// fine anywhere.
const std::regex kPlatformHeader(
    R"(^(unistd\.h|fcntl\.h|dlfcn\.h|pthread\.h|windows\.h|jni\.h|sys/.*|android/.*|emscripten.*)$)");

// Programs beside the game that build wherever it builds: no platform headers either. (The
// tests kill, fork and starve the game's process, and use the system for it.)
const std::set<std::string> kBeside = {"tools", "bench", "fuzz"};

// Returns one message per wrong include, so an empty list means the rules hold. It goes over the
// folders beside the game first, then the layers. Files are read as plain text without
// preprocessing, so an include inside an inactive #if branch counts too.
std::vector<std::string> Problems(const fs::path& root) {
    static const std::regex quoted(R"(^\s*#\s*include\s*"([^"]+)\")");
    static const std::regex angled(R"(^\s*#\s*include\s*<([^>]+)>)");
    std::vector<std::string> problems;
    for (const std::string& folder : kBeside) {
        // A folder missing from kBeside's list is skipped, which lets the small tree of the second
        // test leave these out. The layer folders below get no such check.
        if (!fs::is_directory(root / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                // The whole name must match, so sys/stat.h is caught by its folder, while a name
                // that merely contains unistd.h is not. The match points into line, so its text
                // has to be copied out before the next getline.
                if (std::regex_search(line, m, angled) && std::regex_match(m[1].str(), kPlatformHeader))
                    problems.push_back(fs::relative(entry.path(), root).generic_string() + ":" +
                                       std::to_string(number) + ": includes the platform header <" + m[1].str() +
                                       ">; only engine/platform may");
            }
        }
    }
    for (const auto& [layer, mayUse] : kLayers) {
        // The iterator throws when the folder is missing, so every layer in kLayers has to exist
        // under root.
        for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            // The generic form uses forward slashes on every system. The searches for '/' below
            // and the expected messages in the second test depend on that.
            const std::string file = fs::relative(entry.path(), root).generic_string();
            // engine/<subsystem>/...: the subsystem, or empty for a file at engine/'s top.
            std::string subsystem;
            if (layer == "engine") {
                // 7 is the length of "engine/". For engine/core/Engine.cpp the rest is
                // core/Engine.cpp and the subsystem core; for engine/Loose.h no slash is left, so
                // the subsystem is empty and is reported as unknown.
                auto rest = file.substr(7);
                subsystem = rest.find('/') == std::string::npos ? "" : rest.substr(0, rest.find('/'));
                if (!kEngine.count(subsystem)) {
                    problems.push_back(file + ": not in a known engine subsystem folder");
                    // Leaving here also guarantees that the subsystem is a key of kEngine, which
                    // the at() further down needs: it throws on an unknown key.
                    continue;
                }
            }
            std::ifstream in(entry.path());
            std::string line;
            int number = 0;
            while (std::getline(in, line)) {
                ++number;
                std::smatch m;
                const std::string where = file + ":" + std::to_string(number) + ": ";
                if (std::regex_search(line, m, angled)) {
                    // Outside engine the subsystem stays empty, so it never equals platform and
                    // these headers are reported in every other layer.
                    if (subsystem != "platform" && std::regex_match(m[1].str(), kPlatformHeader))
                        problems.push_back(where + "includes the platform header <" + m[1].str() +
                                           ">; only engine/platform may");
                    continue;
                }
                if (!std::regex_search(line, m, quoted))
                    continue;
                const std::string target = m[1].str();
                const auto slash = target.find('/');
                // A name without a folder, such as a neighbour in the same directory, says nothing
                // about a layer.
                if (slash == std::string::npos)
                    continue;
                const std::string targetLayer = target.substr(0, slash);
                // Two kinds of include end in this branch: those whose first folder is no layer,
                // and those within the file's own layer. Only engine has finer rules inside
                // itself, so the rest pass.
                if (!kLayers.count(targetLayer) || targetLayer == layer) {
                    if (targetLayer == "engine" && layer == "engine") {
                        const auto rest = target.substr(7);
                        // From engine/core, "engine/content/Assets.h" gives content, which is
                        // neither core nor in core's empty set, so it is reported. With no further
                        // slash the whole rest is taken: "engine/Loose.h" gives Loose.h, which no
                        // set holds.
                        const auto targetSub = rest.substr(0, rest.find('/'));
                        if (targetSub != subsystem && !kEngine.at(subsystem).count(targetSub))
                            problems.push_back(where + "engine/" + subsystem + " includes \"" + target +
                                               "\"; it may use only the subsystems below it");
                    }
                    continue;
                }
                // mayUse lists the layers below, so gameplay including "screens/GameScreen.h" is
                // reported. The exception for services matters to engine, whose own set is empty.
                if (targetLayer != "services" && !mayUse.count(targetLayer))
                    problems.push_back(where + layer + " includes \"" + target + "\" from the layer above it");
            }
        }
    }
    return problems;
}

TEST(LayeringTest, IncludesRunOneWay) {
    const auto problems = Problems(CORVANE_SOURCE_DIR);
    std::string all;
    for (const auto& p : problems)
        all += p + "\n";
    // The messages are joined so that a single failing run shows the full list.
    EXPECT_TRUE(problems.empty()) << problems.size() << " wrong-way includes:\n" << all;
}

// The check itself: a small tree with one include of each wrong kind.
TEST(LayeringTest, NamesTheFileAndTheIncludeOfEachWrongKind) {
    const fs::path root = fs::temp_directory_path() / ("layering-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // The folder name can repeat between runs, and files left from an earlier one would add
    // problems of their own.
    fs::remove_all(root);
    auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // Problems reads it.
        std::ofstream(root / path) << text;
    };
    // Problems walks each layer's folder without checking for it, so even the layers that get no
    // file need one.
    for (const auto& [layer, unused] : kLayers)
        fs::create_directories(root / layer);
    // Each file but Application.cpp gives one problem. The other includes are allowed ones that
    // must stay silent: a subsystem's own header, one from a subsystem below, a platform header in
    // engine/platform, and services from gameplay.
    write("engine/core/Engine.cpp", "#include \"engine/core/Log.h\"\n#include \"engine/content/Assets.h\"\n");
    write("engine/ui/UIText.cpp", "#include \"engine/render/Renderer.h\"\n#include <sys/stat.h>\n");
    write("engine/platform/Application.cpp", "#include <unistd.h>\n#include \"engine/core/Engine.h\"\n");
    write("engine/Loose.h", "\n");
    write("gameplay/Knife.cpp", "#include \"screens/GameScreen.h\"\n#include \"services/AdService.h\"\n");
    const auto problems = Problems(root);
    // Removed before the comparison, so the tree goes away even when the test fails.
    fs::remove_all(root);
    const std::vector<std::string> expected = {
        "engine/Loose.h: not in a known engine subsystem folder",
        "engine/core/Engine.cpp:2: engine/core includes \"engine/content/Assets.h\"; it may use only the "
        "subsystems below it",
        "engine/ui/UIText.cpp:2: includes the platform header <sys/stat.h>; only engine/platform may",
        "gameplay/Knife.cpp:1: gameplay includes \"screens/GameScreen.h\" from the layer above it",
    };
    // Directory iteration has no fixed order, so the messages are compared without regard to it. A
    // multiset still notices one reported twice.
    std::multiset<std::string> got(problems.begin(), problems.end());
    EXPECT_EQ(got, std::multiset<std::string>(expected.begin(), expected.end()));
}

}  // namespace
