#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/content/Json.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

// A typeface for text labels, the asset kind "font": content/fonts/<name>.ttf or .otf (the
// build copies the Debian fonts there: "title" is the display face, "plain" the label face).
// The file is kept in memory and opened at each pixel size a label asks for.
class Font : public Asset {
public:
    ~Font() override;

    // Starts the font library; the UI system calls it at launch, so the first label drawn in
    // play does not pay for it. False (logged) when it cannot start.
    static bool StartUp();

    // The face at this size in pixels (its em height), or null when it cannot be opened.
    TTF_Font* At(int pixelSize) const;
    const std::string& File() const { return file; }

    // The font of that name, or null with the problem added to `errors`.
    static std::shared_ptr<Font> Load(const std::string& name, ContentErrors& errors);
    // Names of the fonts in content/fonts.
    static std::vector<std::string> ListNames();
    // A font from bytes in memory; null (with `problem` set) when they are not a font.
    static std::shared_ptr<Font> FromMemory(const std::string& name, std::string bytes, std::string& problem);

private:
    Font() = default;

    std::string file;
    std::string bytes;
    // Opened sizes, most recently used last.
    mutable std::vector<std::pair<int, TTF_Font*>> faces;
};

}  // namespace engine
