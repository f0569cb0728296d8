/*
 * Turns manifest entries, or bytes already in memory, into sprites that hold the encoded picture
 * and its size, and draws them into SDL surfaces on request. Loading takes the size from the PNG
 * header or the root svg tag, so no pixels exist until a draw is asked for. An SVG is drawn to fit
 * a requested box, whole or as a band of rows made by rewriting its root tag, while a PNG comes
 * out at its own size. Listing and loading share one cached manifest, which also remembers whether
 * its errors were reported. A failed whole draw marks the sprite broken, and both drawing methods
 * then return null at once.
 */
#include "engine/render/Sprite.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "engine/content/Assets.h"
#include "engine/core/Log.h"
#include "engine/render/XmlCheck.h"

namespace engine {

namespace {

// Atomic, so sprites constructed on different threads still get different numbers.
std::atomic<std::uint64_t> nextSerial{1};

// The parsed manifest, kept while its text and the content folder stay the same.
struct ManifestCache {
    // The content folder the text came from; identical text under another folder still counts as a
    // change.
    std::string root;
    std::string text;
    bool read = false;  // the file was found
    bool parsed = false;
    bool reported = false;  // its parse error was already reported
    JsonDocument doc;
    // Held here until Load copies them into a caller's error list, because ListNames can trigger
    // the parse and has no list to report to.
    ContentErrors parseErrors;
};

ManifestCache& Manifest() {
    static ManifestCache cache;
    return cache;
}

// Rereads the manifest (cheap) and reparses only when it changed.
const ManifestCache& CurrentManifest() {
    ManifestCache& m = Manifest();
    std::string text;
    bool found = Content::Read(Sprite::kManifest, text);
    // A bad manifest is reused only after Load has reported it; until then each call parses it
    // again. A missing file never passes this test, but rebuilding the cache for it costs no
    // parse.
    if (m.root == Content::Root() && m.read == found && m.text == text && (m.parsed || m.reported))
        return m;
    // Starting from a fresh value also clears the reported flag, so an edited manifest that is
    // still bad has its errors listed in full again.
    m = ManifestCache{};
    m.root = Content::Root();
    m.read = found;
    m.text = std::move(text);
    // Valid JSON whose root is not an object leaves parsed false with no parse errors, a case Load
    // words itself.
    if (found)
        m.parsed = m.doc.Parse(Sprite::kManifest, m.text, m.parseErrors) && m.doc.Root().is_object();
    return m;
}

// Only s is lowered, so the suffix must be given in lower case: "Tree.PNG" matches ".png", but
// nothing would match ".PNG".
bool EndsWithNoCase(const std::string& s, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    if (s.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i])
            return false;
    return true;
}

// The value of attribute `name` inside the tag text, or false.
bool Attribute(const std::string& tag, const char* name, std::string& value) {
    std::size_t n = std::strlen(name);
    // Keeps searching past hits inside longer names. Looking for "width" in stroke-width="2"
    // width="10", the first hit follows a '-' and is skipped, and the second gives 10.
    for (std::size_t at = tag.find(name); at != std::string::npos; at = tag.find(name, at + 1)) {
        bool startsWord = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
        std::size_t p = at + n;
        while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p])))
            ++p;
        if (!startsWord || p >= tag.size() || tag[p] != '=')
            continue;
        ++p;
        while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p])))
            ++p;
        if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\''))
            return false;
        char quote = tag[p];
        std::size_t end = tag.find(quote, p + 1);
        if (end == std::string::npos)
            return false;
        value = tag.substr(p + 1, end - p - 1);
        return true;
    }
    return false;
}

// A length as the SVG rasteriser reads it (96 dots per inch); false for relative units.
bool Length(const std::string& text, float& out) {
    // strtof takes the leading number and whatever follows it is the unit: "25.4mm" gives 25.4 *
    // 96 / 25.4 = 96. "100%" leaves the unit "%", which matches nothing, so scale stays 0 and the
    // length is refused.
    const char* s = text.c_str();
    char* end = nullptr;
    float v = std::strtof(s, &end);
    if (end == s)
        return false;
    std::string unit(end);
    while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.back())))
        unit.pop_back();
    float scale = 0;
    if (unit.empty() || unit == "px")
        scale = 1;
    else if (unit == "pt")
        scale = 96.0f / 72.0f;
    else if (unit == "pc")
        scale = 16;
    else if (unit == "mm")
        scale = 96.0f / 25.4f;
    else if (unit == "cm")
        scale = 96.0f / 2.54f;
    else if (unit == "in")
        scale = 96;
    // Written as !(v > 0) so that NaN, which strtof accepts as text, is refused along with zero
    // and negative lengths.
    if (scale == 0 || !(v > 0))
        return false;
    out = v * scale;
    return true;
}

// The root <svg ...> tag: where it starts and where its '>' is.
bool FindSvgRoot(const std::string& bytes, std::size_t& at, std::size_t& close, std::string& problem) {
    at = 0;
    for (;;) {
        at = bytes.find("<svg", at);
        if (at == std::string::npos) {
            problem = "not an SVG file (no <svg> element)";
            return false;
        }
        // The character after "<svg" must end the name, so a longer element name starting with the
        // same letters is passed over. At the end of the bytes '\0' stands in, which also fails
        // the test.
        char next = at + 4 < bytes.size() ? bytes[at + 4] : '\0';
        if (std::isspace(static_cast<unsigned char>(next)) || next == '>')
            break;
        at += 4;
    }
    // close is the index of the '>' itself, so the tag text callers cut out stops just before it,
    // and RasteriseRows can append everything from close onward.
    close = bytes.find('>', at);
    if (close == std::string::npos) {
        problem = "the <svg> element is not closed";
        return false;
    }
    return true;
}

// A viewBox's four numbers with a positive size.
bool ViewBox(std::string box, float v[4]) {
    // box is a copy, so commas can become spaces, which strtof skips by itself: "0,0 24 24" reads
    // as 0, 0, 24, 24. Fewer than four numbers fails; text after the fourth is ignored.
    for (char& c : box)
        if (c == ',')
            c = ' ';
    const char* p = box.c_str();
    for (int got = 0; got < 4; ++got) {
        char* end = nullptr;
        v[got] = std::strtof(p, &end);
        if (end == p)
            return false;
        p = end;
    }
    return v[2] > 0 && v[3] > 0;
}

// Width and height count only when both are present in absolute units; otherwise the viewBox
// supplies the size. With width="100%" height="100%" viewBox="0 0 24 24" the result is 24 by 24.
bool ReadSvgSize(const std::string& bytes, Vec2& size, std::string& problem) {
    std::size_t at = 0, close = 0;
    if (!FindSvgRoot(bytes, at, close, problem))
        return false;
    std::string tag = bytes.substr(at, close - at);
    std::string w, h, box;
    float width = 0, height = 0;
    if (Attribute(tag, "width", w) && Attribute(tag, "height", h) && Length(w, width) && Length(h, height)) {
        size = {width, height};
        return true;
    }
    float v[4];
    if (Attribute(tag, "viewBox", box) && ViewBox(box, v)) {
        size = {v[2], v[3]};
        return true;
    }
    problem = "the <svg> element has no size (width and height in px, or a viewBox)";
    return false;
}

// True when a percentage in the file is one a band keeps: a gradient stop's offset, an
// opacity, or a gradient's own coordinates measured on the shape. Others are measured on the
// view, which a band changes.
bool PercentagesKeepInBands(const std::string& bytes) {
    for (std::size_t at = bytes.find('%'); at != std::string::npos; at = bytes.find('%', at + 1)) {
        // Walks back from the percent sign to the nearest quote, then over the '=' to the
        // attribute name, so offset="50%" yields "offset". If a '<' lies closer than the quote,
        // the percentage is in element text, such as a style sheet, and the answer is a cautious
        // false.
        std::size_t quote = bytes.find_last_of("\"'", at);
        std::size_t tagStart = bytes.rfind('<', at);
        if (quote == std::string::npos || tagStart == std::string::npos || quote < tagStart)
            return false;
        std::size_t nameEnd = quote;
        while (nameEnd > tagStart && (bytes[nameEnd - 1] == '=' || std::isspace(static_cast<unsigned char>(bytes[nameEnd - 1]))))
            --nameEnd;
        std::size_t nameStart = nameEnd;
        while (nameStart > tagStart && !std::isspace(static_cast<unsigned char>(bytes[nameStart - 1])))
            --nameStart;
        std::string name = bytes.substr(nameStart, nameEnd - nameStart);
        if (name == "offset" || EndsWithNoCase(name, "opacity"))
            continue;
        std::size_t tagEnd = bytes.find('>', at);
        std::string tag = bytes.substr(tagStart, tagEnd == std::string::npos ? std::string::npos : tagEnd - tagStart);
        // Gradient coordinates are measured on the shape's bounding box unless userSpaceOnUse is
        // set, so x1="10%" means the same in every band. The other value ties them to the view.
        bool gradient = tag.rfind("<linearGradient", 0) == 0 || tag.rfind("<radialGradient", 0) == 0;
        if (!gradient || tag.find("userSpaceOnUse") != std::string::npos)
            return false;
    }
    return true;
}

// The root tag's attributes other than the ones a band sets, as they stand; false when the tag
// cannot be read attribute by attribute.
bool AttributesBut(const std::string& tag, std::string& kept) {
    // Attributes that survive are appended to kept with a leading space and their original quotes,
    // ready to follow "<svg" directly. For <svg id='a' width="10" the result is " id='a'".
    static const char* const dropped[] = {"width", "height", "viewBox", "preserveAspectRatio"};
    std::size_t p = 4;  // after "<svg"
    for (;;) {
        while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p])))
            ++p;
        if (p >= tag.size())
            return true;
        if (tag[p] == '/')
            return false;  // an empty picture
        std::size_t nameStart = p;
        while (p < tag.size() && tag[p] != '=' && !std::isspace(static_cast<unsigned char>(tag[p])))
            ++p;
        std::string name = tag.substr(nameStart, p - nameStart);
        while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p])))
            ++p;
        // A name without '=' makes the whole tag unreadable here, and RasteriseRows then declines
        // to cut bands instead of dropping something from the root.
        if (name.empty() || p >= tag.size() || tag[p] != '=')
            return false;
        ++p;
        while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p])))
            ++p;
        if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\''))
            return false;
        std::size_t end = tag.find(tag[p], p + 1);
        if (end == std::string::npos)
            return false;
        if (std::find_if(std::begin(dropped), std::end(dropped), [&](const char* d) { return name == d; }) ==
            std::end(dropped))
            kept += " " + tag.substr(nameStart, end + 1 - nameStart);
        p = end + 1;
    }
}

// The scale the SVG loader draws at for a box of width × height: the picture kept whole inside.
float LoaderScale(Vec2 own, int width, int height) {
    // The smaller ratio wins so neither side overflows: a 100 by 50 picture in a 200 by 200 box
    // gives min(2, 4) = 2, drawn at 200 by 100. Box sides below 1 count as 1, so the scale stays
    // above zero.
    return std::min(float(std::max(width, 1)) / own.x, float(std::max(height, 1)) / own.y);
}

// Nine significant digits are enough to carry a float through text unchanged, and the longest
// result fits the buffer.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

bool ReadPngSize(const std::string& bytes, Vec2& size, std::string& problem) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The 24 bytes cover the 8-byte signature, the first chunk's 4-byte length and 4-byte type,
    // then width at offset 16 and height at offset 20. The length test comes first so the later
    // reads stay inside the data.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), signature, 8) != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        problem = "not a PNG file";
        return false;
    }
    // PNG stores integers with the high byte first. Reading through unsigned char keeps bytes of
    // 0x80 and above from being sign-extended.
    auto be32 = [&](std::size_t at) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
    };
    std::uint32_t w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > 16384 || h > 16384) {
        problem = "the PNG has a bad size";
        return false;
    }
    size = {float(w), float(h)};
    return true;
}

bool ReadNumber(const Json& j, float& out) {
    if (!j.is_number())
        return false;
    // out may already be overwritten when this returns false, which is why Load puts the defaults
    // back for pixelsPerUnit and pivot.
    out = j.get<float>();
    return std::isfinite(out);
}

}  // namespace

// Every construction takes a new number, so a sprite loaded again under the same name has a
// different serial.
Sprite::Sprite() : serial(nextSerial++) {}

bool Sprite::ReadPixelSize(const std::string& bytes, Format format, Vec2& size, std::string& problem) {
    return format == Format::Png ? ReadPngSize(bytes, size, problem) : ReadSvgSize(bytes, size, problem);
}

// Bypasses the manifest: fileName only chooses the format and labels messages, and anything not
// ending in .png is read as SVG. Returns null, after logging, when the size cannot be read.
std::shared_ptr<Sprite> Sprite::FromMemory(const std::string& name, const std::string& fileName,
                                           std::string bytes, float pixelsPerUnit, Vec2 pivot) {
    std::shared_ptr<Sprite> sprite(new Sprite());
    sprite->SetAssetName(name);
    sprite->file = fileName;
    sprite->format = EndsWithNoCase(fileName, ".png") ? Format::Png : Format::Svg;
    std::string problem;
    if (!ReadPixelSize(bytes, sprite->format, sprite->pixelSize, problem)) {
        Log::Error(fileName + ": " + problem);
        return nullptr;
    }
    // Moved only now, because ReadPixelSize above still needed the caller's bytes.
    sprite->bytes = std::move(bytes);
    sprite->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
    sprite->pivot = pivot;
    return sprite;
}

std::vector<std::string> Sprite::ListNames() {
    const ManifestCache& m = CurrentManifest();
    std::vector<std::string> names;
    if (!m.read)
        return names;  // content without sprites
    if (!m.parsed) {
        // The checker loads each listed name: this one reports why the manifest is unreadable.
        names.push_back(kManifest);
        return names;
    }
    for (const auto& [key, value] : m.doc.Root().items())
        names.push_back(key);
    return names;
}

std::shared_ptr<Sprite> Sprite::Load(const std::string& name, ContentErrors& errors) {
    // Writable because this function sets reported, which lets CurrentManifest stop reparsing an
    // unchanged bad manifest.
    ManifestCache& m = const_cast<ManifestCache&>(CurrentManifest());
    if (!m.read) {
        errors.Add(kManifest, 0, "", "missing sprite manifest (needed for sprite '" + name + "')");
        return nullptr;
    }
    if (!m.parsed) {
        // The first load gets the full error list and later ones a single line each: three sprites
        // over one broken manifest give the list once and then two short errors.
        if (!m.reported) {
            for (const auto& e : m.parseErrors.List())
                errors.Add(e.file, e.line, e.path, e.message);
            if (m.parseErrors.Empty())
                errors.Add(kManifest, 1, "", "expected an object of sprites by name");
            m.reported = true;
        } else {
            errors.Add(kManifest, 1, "", "sprite '" + name + "' not loaded: the manifest has errors");
        }
        return nullptr;
    }
    const JsonDocument& doc = m.doc;
    auto it = doc.Root().find(name);
    // An absent name is reported by whoever names it, where it is named.
    if (it == doc.Root().end())
        return nullptr;
    const Json& entry = *it;
    // An empty key points the error at the sprite's entry as a whole, any other key at that
    // member, and the line number is looked up from the same path.
    auto bad = [&](const std::string& key, const std::string& message) {
        std::string path = key.empty() ? name : JsonDocument::Child(name, key);
        errors.Add(kManifest, doc.LineOf(path), path, message);
    };
    if (!entry.is_object()) {
        bad("", "expected an object with \"file\", \"pixelsPerUnit\" and \"pivot\"");
        return nullptr;
    }
    // A bad optional value is reported and left at its default: the sprite still draws.
    static const std::unordered_set<std::string> known = {"file", "pixelsPerUnit", "pivot", "border"};
    for (const auto& [key, value] : entry.items()) {
        if (!known.count(key))
            bad(key, "unknown key '" + key + "'");
    }
    std::shared_ptr<Sprite> sprite(new Sprite());
    auto fileIt = entry.find("file");
    if (fileIt == entry.end() || !fileIt->is_string() || fileIt->get<std::string>().empty()) {
        bad("file", "expected the picture's file name");
        return nullptr;
    }
    std::string fileName = fileIt->get<std::string>();
    // Both tests run on the name as written in the manifest, before the folder is put in front of
    // it.
    if (!Content::IsSafePath(fileName) ||
        !(EndsWithNoCase(fileName, ".svg") || EndsWithNoCase(fileName, ".png"))) {
        bad("file", "expected an .svg or .png file inside the sprites folder, found '" + fileName + "'");
        return nullptr;
    }
    sprite->file = "sprites/" + fileName;
    sprite->format = EndsWithNoCase(fileName, ".png") ? Format::Png : Format::Svg;
    if (auto p = entry.find("pixelsPerUnit"); p != entry.end()) {
        if (!ReadNumber(*p, sprite->pixelsPerUnit) || sprite->pixelsPerUnit <= 0) {
            bad("pixelsPerUnit", "expected a number above 0");
            sprite->pixelsPerUnit = 100;
        }
    }
    if (auto p = entry.find("pivot"); p != entry.end()) {
        if (!p->is_array() || p->size() != 2 || !ReadNumber((*p)[0], sprite->pivot.x) ||
            !ReadNumber((*p)[1], sprite->pivot.y)) {
            bad("pivot", "expected [x, y] as fractions of the size from the bottom-left");
            sprite->pivot = {0.5f, 0.5f};
        }
    }
    if (auto p = entry.find("border"); p != entry.end()) {
        float v[4] = {0, 0, 0, 0};
        bool good = p->is_array() && p->size() == 4;
        // Stops at the first value that is not a finite number of at least 0; hasBorder is set
        // only when all four pass, in the order left, bottom, right, top.
        for (std::size_t i = 0; good && i < 4; ++i)
            good = ReadNumber((*p)[i], v[i]) && v[i] >= 0;
        if (good) {
            sprite->border = {v[0], v[1], v[2], v[3]};
            sprite->hasBorder = true;
        } else {
            bad("border", "expected [left, bottom, right, top] in the picture's pixels, none below 0");
        }
    }
    // The encoded bytes stay with the sprite, since each later draw decodes them again.
    if (!Content::Read(sprite->file, sprite->bytes)) {
        bad("file", "missing file '" + sprite->file + "'");
        return nullptr;
    }
    std::string problem;
    if (!ReadPixelSize(sprite->bytes, sprite->format, sprite->pixelSize, problem)) {
        bad("file", sprite->file + ": " + problem);
        return nullptr;
    }
    // Has to wait until the picture's size is known. On a 100 pixel wide picture, left 40 and
    // right 70 make 110 and the border is turned off; a sum of exactly 100 is allowed.
    if (sprite->hasBorder && (sprite->border.left + sprite->border.right > sprite->pixelSize.x ||
                              sprite->border.bottom + sprite->border.top > sprite->pixelSize.y)) {
        bad("border", "the border is wider or taller than the picture");
        sprite->hasBorder = false;
    }
    return sprite;
}

// The caller owns the returned surface and must free it. Width and height matter only for SVG. On
// a failed draw the message goes to problem when one is given and to the log otherwise.
SDL_Surface* Sprite::Rasterise(int width, int height, std::string* problem) const {
    if (broken || bytes.empty())
        return nullptr;
    // The stream points into bytes without copying them. The image loaders used here leave the
    // stream open, so it is closed once below, whether or not the draw worked.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* surface = nullptr;
    if (format == Format::Svg)
        surface = IMG_LoadSizedSVG_RW(rw, std::max(width, 1), std::max(height, 1));
    else
        surface = IMG_LoadPNG_RW(rw);
    SDL_RWclose(rw);
    if (!surface || surface->w <= 0 || surface->h <= 0) {
        std::string why = file + ": could not draw sprite '" + AssetName() + "': " + SDL_GetError();
        if (surface)
            SDL_FreeSurface(surface);
        // Stops later calls at the top of this function, so a picture that cannot be drawn is not
        // decoded and logged again on every request.
        broken = true;
        if (problem)
            *problem = why;
        else
            Log::Error(why);
        return nullptr;
    }
    return surface;
}

// Goes from cheap to costly: SVG text must be well-formed XML, then the picture must draw at its
// own size, then at least one pixel must not be fully transparent. Malformed XML returns before
// drawing, so it does not mark the sprite broken.
void Sprite::Check(ContentErrors& errors) const {
    if (format == Format::Svg) {
        int line = 0;
        std::string problem;
        if (!CheckXml(bytes, line, problem)) {
            errors.Add(file, line, "", "damaged SVG (not well-formed XML): " + problem);
            return;
        }
    }
    std::string problem;
    const int width = std::max(1, static_cast<int>(std::lround(pixelSize.x)));
    const int height = std::max(1, static_cast<int>(std::lround(pixelSize.y)));
    SDL_Surface* drawn = Rasterise(width, height, &problem);
    if (!drawn) {
        errors.Add(file, 0, "", problem);
        return;
    }
    // Whatever format the loader produced, this puts alpha in the top 8 bits of each 32-bit pixel,
    // where the scan below reads it. It makes a new surface, so the drawn one can be freed
    // straight away.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(drawn);
    if (!argb) {
        errors.Add(file, 0, "", std::string("could not read the drawn picture: ") + SDL_GetError());
        return;
    }
    bool visible = false;
    for (int y = 0; y < argb->h && !visible; ++y) {
        // Rows are stepped by pitch, in bytes, because a row can be padded beyond its width.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * argb->pitch);
        for (int x = 0; x < argb->w && !visible; ++x) visible = (row[x] >> 24) != 0;
    }
    SDL_FreeSurface(argb);
    if (!visible)
        errors.Add(file, 0, "", "the picture is empty: nothing is drawn at " + std::to_string(width) + "x" +
                                    std::to_string(height));
}

void Sprite::RasterSize(int width, int height, int& outWidth, int& outHeight) const {
    if (format != Format::Svg) {
        outWidth = static_cast<int>(pixelSize.x);
        outHeight = static_cast<int>(pixelSize.y);
        return;
    }
    const float scale = LoaderScale(pixelSize, width, height);
    // Rounds up so a partly covered last row or column is kept: a 100 by 50 picture in a 25 by 25
    // box scales by 0.25 to 25 by 12.5, giving 25 by 13.
    outWidth = static_cast<int>(std::ceil(pixelSize.x * scale));
    outHeight = static_cast<int>(std::ceil(pixelSize.y * scale));
}

// Draws rows firstRow to firstRow + rows - 1 of the picture that RasterSize describes for the same
// box. Null means no band could be made, but the sprite is not marked broken, so Rasterise can
// still be tried. The caller frees the surface.
SDL_Surface* Sprite::RasteriseRows(int width, int height, int firstRow, int rows) const {
    if (format != Format::Svg || broken || rows <= 0)
        return nullptr;
    std::size_t at = 0, close = 0;
    std::string problem;
    if (!FindSvgRoot(bytes, at, close, problem) || !PercentagesKeepInBands(bytes))
        return nullptr;
    const std::string tag = bytes.substr(at, close - at);
    std::string box, kept;
    // Without a viewBox one view unit is one picture pixel, which makes both scales below 1. A
    // viewBox that is present but unreadable gives up instead of using this default.
    float view[4] = {0, 0, pixelSize.x, pixelSize.y};
    if (Attribute(tag, "viewBox", box) && !ViewBox(box, view))
        return nullptr;
    // The band's view must map the picture as the whole one does, which a plain scale only
    // does when the viewBox has the shape of the size.
    const float sx = pixelSize.x / view[2], sy = pixelSize.y / view[3];
    // A 200 by 100 picture with viewBox size 100 by 50 scales by 2 both ways and passes; with 100
    // by 100 it would be 2 and 1, and no bands are made.
    if (std::abs(sx - sy) > 1e-5f * std::max(sx, sy) || !AttributesBut(tag, kept))
        return nullptr;
    int fullWidth = 0, fullHeight = 0;
    RasterSize(width, height, fullWidth, fullHeight);
    if (firstRow < 0 || firstRow + rows > fullHeight)
        return nullptr;
    // k is output pixels per view unit. For a 200 by 100 picture with viewBox "0 0 100 50" in a
    // 400 by 400 box, k = 2 * 2 = 4 and the full size is 400 by 200; rows 50 to 99 then get the
    // view "0 12.5 100 12.5".
    const double k = double(std::min(sx, sy)) * LoaderScale(pixelSize, width, height);
    // Only the root tag is rebuilt; the text before it and everything from its '>' on are copied
    // as they stand. An aspect ratio of "none" makes the view fill the band exactly, without being
    // centred or shrunk.
    std::string band = bytes.substr(0, at) + "<svg" + kept + " width=\"" + std::to_string(fullWidth) + "\" height=\"" +
                       std::to_string(rows) + "\" viewBox=\"" + Number(view[0]) + " " + Number(view[1] + firstRow / k) +
                       " " + Number(fullWidth / k) + " " + Number(rows / k) + "\" preserveAspectRatio=\"none\"" +
                       bytes.substr(close);
    // Reads straight from band, so that string must stay alive and unchanged until the stream is
    // closed.
    SDL_RWops* rw = SDL_RWFromConstMem(band.data(), static_cast<int>(band.size()));
    SDL_Surface* surface = IMG_LoadSizedSVG_RW(rw, fullWidth, rows);
    SDL_RWclose(rw);
    // A band of any other size would not line up with its neighbours, so it counts as a failure.
    if (surface && (surface->w != fullWidth || surface->h != rows)) {
        SDL_FreeSurface(surface);
        surface = nullptr;
    }
    return surface;
}

// Lets a caller that finds the picture unusable stop all further drawing of it. Unlike Rasterise,
// it logs on every call.
void Sprite::ReportBroken(const std::string& problem) const {
    broken = true;
    Log::Error(problem);
}

// Hooks sprites into the asset system with three callbacks: load by name, list the names, and
// check one loaded sprite. The cast in the last is unchecked, so it must be handed an asset of
// this kind.
ENGINE_REGISTER_ASSET_KIND(
    Sprite, "sprite",
    [](const std::string& name, ContentErrors& errors) -> std::shared_ptr<Asset> {
        return Sprite::Load(name, errors);
    },
    [] { return Sprite::ListNames(); },
    [](Asset& sprite, ContentErrors& errors) { static_cast<Sprite&>(sprite).Check(errors); });

}  // namespace engine
