/*
 * Starts clips on the mixer's channels and keeps one slot per channel with the clip that plays
 * there. Start takes a free slot, growing the channel count when none is left, and returns a
 * voice; Halt, Finish and SetVolume act only while that voice still owns its slot. When a channel
 * stops, the callback sets its flag, and Reclaim later frees the slot on the main thread. Losing
 * the device closes the mixer and drops the slots, and a device added later opens it afresh.
 */
#include "engine/audio/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <array>
#include <atomic>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

constexpr int kFirstChannels = 32;
constexpr int kMaxChannels = 256;
// A few audio buffers of 1024 frames.
constexpr double kRingOutMs = 100;

// Set while one AudioSystem has the mixer open, since SDL_mixer's state is shared by the whole
// process.
AudioSystem* mixerOwner = nullptr;
// Set by the mixer (on its thread, or inside a halt) when a channel stops; read and cleared
// on the main thread.
std::array<std::atomic<bool>, kMaxChannels> finished{};

// Only stores a flag: SDL_mixer forbids calling its functions from this callback, and the slots
// belong to the main thread. The release store pairs with the exchange in Reclaim.
void SDLCALL ChannelFinished(int channel) {
    if (channel >= 0 && channel < kMaxChannels)
        finished[channel].store(true, std::memory_order_release);
}

int MixerVolume(float volume) {
    if (!(volume > 0))
        return 0;  // also NaN
    // MIX_MAX_VOLUME is 128, so 0.5 gives 64 and anything above 1 gives 128.
    return static_cast<int>(std::lround(std::min(volume, 1.0f) * MIX_MAX_VOLUME));
}

}  // namespace

AudioSystem::AudioSystem(bool openDevice) {
    if (!openDevice)
        return;
    if (mixerOwner) {
        Log::Error("audio: another AudioSystem already has the mixer; this one stays silent");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Error(std::string("audio: no sound device (") + SDL_GetError() +
                   "); the game runs without sound");
        return;
    }
    audioSubsystem = true;
    if (!OpenMixer())
        Log::Error(std::string("audio: the sound device could not be opened (") + Mix_GetError() +
                   "); the game runs without sound");
}

AudioSystem::~AudioSystem() {
    CloseMixer();
    if (audioSubsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioSystem::OpenMixer() {
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0)
        return false;
    open = true;
    mixerOwner = this;
    // The halt in CloseMixer can leave flags set. A stale one past the first 32 channels would
    // make Reclaim take back a running play once the channels grow that far.
    for (auto& flag : finished)
        flag.store(false);
    Mix_ChannelFinished(ChannelFinished);
    channels.assign(static_cast<std::size_t>(Mix_AllocateChannels(kFirstChannels)), Channel{});
    ApplyMasterVolume();
    return true;
}

void AudioSystem::CloseMixer() {
    if (!open)
        return;
    Mix_HaltChannel(-1);
    // The samples go while the mixer still knows them.
    channels.clear();
    Mix_ChannelFinished(nullptr);
    Mix_CloseAudio();
    mixerOwner = nullptr;
    open = false;
}

void AudioSystem::HandleEvent(const SDL_Event& event) {
    if (!audioSubsystem || (event.type != SDL_AUDIODEVICEREMOVED && event.type != SDL_AUDIODEVICEADDED) ||
        event.adevice.iscapture)
        return;
    // SDL reports removals only for devices that were opened, and the mixer is the only output
    // this game opens.
    if (event.type == SDL_AUDIODEVICEREMOVED && open) {
        // Sources keep their state on the game clock (see AudioSource), so they carry on silently.
        Log::Warning("audio: the sound device was lost; the game goes on without sound until one comes back");
        CloseMixer();
        lost = true;
    } else if (event.type == SDL_AUDIODEVICEADDED && lost) {
        // A failed attempt leaves lost set, so the next device that appears is tried too.
        if (OpenMixer()) {
            lost = false;
            Log::Info("audio: a sound device came back; sound is on again");
        }
    }
}

void AudioSystem::ApplicationPause(bool paused) {
    pauseSilenced = paused;
    ApplyMasterVolume();
}

bool AudioSystem::MixerOpen() {
    return mixerOwner != nullptr;
}

void AudioSystem::SetMasterVolume(float volume) {
    masterVolume = volume > 0 ? std::min(volume, 1.0f) : 0.0f;
    ApplyMasterVolume();
}

void AudioSystem::SetMuted(bool value) {
    muted = value;
    ApplyMasterVolume();
}

void AudioSystem::ApplyMasterVolume() {
    if (open)
        Mix_MasterVolume(muted || pauseSilenced ? 0 : MixerVolume(masterVolume));
}

int AudioSystem::PlayingChannelCount() const {
    return open ? Mix_Playing(-1) : 0;
}

void AudioSystem::Reclaim() {
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // Reads and clears in one step, so a finish reported in between is not lost.
        if (finished[i].exchange(false, std::memory_order_acq_rel)) {
            channels[i].inUse = false;
            channels[i].clip.reset();
        }
    }
}

void AudioSystem::EndOfFrame() {
    if (open)
        Reclaim();
}

int AudioSystem::FreeChannel() {
    Reclaim();
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (!channels[i].inUse)
            return static_cast<int>(i);
    // Doubles the channels, from 32 to 64, 128 and then 256. The old count is the index of the
    // first new slot; if the mixer allocates no more, the result is -1, as at the limit.
    int have = static_cast<int>(channels.size());
    if (have >= kMaxChannels)
        return -1;
    int now = Mix_AllocateChannels(std::min(have * 2, kMaxChannels));
    channels.resize(static_cast<std::size_t>(now));
    return now > have ? have : -1;
}

AudioVoice AudioSystem::Start(const std::shared_ptr<AudioClip>& clip, bool loop, float volume) {
    if (!open || !clip)
        return {};
    Mix_Chunk* chunk = clip->Chunk();
    if (!chunk)
        return {};
    int channel = FreeChannel();
    if (channel < 0) {
        if (!warnedFull)
            Log::Warning("audio: all " + std::to_string(channels.size()) +
                         " channels are busy; sounds are dropped");
        warnedFull = true;
        return {};
    }
    Channel& c = channels[static_cast<std::size_t>(channel)];
    // In use before the mixer can finish it: the flag it sets then belongs to this play.
    c.inUse = true;
    // Ids are not reset when the mixer reopens, so a voice from before a device loss cannot match
    // a new play on the same channel.
    c.id = nextId++;
    c.clip = clip;
    c.startTicks = SDL_GetTicks64();
    // Set before the play, because the channel still has the volume of its last one.
    Mix_Volume(channel, MixerVolume(volume));
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) {
        Log::Error("audio: could not play '" + clip->AssetName() + "': " + Mix_GetError());
        c.inUse = false;
        c.clip.reset();
        return {};
    }
    return {channel, c.id};
}

bool AudioSystem::Owns(const AudioVoice& voice) const {
    if (!open || voice.channel < 0 || voice.channel >= static_cast<int>(channels.size()))
        return false;
    const Channel& c = channels[static_cast<std::size_t>(voice.channel)];
    return c.inUse && c.id == voice.id;
}

void AudioSystem::Halt(const AudioVoice& voice) {
    if (Owns(voice))
        Mix_HaltChannel(voice.channel);
}

void AudioSystem::Finish(const AudioVoice& voice) {
    if (!Owns(voice))
        return;
    const Channel& c = channels[static_cast<std::size_t>(voice.channel)];
    // Real time, not game time: a 2 s clip started at tick 1000 ends at 3000. Finished at tick
    // 2950 it has 50 ms left and rings out; at tick 1500 it has 1500 ms left and is halted.
    double realEnd = static_cast<double>(c.startTicks) + 1000.0 * c.clip->Length();
    if (realEnd - static_cast<double>(SDL_GetTicks64()) > kRingOutMs)
        Mix_HaltChannel(voice.channel);
}

void AudioSystem::SetVolume(const AudioVoice& voice, float volume) {
    if (Owns(voice))
        Mix_Volume(voice.channel, MixerVolume(volume));
}

}  // namespace engine
