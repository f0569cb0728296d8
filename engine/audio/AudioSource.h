#pragma once

#include <memory>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {

// Plays one clip on a mixer channel, once or looping, at a volume, at once or after a delay of
// game time. The sound manager makes one per play and destroys it once it has finished.
//
// Whether it is playing, and where, follows the game clock and the clip's length, never the
// mixer: tests and silent runs see exactly what a player would. A delayed source counts as
// playing from the moment it is scheduled, so code that cleans up finished sounds keeps it.
// Stopping, disabling or destroying it stops its channel; one that has already reached its end
// lets the mixer play out the last few milliseconds instead of cutting them.
class AudioSource : public Component {
public:
    AssetRef<AudioClip> clip;
    // Read when a play starts.
    bool loop = false;
    bool playOnAwake = false;

    void VisitFields(FieldVisitor& v) override;

    // 0..1, also while playing.
    float Volume() const { return volume; }
    void SetVolume(float value);

    // From the start; a play already going is stopped first. Nothing happens without a clip
    // (or with an empty one), or while the source is disabled.
    void Play();
    // Starts after `seconds` of game time; 0 or less plays at once.
    void PlayDelayed(float seconds);
    void Stop();
    bool IsPlaying() const;
    // Seconds into the clip (wrapping when looping); 0 while stopped or waiting for its delay.
    float Time() const;

protected:
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

private:
    enum class State { Stopped, Waiting, Playing };
    void Schedule(double at);
    void StartVoice();
    // Lets go of the channel; `halt` silences it, otherwise its last moments ring out.
    void Release(bool halt);
    bool ReachedEnd(double now) const;
    static double Now();

    float volume = 1;
    State state = State::Stopped;
    double startAt = 0;  // game time of the start
    bool looping = false;
    float length = 0;
    std::shared_ptr<AudioClip> playing;
    AudioVoice voice;
};

}  // namespace engine
