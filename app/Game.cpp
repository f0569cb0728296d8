#include "app/Game.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Application.h"
#include "engine/Assets.h"
#include "engine/Engine.h"
#include "engine/Log.h"

namespace {

struct GameOptions {
    engine::ApplicationOptions app;
    std::string dataDir;
    std::string contentDir;
};

void PrintUsage() {
    std::printf(
        "usage: corvane [--headless] [--frames N] [--data-dir DIR] [--content DIR]\n"
        "  --headless       run without a window, with fixed 1/60 s frames\n"
        "  --frames N       stop after N frames\n"
        "  --data-dir DIR   keep the player's settings in DIR (also CORVANE_DATA_DIR)\n"
        "  --content DIR    read the game's content from DIR\n");
}

bool ParseInt(const char* text, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!text[0] || *end || v < 0 || v > 1000000000) return false;
    out = static_cast<int>(v);
    return true;
}

// False with a message on a bad command line.
bool ParseOptions(int argc, char** argv, GameOptions& options, bool& wantsHelp) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                engine::Log::Error(std::string("missing value after ") + name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            wantsHelp = true;
        } else if (arg == "--headless") {
            options.app.headless = true;
        } else if (arg == "--frames") {
            const char* v = value("--frames");
            if (!v || !ParseInt(v, options.app.frames)) {
                engine::Log::Error("--frames needs a whole number of frames");
                return false;
            }
        } else if (arg == "--data-dir") {
            const char* v = value("--data-dir");
            if (!v) return false;
            options.dataDir = v;
        } else if (arg == "--content") {
            const char* v = value("--content");
            if (!v) return false;
            options.contentDir = v;
        } else {
            engine::Log::Error("unknown option '" + arg + "' (see --help)");
            return false;
        }
    }
    return true;
}

// Content sits next to the executable unless told otherwise.
std::string DefaultContentDir() {
    std::string dir = "content";
    if (char* base = SDL_GetBasePath()) {
        dir = std::string(base) + "content";
        SDL_free(base);
    }
    return dir;
}

}  // namespace

int RunGame(int argc, char** argv) {
    GameOptions options;
    bool wantsHelp = false;
    if (!ParseOptions(argc, argv, options, wantsHelp)) return 2;
    if (wantsHelp) {
        PrintUsage();
        return 0;
    }
    engine::Content::SetRoot(options.contentDir.empty() ? DefaultContentDir() : options.contentDir);

    engine::Application application(options.app);
    if (!application.Start()) return 1;
    engine::Engine engine;
    if (!engine.LoadScene(1)) engine::Log::Error("the main scene could not be loaded");
    return application.Run(engine);
}
