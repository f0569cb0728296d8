// Loads all of the game's content headless and reports every problem as
// "FILE:LINE: JSON-PATH: message". Exits 1 when there is any.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "engine/audio/Audio.h"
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
    // Sounds are decoded as play decodes them, by the mixer; the dummy device needs no sound
    // card and plays nothing.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::Engine engine;
    engine.AddSystem<engine::AudioSystem>();
    engine::ContentCheckResult result = engine::CheckContent();
    std::printf("content-check: %zu assets and scenes, %zu problems\n", result.assetsChecked, result.errors.size());
    return result.errors.empty() ? 0 : 1;
}
