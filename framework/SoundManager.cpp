/*
 * Plays sounds by id, giving each one a child object with its own audio source, and keeps the
 * player's music, sound effect and vibration switches in the settings store. Play files a sound in
 * one of two lists: Update clears out the one-shots that have ended, while looping sounds stay
 * until a Stop call removes them. The switches are read in Awake, before Start plays the opening
 * loops, because Play refuses a type that is off. Turning a type off stops its sounds in both
 * lists, and turning it on starts its opening loops again.
 */
#include "framework/SoundManager.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/store/SettingsStore.h"
#include "engine/core/Transform.h"
#include "framework/Vibration.h"

using engine::AudioSource;
using engine::Log;

namespace Pellmoor {

ENGINE_REGISTER_COMPONENT(SoundManager);

namespace {

// Stored as 1 or 0; anything but 1 reads as off.
bool ReadSetting(const char* key, int defaultValue) {
    return engine::Settings().GetInt(key, defaultValue) == 1;
}

void WriteSetting(const char* key, bool isOn) {
    engine::Settings().SetInt(key, isOn ? 1 : 0);
}

}  // namespace

void SoundManager::SoundInfo::VisitFields(engine::FieldVisitor& v) {
    v.Field("id", id);
    v.Field("audioClip", audioClip);
    v.Field("type", type, {"SoundEffect", "Music"});
    v.Field("playAndLoopOnStart", playAndLoopOnStart);
    v.Field("clipVolume", clipVolume, engine::Range(0, 1));
}

void SoundManager::VisitFields(engine::FieldVisitor& v) {
    v.Field("soundInfos", soundInfos);
}

void SoundManager::Awake() {
    // Runs first to claim the slot. In a later copy it asks for the object's destruction and
    // returns, so the lines below still run there; Play tests IsDestroying() for that reason.
    MonoSingleton::Awake();
    playingAudioSources.clear();
    loopingAudioSources.clear();
    // With nothing stored yet, music starts off, while sound effects and vibration start on.
    isMusicOn = ReadSetting(kMusicKey, 0);
    isSoundEffectsOn = ReadSetting(kSoundKey, 1);
    isVibrateOn = ReadSetting(kVibrateKey, 1);
}

void SoundManager::Start() {
    for (const SoundInfo& info : soundInfos) {
        // Play drops the entries whose type is switched off; PlayAtStart starts those later, when
        // the player turns the type on.
        if (info.playAndLoopOnStart)
            Play(info.id, true, 0);
    }
}

void SoundManager::Update() {
    // The index moves on only when nothing was erased. If the first of [a, b, c] has ended,
    // erasing it puts b at index 0, and b is tested next with i still 0.
    for (std::size_t i = 0; i < playingAudioSources.size();) {
        AudioSource* source = playingAudioSources[i].audioSource.Get();
        // A source someone else destroyed has ended too.
        if (!source || !source->IsPlaying()) {
            // Has to precede the erase, which would leave this reference on another entry or past
            // the end.
            Release(playingAudioSources[i]);
            playingAudioSources.erase(playingAudioSources.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void SoundManager::Play(const std::string& id) {
    Play(id, false, 0);
}

void SoundManager::Play(const std::string& id, bool loop, float playDelay) {
    const SoundInfo* info = GetSoundInfo(id);
    if (!info) {
        Log::Error("[SoundManager] There is no Sound Info with the given id: " + id);
        return;
    }
    // The switch is tested only when a sound starts; sounds already playing are ended by
    // SetSoundTypeOnOff.
    if ((info->type == SoundType::SoundEffect && !isSoundEffectsOn) ||
        (info->type == SoundType::Music && !isMusicOn))
        return;
    // A later copy removes its own object in Awake and must not start a second music; any
    // manager on its way out would cut its sound at once.
    if (GetSceneObject()->IsDestroying())
        return;
    if (!info->audioClip)
        Log::Warning("[SoundManager] The Sound Info '" + id + "' has no audio clip; it plays silence");

    // A new source for every call lets the same id overlap itself, for example a hit sound
    // repeated before the first has ended.
    AudioSource* source = CreateAudioSource(id);
    source->clip = info->audioClip;
    source->loop = loop;
    source->SetVolume(info->clipVolume);
    // Play and PlayDelayed always start from the beginning of the clip.
    if (playDelay > 0)
        source->PlayDelayed(playDelay);
    else
        source->Play();

    (loop ? loopingAudioSources : playingAudioSources)
        .push_back({info->Handle(), source, info->id, info->type});
}

void SoundManager::Stop(const std::string& id) {
    // Ends every running copy of the id, looping or not; an id that is not playing is simply
    // ignored.
    StopAllSounds(id, playingAudioSources);
    StopAllSounds(id, loopingAudioSources);
}

void SoundManager::Stop(SoundType type) {
    StopAllSounds(type, playingAudioSources);
    StopAllSounds(type, loopingAudioSources);
}

void SoundManager::SetSoundTypeOnOff(SoundType type, bool isOn) {
    if (type == SoundType::Music) {
        // Leaving here when nothing changes also keeps PlayAtStart from laying a second copy of
        // each opening loop over the one already playing.
        if (isOn == isMusicOn)
            return;
        WriteSetting(kMusicKey, isOn);
        isMusicOn = isOn;
    } else if (type == SoundType::SoundEffect) {
        if (isOn == isSoundEffectsOn)
            return;
        WriteSetting(kSoundKey, isOn);
        isSoundEffectsOn = isOn;
    }

    if (isOn) {
        Log::Info("SoundManager ==> PlayAtStart");
        // The flag has to be set by now, since Play reads it and would otherwise turn these sounds
        // away. One-shots cut off earlier are not resumed.
        PlayAtStart(type);
    } else {
        Stop(type);
    }
}

void SoundManager::SwitchSoundSetting(SoundType soundType) {
    bool current = soundType == SoundType::Music ? isMusicOn : isSoundEffectsOn;
    SetSoundTypeOnOff(soundType, !current);
}

void SoundManager::SwitchVibrateSetting() {
    bool next = !isVibrateOn;
    // Nothing is started or stopped here; the new value counts from the next Vibrate() call.
    WriteSetting(kVibrateKey, next);
    isVibrateOn = next;
}

void SoundManager::Vibrate() {
    if (isVibrateOn)
        Vibration::Vibrate(kVibrateMilliseconds);
}

void SoundManager::PlayAtStart(SoundType type) {
    for (const SoundInfo& info : soundInfos) {
        if (info.type == type && info.playAndLoopOnStart)
            Play(info.id, true, 0);
    }
}

void SoundManager::StopAllSounds(const std::string& id, std::vector<PlayingSound>& sounds) {
    for (std::size_t i = 0; i < sounds.size();) {
        if (sounds[i].id == id) {
            Release(sounds[i]);
            sounds.erase(sounds.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void SoundManager::StopAllSounds(SoundType type, std::vector<PlayingSound>& sounds) {
    Log::Info("SoundManager ==> Stop all Sounds =>" + std::to_string(sounds.size()) + " = ");
    for (std::size_t i = 0; i < sounds.size();) {
        Log::Info("SoundManager ==> Stop all Sounds == " + sounds[i].id);
        // Compares the type saved with the entry when it started, so no lookup in soundInfos is
        // needed.
        if (sounds[i].type == type) {
            Log::Info("SoundManager ==> Stop all Sounds");
            Release(sounds[i]);
            sounds.erase(sounds.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

const SoundManager::SoundInfo* SoundManager::GetSoundInfo(const std::string& id) const {
    for (const SoundInfo& info : soundInfos) {
        // The first match wins when ids repeat. The pointer leads into soundInfos and holds only
        // while that vector is unchanged.
        if (info.id == id)
            return &info;
    }
    return nullptr;
}

AudioSource* SoundManager::CreateAudioSource(const std::string& id) {
    // Made in the manager's own scene, so the sound survives scene loads with it.
    engine::SceneObject* object = GetSceneObject()->GetScene()->CreateObject("sound_" + id);
    object->GetTransform()->SetParent(GetTransform(), false);
    return object->AddComponent<AudioSource>();
}

void SoundManager::Release(PlayingSound& sound) {
    // Empty when the source was destroyed elsewhere, which leaves nothing to stop. The list entry
    // itself is erased by the caller straight afterwards.
    if (AudioSource* source = sound.audioSource.Get()) {
        source->Stop();
        engine::Destroy(source->GetSceneObject());
    }
}

}  // namespace Pellmoor
