#pragma once

// Audio: clips and sources on SDL_mixer's channels.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"

union SDL_Event;

namespace engine {

class AudioClip;

// A clip started on a mixer channel. The id tells a later play on the same channel apart, so
// a source that has let its channel go can never stop someone else's sound.
struct AudioVoice {
    int channel = -1;
    std::uint64_t id = 0;
    explicit operator bool() const { return channel >= 0; }
};

// Opens the sound device and the mixer (44100 Hz, stereo, 1024-frame buffers) and hands out its
// channels to audio sources: 32 at first, more when all are busy, so effects overlap freely.
// When no device can be opened it logs one error and the game runs silently: sources behave
// the same, since whether a source is playing follows the game clock and the clip's length,
// never the mixer (see AudioSource).
//
// Main thread only; the mixer's thread only marks channels that finished.
class AudioSystem : public EngineSystem {
public:
    // Without `openDevice` the system is silent by choice (tools), with no error.
    explicit AudioSystem(bool openDevice = true);
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // A sound device and the mixer are open.
    bool IsOpen() const { return open; }
    // True while some AudioSystem has the mixer open (clips decode only then).
    static bool MixerOpen();

    // Scales every source, 0..1; muting keeps the volume for when it is lifted.
    void SetMasterVolume(float volume);
    float MasterVolume() const { return masterVolume; }
    void SetMuted(bool value);
    bool Muted() const { return muted; }
    // Silent while the application is in the background; the player's own mute is kept apart.
    void ApplicationPause(bool paused) override;
    bool SilencedByPause() const { return pauseSilenced; }

    // Audio device events from the application: the device in use lost closes the mixer (the
    // game goes on silently); a device that comes back opens it again.
    void HandleEvent(const SDL_Event& event);

    // Channels allocated on the mixer, and how many of them the mixer is playing now.
    int ChannelCount() const { return static_cast<int>(channels.size()); }
    int PlayingChannelCount() const;

    // For AudioSource. Start gives an empty voice when silent or when nothing could be played;
    // the others do nothing once the voice's channel went to another play.
    AudioVoice Start(const std::shared_ptr<AudioClip>& clip, bool loop, float volume);
    void Halt(const AudioVoice& voice);
    // For a play that has reached its end on the game clock: the last moments the mixer still
    // has to play (it runs a buffer behind) ring out; more than that means the clock ran ahead
    // of real time (a headless run), and the channel is halted so it is free at once.
    void Finish(const AudioVoice& voice);
    void SetVolume(const AudioVoice& voice, float volume);

    // Takes back the channels the mixer finished with.
    void EndOfFrame() override;

private:
    struct Channel {
        bool inUse = false;
        std::uint64_t id = 0;
        std::uint64_t startTicks = 0;  // real milliseconds
        // Keeps the samples alive while the mixer reads them, even after the source is gone.
        std::shared_ptr<AudioClip> clip;
    };
    void Reclaim();
    int FreeChannel();
    bool Owns(const AudioVoice& voice) const;
    void ApplyMasterVolume();

    bool OpenMixer();
    void CloseMixer();

    bool open = false;
    bool audioSubsystem = false;
    // The device was lost while open; reopened on the next device that appears.
    bool lost = false;
    bool pauseSilenced = false;
    float masterVolume = 1;
    bool muted = false;
    std::vector<Channel> channels;
    std::uint64_t nextId = 1;
    bool warnedFull = false;
};

}  // namespace engine
