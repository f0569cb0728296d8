// corvane-icon: the game's emblem (an SVG) rasterised into a square PNG icon of one size, the
// emblem fitted and centred on a transparent ground. Used by the build for the hicolor icons.
//
//   corvane-icon EMBLEM.svg OUT.png SIZE

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: corvane-icon EMBLEM.svg OUT.png SIZE\n");
        return 2;
    }
    const int size = std::atoi(argv[3]);
    if (size < 8 || size > 2048) {
        std::fprintf(stderr, "corvane-icon: SIZE must be from 8 to 2048, not '%s'\n", argv[3]);
        return 2;
    }
    SDL_RWops* in = SDL_RWFromFile(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "corvane-icon: cannot read %s: %s\n", argv[1], SDL_GetError());
        return 1;
    }
    // Measured at its own size first, then drawn at the size that fits the square.
    SDL_Surface* natural = IMG_LoadSVG_RW(in);
    if (!natural) {
        std::fprintf(stderr, "corvane-icon: %s is not a readable SVG: %s\n", argv[1], IMG_GetError());
        SDL_RWclose(in);
        return 1;
    }
    const double scale = static_cast<double>(size) / std::max(natural->w, natural->h);
    const int w = std::max(1, static_cast<int>(natural->w * scale + 0.5));
    const int h = std::max(1, static_cast<int>(natural->h * scale + 0.5));
    SDL_FreeSurface(natural);
    SDL_RWseek(in, 0, RW_SEEK_SET);
    SDL_Surface* emblem = IMG_LoadSizedSVG_RW(in, w, h);
    SDL_RWclose(in);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    if (!emblem || !icon) {
        std::fprintf(stderr, "corvane-icon: %s\n", SDL_GetError());
        return 1;
    }
    SDL_FillRect(icon, nullptr, SDL_MapRGBA(icon->format, 0, 0, 0, 0));
    SDL_SetSurfaceBlendMode(emblem, SDL_BLENDMODE_NONE);
    SDL_Rect at{(size - emblem->w) / 2, (size - emblem->h) / 2, emblem->w, emblem->h};
    SDL_BlitSurface(emblem, nullptr, icon, &at);
    const int rc = IMG_SavePNG(icon, argv[2]);
    if (rc != 0)
        std::fprintf(stderr, "corvane-icon: cannot write %s: %s\n", argv[2], IMG_GetError());
    SDL_FreeSurface(emblem);
    SDL_FreeSurface(icon);
    return rc == 0 ? 0 : 1;
}
