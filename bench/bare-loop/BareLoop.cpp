// The yardstick for the game's frame cost in a real window: a plain SDL loop that draws a
// background and a number of sprite textures every frame at 60 frames a second, paced the way
// the game paces itself (sleeping until the next frame is due), with no engine at all.
// scripts/frame-cpu.sh runs it beside the game and compares their processor time.
//
// usage: bare-loop [--seconds S] [--textures N] [--sprites DIR] [--size WxH]

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    double seconds = 20;
    int textures = 72;
    std::string sprites = "content/sprites";
    int width = 540, height = 960;
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) {
            std::fprintf(stderr, "bare-loop: %s needs a value\n", arg.c_str());
            return false;
        }
        ++i;
        if (arg == "--seconds") {
            o.seconds = std::atof(value);
        } else if (arg == "--textures") {
            o.textures = std::max(1, std::atoi(value));
        } else if (arg == "--sprites") {
            o.sprites = value;
        } else if (arg == "--size") {
            if (std::sscanf(value, "%dx%d", &o.width, &o.height) != 2 || o.width < 1 || o.height < 1) {
                std::fprintf(stderr, "bare-loop: --size needs WIDTHxHEIGHT\n");
                return false;
            }
        } else {
            std::fprintf(stderr, "bare-loop: unknown option %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

struct Sprite {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options))
        return 2;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "bare-loop: could not start SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                          options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // The same choice of renderer as the game's.
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (window && !renderer)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::fprintf(stderr, "bare-loop: no window or renderer: %s\n", SDL_GetError());
        return 1;
    }

    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(options.sprites, error))
        if (entry.path().extension() == ".svg" || entry.path().extension() == ".png")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Sprite> sprites;
    SDL_Texture* background = nullptr;
    for (const auto& file : files) {
        SDL_Surface* surface = IMG_Load(file.string().c_str());
        if (!surface)
            continue;
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
        if (texture) {
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
            if (file.stem() == "background")
                background = texture;
            else
                sprites.push_back({texture, surface->w, surface->h});
        }
        SDL_FreeSurface(surface);
    }
    if (sprites.empty()) {
        std::fprintf(stderr, "bare-loop: no sprites in %s\n", options.sprites.c_str());
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    const auto start = Clock::now();
    auto due = start;
    long frames = 0;
    bool quit = false;
    while (!quit && Clock::now() - start < std::chrono::duration<double>(options.seconds)) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            quit |= event.type == SDL_QUIT;
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        SDL_SetRenderDrawColor(renderer, 0x1b, 0x1e, 0x3c, 255);
        SDL_RenderClear(renderer);
        if (background)
            SDL_RenderCopy(renderer, background, nullptr, nullptr);
        // Sprites at half their size (the window is half the reference size), in a grid, one
        // turning a little every frame so nothing can be skipped.
        const int columns = 6;
        for (int i = 0; i < options.textures; ++i) {
            const Sprite& s = sprites[std::size_t(i) % sprites.size()];
            int sw = std::max(1, s.width / 2), sh = std::max(1, s.height / 2);
            SDL_FRect dst{float(i % columns) * float(w) / columns, float(i / columns) * float(h) / 13, float(sw),
                          float(sh)};
            SDL_RenderCopyExF(renderer, s.texture, nullptr, &dst, double((frames + i) % 360), nullptr,
                              SDL_FLIP_NONE);
        }
        SDL_RenderPresent(renderer);
        ++frames;
        due += period;
        auto now = Clock::now();
        if (due < now - period)
            due = now;
        std::this_thread::sleep_until(due);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("bare-loop: %ld frames in %.1f s (%.1f per second), %d textures a frame\n", frames, seconds,
                double(frames) / seconds, options.textures);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
