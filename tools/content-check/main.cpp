// Loads all of the game's content headless and reports every problem as
// "FILE:LINE: JSON-PATH: message". Exits 1 when there is any.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "engine/content/Assets.h"
#include "engine/content/ContentCheck.h"
#include "engine/core/Engine.h"

int main(int argc, char** argv) {
    std::string root;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--content" && i + 1 < argc) {
            root = argv[++i];
        } else {
            std::fprintf(stderr, "usage: content-check [--content DIR]\n");
            return 2;
        }
    }
    if (root.empty()) {
        char* base = SDL_GetBasePath();
        root = base ? std::string(base) + "../../content" : "content";
        SDL_free(base);
    }
    engine::Content::SetRoot(root);
    engine::Engine engine;
    engine::ContentCheckResult result = engine::CheckContent();
    std::printf("content-check: %zu assets and scenes, %zu problems\n", result.assetsChecked, result.errors.size());
    return result.errors.empty() ? 0 : 1;
}
