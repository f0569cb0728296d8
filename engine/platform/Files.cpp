/*
 * Reads whole files and tests for them through SDL streams, each opened and closed within the
 * call.
 */
#include <SDL.h>

#include "engine/platform/Platform.h"

namespace engine::platform {

// If the file cannot be opened, bytes keeps its old contents; otherwise they are replaced.
bool ReadFile(const std::string& path, std::string& bytes) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw)
        return false;
    Sint64 size = SDL_RWsize(rw);
    bytes.clear();
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        std::size_t got = SDL_RWread(rw, bytes.data(), 1, bytes.size());
        // Cut to what was really read, so a short read leaves no zero padding.
        bytes.resize(got);
    } else {
        // Streams that do not know their size (some packaged assets) are read to the end.
        char buffer[4096];
        std::size_t got;
        while ((got = SDL_RWread(rw, buffer, 1, sizeof buffer)) > 0)
            bytes.append(buffer, got);
    }
    SDL_RWclose(rw);
    return true;
}

bool FileExists(const std::string& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw)
        return false;
    SDL_RWclose(rw);
    return true;
}

}  // namespace engine::platform
