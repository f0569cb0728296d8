#pragma once

#include <memory>
#include <string>

#include "engine/core/Fields.h"
#include "engine/content/Json.h"

struct Mix_Chunk;

namespace engine {

// A sound of the content, `content/sounds/<name>.wav`, loaded by name through the engine's
// assets (kind "sound"). Its length comes from the file itself, so it is the same whether or
// not a sound device is open; the samples are decoded for the mixer when one is.
class AudioClip : public Asset {
public:
    AudioClip() = default;
    ~AudioClip() override;
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    // In seconds.
    float Length() const { return length; }
    const std::string& File() const { return file; }

    // Null, with a content error naming the file, when it is missing or not a usable WAV.
    static std::shared_ptr<AudioClip> Load(const std::string& name, ContentErrors& errors);
    static std::string FileOf(const std::string& name) { return "sounds/" + name + ".wav"; }

    // The samples in the mixer's format; decoded now when the mixer opened after the clip was
    // loaded. Null while no mixer is open or when decoding failed (reported once).
    Mix_Chunk* Chunk();

private:
    bool Decode(const std::string& bytes, ContentErrors* errors);

    Mix_Chunk* chunk = nullptr;
    float length = 0;
    std::string file;
    bool decodeFailed = false;
};

}  // namespace engine
