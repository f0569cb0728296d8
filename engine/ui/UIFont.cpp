/*
 * Loads font files into memory and opens them with SDL_ttf at the sizes asked for. Load finds the
 * file and hands its bytes to FromMemory, which proves them readable by opening one face; At opens
 * further sizes from the same bytes and keeps a small cache of them.
 */
#include "engine/ui/UIFont.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "engine/content/Assets.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
// Labels use a handful of sizes; a face costs a few hundred kilobytes of glyph cache.
constexpr std::size_t kMaxFaces = 12;

bool EnsureTtf() {
    // TTF_Init counts its calls, so it is called only when the library isn't running yet.
    if (TTF_WasInit() > 0)
        return true;
    if (TTF_Init() == 0)
        return true;
    Log::Error(std::string("Font: could not start SDL_ttf: ") + TTF_GetError());
    return false;
}
}  // namespace

bool Font::StartUp() {
    return EnsureTtf();
}

Font::~Font() {
    // The faces read from `bytes`, so they are closed here, before the members are destroyed.
    for (auto& [size, face] : faces)
        TTF_CloseFont(face);
}

TTF_Font* Font::At(int pixelSize) const {
    pixelSize = std::clamp(pixelSize, 1, 1024);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (faces[i].first != pixelSize)
            continue;
        // Moves the face found to the back, as the most recently used: with 12, 16, 20 cached,
        // asking for 12 leaves 16, 20, 12.
        if (i + 1 != faces.size())
            std::rotate(faces.begin() + static_cast<long>(i), faces.begin() + static_cast<long>(i) + 1,
                        faces.end());
        return faces.back().second;
    }
    if (bytes.empty() || !EnsureTtf())
        return nullptr;
    // This points into `bytes` without copying, so the string must stay unchanged while a face is
    // open.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 makes SDL_ttf close the stream itself, also when opening fails.
    TTF_Font* face = rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr;
    if (!face) {
        Log::Error(file + ": could not open font '" + AssetName() + "' at " + std::to_string(pixelSize) +
                   " px: " + TTF_GetError());
        return nullptr;
    }
    // The front is the least recently used size. Its pointer dies here, so callers must not keep a
    // face across later calls. Making room only after a successful open means a failure evicts
    // nothing.
    if (faces.size() >= kMaxFaces) {
        TTF_CloseFont(faces.front().second);
        faces.erase(faces.begin());
    }
    faces.emplace_back(pixelSize, face);
    return face;
}

std::shared_ptr<Font> Font::FromMemory(const std::string& name, std::string bytes, std::string& problem) {
    std::shared_ptr<Font> font(new Font());
    font->SetAssetName(name);
    font->file = name;
    // Moved in before the probe opens, since the probe goes on reading from this string.
    font->bytes = std::move(bytes);
    if (!EnsureTtf()) {
        problem = "SDL_ttf is not available";
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(font->bytes.data(), static_cast<int>(font->bytes.size()));
    TTF_Font* probe = rw ? TTF_OpenFontRW(rw, 1, 16) : nullptr;
    if (!probe) {
        problem = std::string("not a font SDL_ttf can read: ") + TTF_GetError();
        return nullptr;
    }
    // The probe becomes the first cached size instead of being closed.
    font->faces.emplace_back(16, probe);
    return font;
}

std::shared_ptr<Font> Font::Load(const std::string& name, ContentErrors& errors) {
    std::string bytes, file;
    // When both files exist, the .ttf wins.
    for (const char* extension : {".ttf", ".otf"}) {
        std::string candidate = "fonts/" + name + extension;
        if (Content::IsSafePath(candidate) && Content::Read(candidate, bytes)) {
            file = candidate;
            break;
        }
    }
    if (file.empty()) {
        errors.Add(
            "fonts/" + name + ".ttf", 0, "",
            "missing font '" + name + "' (looked for fonts/" + name + ".ttf and fonts/" + name + ".otf)");
        return nullptr;
    }
    std::string problem;
    auto font = FromMemory(name, std::move(bytes), problem);
    if (!font) {
        errors.Add(file, 0, "", "font '" + name + "': " + problem);
        return nullptr;
    }
    // Replaces the bare name set by FromMemory, so errors logged by At show the real path.
    font->file = file;
    return font;
}

std::vector<std::string> Font::ListNames() {
    std::vector<std::string> names;
    for (const char* extension : {".ttf", ".otf"})
        for (const std::string& file : Content::List("fonts", extension)) {
            std::string base = file.substr(6);  // after "fonts/"
            // Both extensions have four characters: "fonts/title.ttf" becomes "title.ttf", then
            // "title".
            names.push_back(base.substr(0, base.size() - 4));
        }
    std::sort(names.begin(), names.end());
    // unique drops only neighbours, hence the sort first; a name with both extensions is listed
    // once.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

ENGINE_REGISTER_ASSET_KIND(
    Font, "font",
    [](const std::string& name, ContentErrors& errors) -> std::shared_ptr<Asset> {
        return Font::Load(name, errors);
    },
    [] { return Font::ListNames(); });

}  // namespace engine
