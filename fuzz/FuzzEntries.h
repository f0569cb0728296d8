#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One entry per reader of outside data. Each takes the raw bytes of one input, runs them through
// the game's own reading code and returns an empty string, or what went wrong when the code
// broke a promise without crashing (an error not in FILE:LINE: form, a value lost on reopen).
// The libFuzzer targets and the corpus regression test both call these, so a found input stays
// a test.
namespace fuzz {

using Entry = std::string (*)(const std::uint8_t* data, std::size_t size);

// engine::JsonDocument on the bytes as a content file.
std::string JsonDocumentEntry(const std::uint8_t* data, std::size_t size);
// The bytes as a template, a data asset and a scene file in a copy of the game's content.
std::string ContentLoaderEntry(const std::uint8_t* data, std::size_t size);
// The bytes as sprites/sprites.json, then every sprite it names is loaded.
std::string SpriteManifestEntry(const std::uint8_t* data, std::size_t size);
// The bytes as services.json.
std::string ServicesConfigEntry(const std::uint8_t* data, std::size_t size);
// The bytes as the pictures and sound files whose headers the game reads itself.
std::string MediaHeaderEntry(const std::uint8_t* data, std::size_t size);
// The bytes describe the rows of a settings file (see FuzzEntries.cpp); the file is opened and
// every key read back through the store and the game's readers of stored values.
std::string SettingsStoreEntry(const std::uint8_t* data, std::size_t size);

struct Target {
    const char* name;  // also the folder of its corpus: fuzz/corpus/<name>
    Entry entry;
};
const std::vector<Target>& Targets();

}  // namespace fuzz
