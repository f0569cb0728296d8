/*
 * Drives SoundManager through a real engine whose mixer runs on SDL's dummy device, with clips
 * synthesized into a temporary content folder. The tests advance time by stepping the engine and
 * then compare the manager's playing and looping lists, its child objects, the stored settings and
 * the exact log lines. Stopping a sound takes it off its list at once, but its object leaves only
 * at the end of the frame, so child checks follow a step. A separate test at the end loads the
 * shipped catalogue and checks its entries.
 */
#include "framework/SoundManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/content/Assets.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/store/SettingsStore.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIButton.h"
#include "framework/ButtonSound.h"
#include "framework/Vibration.h"
#include "services/FakeServices.h"

using namespace engine;
using Pellmoor::ButtonSound;
using Pellmoor::SoundManager;
using SoundType = SoundManager::SoundType;

namespace {

// Six of these frames make 0.1 s, the length of "blip"; the step counts in the tests are chosen
// from that.
constexpr float kFrame = 1 / 60.0f;

// A quiet mono tone as 16-bit PCM.
std::string Wav(float seconds) {
    const int rate = 22050;
    // 0.1 s gives 2205 frames and 0.5 s gives 11025; at one 16-bit channel a frame takes two
    // bytes, so "blip" carries 4410 bytes of samples.
    auto frames = static_cast<std::uint32_t>(std::lround(seconds * rate));
    std::string out;
    // WAV numbers are little-endian, so the lowest byte goes first whatever the host's byte order:
    // 22050 (0x5622) in four bytes is 22 56 00 00.
    auto le = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    out += "RIFF";
    // The RIFF size leaves out its own eight-byte header. The 36 covers "WAVE" (4), the fmt chunk
    // (8 + 16) and the data chunk's header (8), so "blip" gets 36 + 4410 = 4446.
    le(36 + frames * 2, 4);
    out += "WAVEfmt ";
    le(16, 4);
    // Format 1 is uncompressed PCM, and the 1 after it is the channel count. The rate, the bytes
    // per second, the bytes per frame and the bits per sample follow in the order the format
    // fixes.
    le(1, 2);
    le(1, 2);
    le(rate, 4);
    le(rate * 2, 4);
    le(2, 2);
    le(16, 2);
    out += "data";
    le(frames * 2, 4);
    // The peak of 3000 is well inside the 16-bit range of 32767. Going through int16 to uint16
    // keeps the two's complement bits of negative samples, of which the two low bytes are written.
    for (std::uint32_t f = 0; f < frames; ++f)
        le(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(3000 * std::sin(0.06 * f)))), 2);
    return out;
}

// Opens the engine's mixer on the dummy device, whatever the environment says.
void AddAudio(Engine& engine) {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    // The text is copied because setenv may invalidate the pointer getenv returned. An empty
    // optional records that the variable was unset, which differs from being set to an empty
    // string and is restored with unsetenv.
    std::optional<std::string> saved = driver ? std::optional<std::string>(driver) : std::nullopt;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The override has to be in place while the audio system is added; straight afterwards the
    // process gets its own value back.
    engine.AddSystem<AudioSystem>();
    if (saved)
        ::setenv("SDL_AUDIODRIVER", saved->c_str(), 1);
    else
        ::unsetenv("SDL_AUDIODRIVER");
}

// Follows soundInfo without a check, so it is only for sounds whose catalogue entry still exists.
// After soundInfos has been assigned again the entry reads as absent and this must not be called
// on those sounds.
std::vector<std::string> Ids(const std::vector<SoundManager::PlayingSound>& sounds) {
    std::vector<std::string> ids;
    for (const auto& s : sounds)
        ids.push_back(s.soundInfo->id);
    return ids;
}

// Keeps the text and the order but drops the level; a test that cares about the level checks it
// separately.
std::vector<std::string> Lines(const LogCapture& log) {
    std::vector<std::string> lines;
    for (const auto& line : log.Lines())
        lines.push_back(line.text);
    return lines;
}

// A catalogue of two clips, "blip" (0.1 s) and "tune" (0.5 s), in a content folder of its own.
class SoundManagerTest : public ::testing::Test {
protected:
    SoundManagerTest() {
        // The process id keeps test processes that run at the same time from writing to, or
        // deleting, one another's folder.
        root = std::filesystem::path(testing::TempDir()) / ("sound-manager-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "sounds");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a clip can be loaded from it.
        std::ofstream(root / "sounds/blip.wav", std::ios::binary) << Wav(0.1f);
        std::ofstream(root / "sounds/tune.wav", std::ios::binary) << Wav(0.5f);
        oldRoot = Content::Root();
        Content::SetRoot(root.string());
        AddAudio(engine);
    }
    ~SoundManagerTest() override {
        // This body runs before the members are destroyed, so the engine still exists while the
        // root is switched back and the folder removed.
        Content::SetRoot(oldRoot);
        std::filesystem::remove_all(root);
    }

    SoundManager::SoundInfo Info(const std::string& id, const std::string& clip, SoundType type,
                                 bool loopOnStart, float volume) {
        SoundManager::SoundInfo info;
        info.id = id;
        // The clip is asked for by bare name: "blip" finds sounds/blip.wav under the root. That
        // works only after the constructor has set the root, so the catalogue is built inside the
        // tests and not in a member initializer.
        info.audioClip = engine.GetAssets().Load<AudioClip>(clip);
        info.type = type;
        info.playAndLoopOnStart = loopOnStart;
        info.clipVolume = volume;
        return info;
    }
    // "coin" twice (the second must never play), a looping effect and a looping music that
    // start with the manager, and a music that plays once.
    std::vector<SoundManager::SoundInfo> Catalogue() {
        // Tests rely on this order: the "coin" that plays is entry 0, and an entry appended to
        // these five gets index 5. The two "coin" entries differ in clip, type and volume, so
        // picking the wrong one shows.
        return {Info("coin", "blip", SoundType::SoundEffect, false, 0.45f),
                Info("coin", "tune", SoundType::Music, false, 0.9f),
                Info("hum", "tune", SoundType::SoundEffect, true, 1),
                Info("music_loop", "tune", SoundType::Music, true, 0.5f),
                Info("jingle", "blip", SoundType::Music, false, 1)};
    }
    // Created the way a scene creates it: the catalogue is in place before Awake.
    SoundManager* MakeManager(Scene& in) {
        SceneObject* object = in.CreateObject("SoundManager");
        object->SetActive(false);
        auto* manager = object->AddComponent<SoundManager>();
        manager->soundInfos = Catalogue();
        // Awake runs here, but the looping entries wait for the next engine step. A test that
        // needs "hum" in the lists steps once first, and one that plays something before stepping
        // finds its own sound ahead of "hum".
        object->SetActive(true);
        return manager;
    }
    SoundManager* MakeManager() { return MakeManager(scene); }

    void Steps(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.Step(kFrame);
    }
    // The sound objects under the manager, by name.
    static std::vector<std::string> Children(const SoundManager& manager) {
        std::vector<std::string> names;
        for (Transform* child : manager.GetTransform()->Children())
            names.push_back(child->GetSceneObject()->Name());
        return names;
    }
    // The raw pointer is good only while the sound's object lives, so it must not be used after
    // the step that follows a stop.
    static AudioSource* Source(const SoundManager::PlayingSound& sound) { return sound.audioSource.Get(); }

    std::filesystem::path root;
    std::string oldRoot;
    // Members are built in this order and destroyed in reverse: the log comes before the engine,
    // so it spans the engine's whole life, while the fakes and the scene need the engine to exist
    // already.
    LogCapture log;
    Engine engine;
    services::FakeServices fakes{&engine};
    Scene& scene = engine.CreateScene("Main");
};

// ---- settings ----

struct StoredSettings {
    // An empty optional means the key is left out of the store, which is a different case from a
    // stored 0. The bools below are the states expected for those inputs.
    std::optional<int> music, sound, vibrate;
    bool musicOn, soundOn, vibrateOn;
};

class SoundManagerSettingsTest : public SoundManagerTest,
                                 public ::testing::WithParamInterface<StoredSettings> {};

TEST_P(SoundManagerSettingsTest, ReadAtCreationOnlyOneMeansOn) {
    const StoredSettings& c = GetParam();
    SettingsStore& store = engine.Settings();
    // The keys must be written before the manager is made, since it takes its switches from the
    // store at creation.
    if (c.music)
        store.SetInt("_set_music", *c.music);
    if (c.sound)
        store.SetInt("_set_sound", *c.sound);
    if (c.vibrate)
        store.SetInt("_set_vibrate", *c.vibrate);

    SoundManager* manager = MakeManager();
    EXPECT_EQ(manager->IsMusicOn(), c.musicOn);
    EXPECT_EQ(manager->IsSoundEffectsOn(), c.soundOn);
    EXPECT_EQ(manager->IsVibrateOn(), c.vibrateOn);
    // Reading writes nothing.
    EXPECT_EQ(store.HasKey("_set_music"), c.music.has_value());
    EXPECT_EQ(store.HasKey("_set_sound"), c.sound.has_value());
    EXPECT_EQ(store.HasKey("_set_vibrate"), c.vibrate.has_value());
}

// With nothing stored, music is off while effects and vibration are on. The third row holds 2, 2
// and -1, and all three read as off: a nonzero value is not enough, it has to be exactly 1.
INSTANTIATE_TEST_SUITE_P(Stored, SoundManagerSettingsTest,
                         ::testing::Values(StoredSettings{{}, {}, {}, false, true, true},
                                           StoredSettings{1, 0, 0, true, false, false},
                                           StoredSettings{2, 2, -1, false, false, false},
                                           StoredSettings{0, 1, 1, false, true, true}));

TEST_F(SoundManagerTest, Defaults_EffectsSoundMusicDoesNotAndOnlyLoopingEffectsStart) {
    SoundManager* manager = MakeManager();
    Steps(1);
    // "hum" and "music_loop" are both marked to start by themselves; only the effect does, because
    // music is off by default.
    EXPECT_EQ(Ids(manager->LoopingAudioSources()), (std::vector<std::string>{"hum"}));

    manager->Play("music_loop");
    // Asking for a loop makes no difference: a sound whose type is off joins neither list, and the
    // count at the end shows that this logs no warning or error.
    manager->Play("jingle", true, 0);
    EXPECT_TRUE(manager->PlayingAudioSources().empty());
    EXPECT_EQ(manager->LoopingAudioSources().size(), 1u);

    manager->Play("coin");
    ASSERT_EQ(manager->PlayingAudioSources().size(), 1u);
    EXPECT_TRUE(Source(manager->PlayingAudioSources()[0])->IsPlaying());
    EXPECT_EQ(log.CountOf(LogLevel::Error) + log.CountOf(LogLevel::Warning), 0);
}

// ---- playing and clean-up ----

TEST_F(SoundManagerTest, TwoQuickPlaysOfOneId_SoundTogetherFromTheFirstEntryThenBothGo) {
    SoundManager* manager = MakeManager();
    Steps(1);
    manager->Play("coin");
    manager->Play("coin");
    EXPECT_EQ(Children(*manager), (std::vector<std::string>{"sound_hum", "sound_coin", "sound_coin"}));
    ASSERT_EQ(Ids(manager->PlayingAudioSources()), (std::vector<std::string>{"coin", "coin"}));
    const auto& first = manager->PlayingAudioSources()[0];
    const auto& second = manager->PlayingAudioSources()[1];
    EXPECT_NE(Source(first), Source(second));
    for (const auto* sound : {&first, &second}) {
        AudioSource* source = Source(*sound);
        // Compares addresses, not ids, because the second "coin" entry has the same id.
        EXPECT_EQ(sound->soundInfo, &manager->soundInfos[0]);
        EXPECT_EQ(source->clip.Name(), "blip");
        EXPECT_FALSE(source->loop);
        EXPECT_FLOAT_EQ(source->Volume(), 0.45f);
        EXPECT_TRUE(source->IsPlaying());
        EXPECT_EQ(source->GetTransform()->Parent(), manager->GetTransform());
    }

    // Four frames are about 0.067 s of a 0.1 s clip, so both sounds are still running.
    Steps(4);  // into the clip
    EXPECT_EQ(manager->PlayingAudioSources().size(), 2u);
    // Both neighbours end in the same frame, so removing the first during the clean-up must not
    // make it skip the second.
    engine.Step(0.2f);  // one long frame past their end: both go in it
    EXPECT_TRUE(manager->PlayingAudioSources().empty());
    EXPECT_EQ(Children(*manager), (std::vector<std::string>{"sound_hum"}));
}

TEST_F(SoundManagerTest, LoopingSoundIsNeverCleanedUpButStopByIdRemovesIt) {
    SoundManager* manager = MakeManager();
    // Played before the first step, so it takes index 0 ahead of "hum", and the lookups below
    // depend on that.
    manager->Play("coin", true, 0);
    ASSERT_EQ(Ids(manager->LoopingAudioSources()), (std::vector<std::string>{"coin"}));
    EXPECT_TRUE(Source(manager->LoopingAudioSources()[0])->loop);

    Steps(60);  // ten times the clip
    ASSERT_EQ(Ids(manager->LoopingAudioSources()), (std::vector<std::string>{"coin", "hum"}));
    AudioSource* looping = Source(manager->LoopingAudioSources()[0]);
    EXPECT_TRUE(looping->IsPlaying());

    manager->Play("coin");
    // With a 2 s delay this one is still waiting when Stop comes, so the stop has to cover a
    // waiting, a sounding and a looping "coin" in one call.
    manager->Play("coin", false, 2);
    log.Clear();
    manager->Stop("coin");
    EXPECT_TRUE(manager->PlayingAudioSources().empty());
    EXPECT_EQ(Ids(manager->LoopingAudioSources()), (std::vector<std::string>{"hum"}));
    EXPECT_FALSE(looping->IsPlaying());  // stopped at once; the object goes at the end of the frame
    Steps(1);
    EXPECT_EQ(Children(*manager), (std::vector<std::string>{"sound_hum"}));
    // Stopping by id writes no log lines, unlike stopping by type.
    EXPECT_TRUE(log.Lines().empty());
}

// A new catalogue (a reload) leaves the sounds already started playing: their entries read as
// absent, and they still stop by id and by type.
TEST_F(SoundManagerTest, ReloadedCatalogue_StartedSoundsLoseTheirEntryButStillStop) {
    SoundManager* manager = MakeManager();
    Steps(1);
    manager->Play("coin");
    ASSERT_EQ(manager->PlayingAudioSources().size(), 1u);
    ASSERT_EQ(manager->LoopingAudioSources().size(), 1u);
    // Longer than before: the entries move, so a pointer into the old ones would dangle.
    std::vector<SoundManager::SoundInfo> reloaded = Catalogue();
    reloaded.push_back(Info("chime", "blip", SoundType::SoundEffect, false, 1));
    // The assignment replaces the entries that the two running sounds came from, so their links
    // have to turn empty instead of pointing at old memory.
    manager->soundInfos = reloaded;
    for (const auto* sounds : {&manager->PlayingAudioSources(), &manager->LoopingAudioSources()}) {
        ASSERT_EQ(sounds->size(), 1u);
        EXPECT_FALSE(sounds->front().soundInfo);
        EXPECT_TRUE(Source(sounds->front())->IsPlaying());
    }

    // The sound no longer has an entry to ask, so its id must be known without going through
    // soundInfo; the stop by type below needs the same for the type.
    manager->Stop("coin");
    EXPECT_TRUE(manager->PlayingAudioSources().empty());
    manager->Stop(SoundType::SoundEffect);
    EXPECT_TRUE(manager->LoopingAudioSources().empty());
    manager->Play("chime");
    ASSERT_EQ(manager->PlayingAudioSources().size(), 1u);
    EXPECT_EQ(manager->PlayingAudioSources()[0].soundInfo, &manager->soundInfos[5]);

    // Assigned over in place (same length) counts as a reload too.
    manager->soundInfos = reloaded;
    // With an equal length the vector can reuse its storage, so the old address may still hold a
    // valid entry. The link must read as absent all the same, which an address check alone would
    // not give.
    EXPECT_FALSE(manager->PlayingAudioSources()[0].soundInfo);
    Steps(1);
    // The stopped "coin" and "hum" are gone after the step, while "chime", one frame into its 0.1
    // s, plays on without an entry.
    EXPECT_EQ(Children(*manager), (std::vector<std::string>{"sound_chime"}));
}

TEST_F(SoundManagerTest, PositiveDelayOnlyDelaysTheStart_TheSoundIsListedAtOnce) {
    SoundManager* manager = MakeManager();
    manager->Play("coin", false, 0.5f);
    manager->Play("coin", false, -1);  // 0 or less: at once
    ASSERT_EQ(manager->PlayingAudioSources().size(), 2u);
    AudioSource* delayed = Source(manager->PlayingAudioSources()[0]);
    // A source that is still waiting already reports that it is playing. Clean-up that looks for
    // finished sources therefore leaves it alone.
    EXPECT_TRUE(delayed->IsPlaying());

    Steps(18);  // 0.3 s: the undelayed one is over, the delayed one still waits
    EXPECT_EQ(manager->PlayingAudioSources().size(), 1u);
    EXPECT_EQ(Source(manager->PlayingAudioSources()[0]), delayed);
    // The position stays at 0 during the wait, so it tells waiting from sounding where IsPlaying
    // cannot.
    EXPECT_FLOAT_EQ(delayed->Time(), 0);

    // 18 + 15 = 33 frames are 0.55 s, so about 0.05 s of the clip has played; the check asks for
    // just over 0.02 s to leave room for how the mixer advances.
    Steps(15);  // 0.55 s: playing
    ASSERT_EQ(manager->PlayingAudioSources().size(), 1u);
    EXPECT_GT(delayed->Time(), 0.02f);
    Steps(6);  // 0.65 s: past 0.5 + 0.1
    EXPECT_TRUE(manager->PlayingAudioSources().empty());
}

TEST_F(SoundManagerTest, UnknownId_PlayLogsTheErrorAndStopSaysNothing) {
    SoundManager* manager = MakeManager();
    Steps(1);
    log.Clear();
    // The loop flag and the delay are set to show that the id is looked up first: the one result
    // is the error, with no list entry and no child object.
    manager->Play("no_such_sound", true, 0.5f);
    EXPECT_EQ(
        Lines(log),
        (std::vector<std::string>{"[SoundManager] There is no Sound Info with the given id: no_such_sound"}));
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_TRUE(manager->PlayingAudioSources().empty());
    EXPECT_EQ(Children(*manager), (std::vector<std::string>{"sound_hum"}));

    log.Clear();
    manager->Stop("no_such_sound");
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(manager->LoopingAudioSources().size(), 1u);
}

// ---- stopping by type and switching types ----

TEST_F(SoundManagerTest, StopByType_LogsEveryListAndEntryItLooksAt) {
    // Music has to be on before the manager is created, or "music_loop" and both "jingle" plays
    // would be left out.
    engine.Settings().SetInt("_set_music", 1);
    SoundManager* manager = MakeManager();
    Steps(1);
    ASSERT_EQ(Ids(manager->LoopingAudioSources()), (std::vector<std::string>{"hum", "music_loop"}));
    // Two neighbours that both go: the second moves into the first one's place and is still seen.
    manager->Play("jingle");
    manager->Play("jingle");
    manager->Play("coin");

    log.Clear();
    manager->Stop(SoundType::Music);
    // The playing list comes first, then the looping one. A list opens with its size before
    // removals, here 3 and then 2. An entry logs its id when looked at, followed by a bare line if
    // it is stopped, so "coin" and "hum" have no bare line after them.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{
                              "SoundManager ==> Stop all Sounds =>3 = ",
                              "SoundManager ==> Stop all Sounds == jingle",
                              "SoundManager ==> Stop all Sounds",
                              "SoundManager ==> Stop all Sounds == jingle",
                              "SoundManager ==> Stop all Sounds",
                              "SoundManager ==> Stop all Sounds == coin",
                              "SoundManager ==> Stop all Sounds =>2 = ",
                              "SoundManager ==> Stop all Sounds == hum",
                              "SoundManager ==> Stop all Sounds == music_loop",
                              "SoundManager ==> Stop all Sounds",
                          }));
    EXPECT_EQ(log.CountOf(LogLevel::Info), static_cast<int>(log.Lines().size()));
    EXPECT_EQ(Ids(manager->PlayingAudioSources()), (std::vector<std::string>{"coin"}));
    EXPECT_EQ(Ids(manager->LoopingAudioSources()), (std::vector<std::string>{"hum"}));
    Steps(1);
    EXPECT_EQ(Children(*manager), (std::vector<std::string>{"sound_hum", "sound_coin"}));

    manager->Stop(SoundType::SoundEffect);
    log.Clear();
    manager->Stop(SoundType::Music);
    // Empty lists still write their size line, so a stop with nothing to do gives exactly two
    // lines.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"SoundManager ==> Stop all Sounds =>0 = ",
                                                    "SoundManager ==> Stop all Sounds =>0 = "}));
}

TEST_F(SoundManagerTest, SwitchingEffectsOff_StoresAndStopsThemAtOnce_OnRestartsTheirLoops) {
    SoundManager* manager = MakeManager();
    Steps(1);
    manager->Play("coin");
    log.Clear();

    manager->SetSoundTypeOnOff(SoundType::SoundEffect, false);
    EXPECT_FALSE(manager->IsSoundEffectsOn());
    EXPECT_TRUE(engine.Settings().HasKey("_set_sound"));
    // The fallback of -1 could not be mistaken for a stored 0, so this proves that the value was
    // written.
    EXPECT_EQ(engine.Settings().GetInt("_set_sound", -1), 0);
    EXPECT_TRUE(manager->PlayingAudioSources().empty());
    EXPECT_TRUE(manager->LoopingAudioSources().empty());
    // Only the size lines contain "Sounds =>"; the entry lines have "Sounds ==" instead. Two of
    // them, one per list, mean that the stop ran exactly once.
    int listLines = 0;
    for (const auto& line : Lines(log))
        listLines += line.find("Sounds =>") != std::string::npos;
    EXPECT_EQ(listLines, 2);

    log.Clear();
    // Setting the state it already has does nothing: a second stop would have logged two size
    // lines.
    manager->SetSoundTypeOnOff(SoundType::SoundEffect, false);
    manager->Play("coin");  // off: silently not played
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(manager->PlayingAudioSources().empty());
    Steps(1);
    EXPECT_TRUE(Children(*manager).empty());

    manager->SwitchSoundSetting(SoundType::SoundEffect);
    EXPECT_TRUE(manager->IsSoundEffectsOn());
    EXPECT_EQ(engine.Settings().GetInt("_set_sound", -1), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "SoundManager ==> PlayAtStart"));
    // Only this type's looping entries; music stays off.
    EXPECT_EQ(Ids(manager->LoopingAudioSources()), (std::vector<std::string>{"hum"}));
    EXPECT_FALSE(manager->IsMusicOn());
}

TEST_F(SoundManagerTest, SwitchingMusicOn_StoresAndStartsItsLoopingEntries) {
    SoundManager* manager = MakeManager();
    Steps(1);
    log.Clear();

    manager->SetSoundTypeOnOff(SoundType::Music, true);
    EXPECT_TRUE(manager->IsMusicOn());
    EXPECT_EQ(engine.Settings().GetInt("_set_music", -1), 1);
    // This single line also shows that switching on stops nothing first; "hum" keeps its place and
    // "music_loop" is added after it.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"SoundManager ==> PlayAtStart"}));
    ASSERT_EQ(Ids(manager->LoopingAudioSources()), (std::vector<std::string>{"hum", "music_loop"}));
    AudioSource* music = Source(manager->LoopingAudioSources()[1]);
    EXPECT_TRUE(music->loop);
    EXPECT_EQ(music->clip.Name(), "tune");
    EXPECT_FLOAT_EQ(music->Volume(), 0.5f);
    // 90 frames are 1.5 s, three times the 0.5 s clip, so the source must have wrapped round.
    Steps(90);  // longer than the clip
    EXPECT_TRUE(music->IsPlaying());

    manager->SwitchSoundSetting(SoundType::Music);
    EXPECT_FALSE(manager->IsMusicOn());
    EXPECT_EQ(engine.Settings().GetInt("_set_music", -1), 0);
    EXPECT_EQ(Ids(manager->LoopingAudioSources()), (std::vector<std::string>{"hum"}));
}

// ---- lifetime ----

TEST_F(SoundManagerTest, SoundsLiveWithTheManagerThroughASceneUnload_ALaterCopyStartsNothing) {
    SoundManager* manager = MakeManager();
    Steps(1);
    manager->Play("coin");
    AudioSource* coin = Source(manager->PlayingAudioSources()[0]);
    // The sound's object is in the persistent scene along with the manager, so unloading "Main"
    // leaves it alone.
    EXPECT_EQ(coin->GetSceneObject()->GetScene(), &engine.PersistentScene());

    engine.UnloadScene(&scene);
    Scene& next = engine.CreateScene("Next");
    log.Clear();
    SoundManager* duplicate = MakeManager(next);
    // The duplicate still exists until the end of the frame and can be called, but it must not
    // make a sound in that time.
    duplicate->Play("coin");
    EXPECT_TRUE(duplicate->PlayingAudioSources().empty());
    Steps(1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[SingletonComponent] Instance already set"));
    EXPECT_EQ(SoundManager::Instance(), manager);
    EXPECT_TRUE(coin->IsPlaying());
    EXPECT_EQ(Children(*manager), (std::vector<std::string>{"sound_hum", "sound_coin"}));
    // Counts across the loaded scenes and not just under the manager, so a "hum" started by the
    // duplicate would be found wherever it was placed.
    int hums = 0;
    for (Scene* loaded : engine.LoadedScenes())
        for (const auto& object : loaded->Objects())
            hums += object->Name() == "sound_hum";
    EXPECT_EQ(hums, 1);

    // With the one frame stepped above this makes seven, about 0.117 s, so the 0.1 s clip has run
    // out and the surviving manager still cleans up.
    Steps(6);
    EXPECT_TRUE(manager->PlayingAudioSources().empty());
    EXPECT_EQ(Children(*manager), (std::vector<std::string>{"sound_hum"}));
}

// ---- vibration ----

TEST_F(SoundManagerTest, Vibrate_OnlyWhenOn_ThroughTheHostBridge) {
    SoundManager* manager = MakeManager();
    manager->Vibrate();
    EXPECT_EQ(fakes.host->vibrations, (std::vector<std::int64_t>{50}));

    manager->SwitchVibrateSetting();
    EXPECT_FALSE(manager->IsVibrateOn());
    EXPECT_EQ(engine.Settings().GetInt("_set_vibrate", -1), 0);
    manager->Vibrate();
    // The count stays at 1 because the request is dropped before the bridge; switching back on
    // does not replay it.
    EXPECT_EQ(fakes.host->vibrations.size(), 1u);

    manager->SwitchVibrateSetting();
    EXPECT_TRUE(manager->IsVibrateOn());
    EXPECT_EQ(engine.Settings().GetInt("_set_vibrate", -1), 1);
    manager->Vibrate();
    EXPECT_EQ(fakes.host->vibrations, (std::vector<std::int64_t>{50, 50}));
    EXPECT_TRUE(fakes.host->patterns.empty());
    // Switching vibration off only blocks later requests and sends no cancel.
    EXPECT_EQ(fakes.host->cancels, 0);
}

// These calls work without a SoundManager and do not look at its vibrate switch; they reach the
// bridge in call order with their values unchanged.
TEST_F(SoundManagerTest, Vibration_HandsEveryRequestToTheBridge) {
    Pellmoor::Vibration::Vibrate();
    Pellmoor::Vibration::Vibrate(120);
    Pellmoor::Vibration::Vibrate({0, 80, 40, 80}, 2);
    Pellmoor::Vibration::Cancel();
    EXPECT_EQ(fakes.host->vibrations,
              (std::vector<std::int64_t>{Pellmoor::Vibration::kDefaultMilliseconds, 120}));
    EXPECT_EQ(fakes.host->patterns, (std::vector<services::FakeHostBridge::Pattern>{{{0, 80, 40, 80}, 2}}));
    EXPECT_EQ(fakes.host->cancels, 1);
    EXPECT_TRUE(Pellmoor::Vibration::HasVibrator());
    // Changing the fake after a first answer shows that the value is asked for again on a later
    // call and not cached.
    fakes.host->hasVibrator = false;
    EXPECT_FALSE(Pellmoor::Vibration::HasVibrator());
}

// ---- button sound ----

TEST_F(SoundManagerTest, ButtonSound_PlaysItsIdOnClickAndNothingWithoutAManager) {
    SceneObject* object = scene.CreateObject("PlayButton");
    // Kept inactive until both components and the id are in place, so that ButtonSound wakes up
    // with its Button already there.
    object->SetActive(false);
    auto* button = object->AddComponent<Button>();
    auto* sound = object->AddComponent<ButtonSound>();
    sound->soundId = "coin";
    object->SetActive(true);

    // A missing manager is an ordinary case here: the click must not leave even a warning behind.
    button->Click();  // no manager yet
    EXPECT_TRUE(log.Lines().empty());

    SoundManager* manager = MakeManager();
    button->Click();
    EXPECT_EQ(Ids(manager->PlayingAudioSources()), (std::vector<std::string>{"coin"}));
    EXPECT_FALSE(manager->PlayingAudioSources()[0].audioSource->loop);

    // Removed alone, it leaves the button without its listener.
    engine.Destroy(sound);
    Steps(1);
    EXPECT_EQ(button->onClick.ListenerCount(), 0u);
    button->Click();
    // The one sound left is from the earlier click, a single frame into its clip; this click added
    // none.
    EXPECT_EQ(manager->PlayingAudioSources().size(), 1u);
}

TEST_F(SoundManagerTest, ButtonSound_WithoutAButtonSaysWhere) {
    SceneObject* object = scene.CreateObject("Label");
    object->AddComponent<ButtonSound>();
    // The object is active, so the error comes as soon as the component is added, without a step.
    // It names the object so that the faulty one can be found in a scene.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[ButtonSound] 'Label' has no Button"));
}

}  // namespace

// ---- the shipped catalogue ----

TEST(SoundCatalogue, HoldsEveryIdOfTheGameWithItsClip_MusicLoopsOnlyWhenSwitchedOn) {
    std::string oldRoot = Content::Root();
    Content::SetRoot(CORVANE_CONTENT_DIR);
    {
        LogCapture log;
        Engine engine;
        services::FakeServices fakes(&engine);
        AddAudio(engine);
        engine.CreateScene("Main");
        AssetRef<Template> catalogue = engine.GetAssets().Load<Template>("SoundManager");
        ASSERT_TRUE(catalogue);
        SceneObject* object = engine.Instantiate(*catalogue);
        auto* manager = object->GetComponent<SoundManager>();
        ASSERT_NE(manager, nullptr);

        const std::set<std::string> expected = {
            "knife_throw",     "knife_hitted", "apple_hitted", "trunk_hitted",       "trunk_hitted_last",
            "level_cleared",   "coin",         "button_click", "select_item_locked", "select_item_confirm",
            "shield_hitted",   "shield_break", "cog_hitted",   "cog_break",          "millstone_hitted",
            "millstone_break", "ice_hitted",   "ice_break",    "music_loop"};
        std::set<std::string> ids;
        for (const auto& info : manager->soundInfos) {
            // The manager plays the first entry with a given id, so a repeated id would be an
            // entry that can never be heard.
            EXPECT_TRUE(ids.insert(info.id).second) << "twice: " << info.id;
            // Asserts rather than expects, because the next line dereferences the clip.
            ASSERT_TRUE(info.audioClip) << info.id;
            EXPECT_GT(info.audioClip->Length(), 0) << info.id;
            EXPECT_GT(info.clipVolume, 0) << info.id;
            // "music_loop" is expected to be the only music and the only entry that starts by
            // itself; this is why nothing loops after the first step below.
            bool music = info.id == "music_loop";
            EXPECT_EQ(info.type, music ? SoundType::Music : SoundType::SoundEffect) << info.id;
            EXPECT_EQ(info.playAndLoopOnStart, music) << info.id;
        }
        // Comparing whole sets catches an extra id as well as a missing one.
        EXPECT_EQ(ids, expected);

        // Looping entries start in the first step, so without it the empty list would prove
        // nothing.
        engine.Step(kFrame);
        EXPECT_TRUE(manager->LoopingAudioSources().empty());  // music is off on a first run
        manager->SetSoundTypeOnOff(SoundType::Music, true);
        EXPECT_EQ(Ids(manager->LoopingAudioSources()), (std::vector<std::string>{"music_loop"}));
        EXPECT_EQ(log.CountOf(LogLevel::Error), 0);
    }
    Content::SetRoot(oldRoot);
}
