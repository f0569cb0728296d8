#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Fields.h"
#include "framework/Singleton.h"
#include "framework/WeakHandle.h"

namespace engine {
class AudioSource;
}

namespace Pellmoor {

// Every sound of the game: effects and music are played by a string id from the catalogue
// authored on this component (content/templates/SoundManager.json). Keeps the player's three
// on/off settings (music, effects, vibration) in the settings store and honours them on every
// play. Survives scene loads, and so do the sounds it plays: each play gets a fresh child object
// with its own audio source, which the manager destroys once the sound has ended or is stopped.
// Gameplay, screens and popups reach it through Instance(); buttons through ButtonSound.
class SoundManager : public MonoSingleton<SoundManager> {
public:
    enum class SoundType : std::int32_t {
        SoundEffect = 0,
        Music = 1,
    };

    // One catalogue entry.
    struct SoundInfo {
        // What callers play it by.
        std::string id;
        engine::AssetRef<engine::AudioClip> audioClip;
        // Which on/off setting applies.
        SoundType type = SoundType::SoundEffect;
        // Started looping when the manager starts and whenever its type is switched on.
        bool playAndLoopOnStart = false;
        // 0..1, given to the audio source.
        float clipVolume = 1;

        void VisitFields(engine::FieldVisitor& v);
        // Reads as absent once this entry is gone or assigned over (a reloaded catalogue).
        WeakHandle<const SoundInfo> Handle() const { return handles.HandleTo(this); }

    private:
        HandleSource handles;
    };

    // One started sound.
    struct PlayingSound {
        // The entry it was started from, in `soundInfos` (not a copy); absent once the
        // catalogue has been replaced or resized.
        WeakHandle<const SoundInfo> soundInfo;
        // On a child object of the manager; owned by the manager.
        engine::Ref<engine::AudioSource> audioSource;
        // The entry's, kept so that a sound started from an earlier catalogue still stops.
        std::string id;
        SoundType type = SoundType::SoundEffect;
    };

    // The catalogue, looked up by id; the first entry of an id wins. Authored; a new catalogue
    // may replace it at any time: sounds already started play on and stop as before.
    std::vector<SoundInfo> soundInfos;

    bool IsMusicOn() const { return isMusicOn; }
    bool IsSoundEffectsOn() const { return isSoundEffectsOn; }
    bool IsVibrateOn() const { return isVibrateOn; }

    // Once, at once.
    void Play(const std::string& id);
    // Once or looping, after `playDelay` seconds of game time (0 or less: at once). Nothing
    // plays while the entry's type is switched off; an unknown id is logged as an error.
    void Play(const std::string& id, bool loop, float playDelay);
    // Every started sound of that id, looping or not.
    void Stop(const std::string& id);
    // Every started sound whose entry has that type, with a log of what it looked at.
    void Stop(SoundType type);

    // Stores the setting of a type and starts (its looping entries) or stops its sounds; no
    // effect when the setting already has that value.
    void SetSoundTypeOnOff(SoundType type, bool isOn);
    void SwitchSoundSetting(SoundType soundType);
    // Stores the flipped vibration setting; starts or stops nothing.
    void SwitchVibrateSetting();
    // One vibration of 50 ms, when vibration is on.
    void Vibrate();

    // Non-looping sounds in start order; each leaves within a frame of its end.
    const std::vector<PlayingSound>& PlayingAudioSources() const { return playingAudioSources; }
    // Looping sounds in start order; they leave only when stopped.
    const std::vector<PlayingSound>& LoopingAudioSources() const { return loopingAudioSources; }

    void VisitFields(engine::FieldVisitor& v) override;

    static constexpr const char* kMusicKey = "_set_music";
    static constexpr const char* kSoundKey = "_set_sound";
    static constexpr const char* kVibrateKey = "_set_vibrate";
    static constexpr std::int64_t kVibrateMilliseconds = 50;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void PlayAtStart(SoundType type);
    static void StopAllSounds(const std::string& id, std::vector<PlayingSound>& sounds);
    static void StopAllSounds(SoundType type, std::vector<PlayingSound>& sounds);
    const SoundInfo* GetSoundInfo(const std::string& id) const;
    engine::AudioSource* CreateAudioSource(const std::string& id);
    // Stops the sound and destroys its object (at the end of the frame).
    static void Release(PlayingSound& sound);

    std::vector<PlayingSound> playingAudioSources;
    std::vector<PlayingSound> loopingAudioSources;
    bool isMusicOn = false;
    bool isSoundEffectsOn = false;
    bool isVibrateOn = false;
};

}  // namespace Pellmoor
