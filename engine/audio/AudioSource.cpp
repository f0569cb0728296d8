/*
 * Plays a clip as a small state machine on the game clock: stopped, waiting for its start time, or
 * playing. Play and PlayDelayed both go through Schedule, which drops the current play and starts
 * the new one at once or leaves it for Update. The voice only carries the sound; state, start time
 * and length decide the rest, so an empty voice changes nothing.
 */
#include "engine/audio/AudioSource.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneObject.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(AudioSource);

namespace {

AudioSystem* System() {
    AudioSystem* system = Engine::Current().GetSystem<AudioSystem>();
    // Remembers the engine last warned about, so the warning is not repeated on every play.
    static const Engine* warnedFor = nullptr;
    if (!system && warnedFor != &Engine::Current()) {
        warnedFor = &Engine::Current();
        Log::Warning("AudioSource: the engine has no AudioSystem; sounds are silent");
    }
    return system;
}

}  // namespace

void AudioSource::VisitFields(FieldVisitor& v) {
    v.Field("clip", clip);
    v.Field("loop", loop);
    v.Field("volume", volume, Range(0, 1));
    v.Field("playOnAwake", playOnAwake);
}

double AudioSource::Now() {
    return Engine::Current().Time().time;
}

void AudioSource::SetVolume(float value) {
    volume = value > 0 ? std::min(value, 1.0f) : 0.0f;
    if (voice)
        if (AudioSystem* system = Engine::Current().GetSystem<AudioSystem>())
            system->SetVolume(voice, volume);
}

void AudioSource::Play() {
    Schedule(Now());
}

void AudioSource::PlayDelayed(float seconds) {
    Schedule(Now() + std::max(0.0f, seconds));
}

void AudioSource::Schedule(double at) {
    Release(true);
    state = State::Stopped;
    if (!IsActiveAndEnabled()) {
        std::string name = GetSceneObject() ? GetSceneObject()->Name() : "";
        Log::Warning("AudioSource on '" + name + "' is disabled and cannot play");
        return;
    }
    if (!clip || clip->Length() <= 0)
        return;
    // Copies for this play: changing clip or loop later does not move its end.
    playing = clip.Shared();
    looping = loop;
    length = playing->Length();
    startAt = at;
    state = State::Waiting;
    if (at <= Now())
        StartVoice();
}

void AudioSource::StartVoice() {
    state = State::Playing;
    if (AudioSystem* system = System())
        voice = system->Start(playing, looping, volume);
}

void AudioSource::Stop() {
    Release(true);
    state = State::Stopped;
}

void AudioSource::Release(bool halt) {
    if (voice) {
        if (AudioSystem* system = Engine::Current().GetSystem<AudioSystem>()) {
            if (halt)
                system->Halt(voice);
            else
                system->Finish(voice);
        }
    }
    // The mixer's slot holds its own reference to the clip, so the end can ring out after this one
    // is dropped.
    voice = {};
    playing.reset();
}

bool AudioSource::ReachedEnd(double now) const {
    return state == State::Playing && !looping && now >= startAt + length - 1e-9;
}

bool AudioSource::IsPlaying() const {
    if (state == State::Stopped)
        return false;
    return !ReachedEnd(Now());
}

float AudioSource::Time() const {
    if (state != State::Playing)
        return 0;
    double elapsed = Now() - startAt;
    // With a 2 s clip, 5 s after the start gives 1. Schedule refuses a length of 0, for which fmod
    // has no result.
    if (looping)
        return static_cast<float>(std::fmod(elapsed, static_cast<double>(length)));
    return ReachedEnd(Now()) ? 0.0f : static_cast<float>(elapsed);
}

void AudioSource::OnEnable() {
    if (playOnAwake)
        Play();
}

void AudioSource::Update() {
    double now = Now();
    if (state == State::Waiting && now >= startAt - 1e-9)
        StartVoice();
    // Checked after the start above, so a delayed clip that ended within the frame starts and
    // finishes in one Update.
    if (ReachedEnd(now)) {
        Release(false);
        state = State::Stopped;
    }
}

void AudioSource::OnDisable() {
    // The end may have passed since the last Update; such a play rings out, while one cut short is
    // halted.
    Release(!ReachedEnd(Now()));
    state = State::Stopped;
}

}  // namespace engine
