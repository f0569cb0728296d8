#include "engine/audio/AudioClip.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdint>

#include "engine/content/Assets.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

std::uint32_t U32(const std::string& b, std::size_t at) {
    auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i]));
    };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}
std::uint16_t U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// Seconds of sound in a RIFF WAVE file, read from its header; false with the problem. A data
// chunk that is empty or holds less than its header declares plays what is there, with `damage`
// saying what is missing.
bool WavLength(const std::string& bytes, float& seconds, std::string& problem, std::string& damage) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        problem = "not a WAV file (no RIFF/WAVE header)";
        return false;
    }
    std::uint32_t byteRate = 0;
    std::uint16_t channels = 0;
    bool haveFormat = false, haveData = false;
    std::uint64_t dataBytes = 0;
    std::uint64_t at = 12;
    while (at + 8 <= bytes.size() && !(haveFormat && haveData)) {
        std::string id = bytes.substr(at, 4);
        std::uint64_t size = U32(bytes, at + 4);
        std::uint64_t body = at + 8;
        // A truncated last chunk counts for what is there.
        std::uint64_t present = std::min<std::uint64_t>(size, bytes.size() - body);
        if (id == "fmt ") {
            if (present < 16) {
                problem = "format chunk too short";
                return false;
            }
            channels = U16(bytes, body + 2);
            byteRate = U32(bytes, body + 8);
            haveFormat = true;
        } else if (id == "data") {
            dataBytes = present;
            haveData = true;
            if (present < size)
                damage = "cut short: the data chunk declares " + std::to_string(size) + " bytes, the file holds " +
                         std::to_string(present);
            else if (present == 0)
                damage = "the data chunk holds no sound";
        }
        at = body + size + (size & 1);  // chunks are padded to even sizes
    }
    if (!haveFormat || !haveData) {
        problem = haveFormat ? "no data chunk" : "no format chunk";
        return false;
    }
    if (channels == 0 || byteRate == 0) {
        problem = "bad format: " + std::to_string(channels) + " channels, " + std::to_string(byteRate) +
                  " bytes per second";
        return false;
    }
    seconds = static_cast<float>(static_cast<double>(dataBytes) / byteRate);
    return true;
}

std::shared_ptr<Asset> LoadClip(const std::string& name, ContentErrors& errors) {
    return AudioClip::Load(name, errors);
}

std::vector<std::string> ListClips() {
    std::vector<std::string> names;
    for (const std::string& file : Content::List("sounds", ".wav"))
        names.push_back(file.substr(7, file.size() - 7 - 4));  // "sounds/" … ".wav"
    return names;
}

// Loading decodes as play does when a mixer is open (a refused file does not load), so the
// checker has only to make sure one is.
void VerifyClip(Asset&, ContentErrors& errors) {
    if (!AudioSystem::MixerOpen())
        errors.Add("sounds", 0, "", "not decoded: no mixer is open for the check");
}

}  // namespace

ENGINE_REGISTER_ASSET_KIND(AudioClip, "sound", LoadClip, ListClips, VerifyClip);

AudioClip::~AudioClip() {
    if (chunk)
        Mix_FreeChunk(chunk);
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::string& name, ContentErrors& errors) {
    std::string file = FileOf(name);
    std::string bytes;
    if (!Content::Read(file, bytes)) {
        errors.Add(file, 0, "", "sound file not found");
        return nullptr;
    }
    float seconds = 0;
    std::string problem, damage;
    if (!WavLength(bytes, seconds, problem, damage)) {
        errors.Add(file, 0, "", problem);
        return nullptr;
    }
    if (!damage.empty())
        errors.Add(file, 0, "", damage);
    auto clip = std::make_shared<AudioClip>();
    clip->file = file;
    clip->length = seconds;
    // Decoding at load keeps file reads out of play; without a mixer the clip still has its
    // length and decodes on first play if one opens later.
    if (AudioSystem::MixerOpen() && !clip->Decode(bytes, &errors))
        return nullptr;
    return clip;
}

bool AudioClip::Decode(const std::string& bytes, ContentErrors* errors) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (chunk)
        return true;
    decodeFailed = true;
    ContentErrors local;
    (errors ? *errors : local).Add(file, 0, "", std::string("could not decode the sound: ") + Mix_GetError());
    return false;
}

Mix_Chunk* AudioClip::Chunk() {
    if (chunk || decodeFailed || !AudioSystem::MixerOpen())
        return chunk;
    std::string bytes;
    if (!Content::Read(file, bytes)) {
        decodeFailed = true;
        ContentErrors().Add(file, 0, "", "sound file not found");
        return nullptr;
    }
    Decode(bytes, nullptr);
    return chunk;
}

}  // namespace engine
