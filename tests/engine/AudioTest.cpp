/*
 * Checks that sounds play, loop, wait and end by the game clock, whether or not a mixer is running
 * behind them. The fixture writes small WAV files into a folder of its own, points the content
 * root there and opens the audio system under a chosen SDL driver; tests then start sources and
 * step the engine in frames of 1/60 s. What a source reports follows stepped time, while the mixer
 * runs in real time, and the later tests cover the cases where the two disagree or the device goes
 * away.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/content/Assets.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace engine;

namespace {

constexpr float kFrame = 1 / 60.0f;

// A few milliseconds of a quiet tone as 8- or 16-bit PCM.
std::string Wav(float seconds, int channels = 1, int rate = 44100, int bits = 16) {
    int bytesPerSample = bits / 8;
    // Rounding to whole frames shifts the length by about half a frame at most: 0.075 s at 44100
    // Hz is about 3307.5 frames, so the file is some 0.00001 s off, well inside the 1e-4 the tests
    // allow.
    auto frames = static_cast<std::uint32_t>(std::lround(seconds * rate));
    std::uint32_t dataBytes = frames * static_cast<std::uint32_t>(channels * bytesPerSample);
    std::string out;
    // RIFF numbers are little-endian; shifting writes the low byte first whatever the machine's
    // own order.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint32_t v) {
        for (int i = 0; i < 2; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    out += "RIFF";
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the format chunk and 8 of the
    // data header make 36, plus the samples.
    u32(36 + dataBytes);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(static_cast<std::uint32_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * channels * bytesPerSample));
    u16(static_cast<std::uint32_t>(channels * bytesPerSample));
    u16(static_cast<std::uint32_t>(bits));
    out += "data";
    u32(dataBytes);
    for (std::uint32_t f = 0; f < frames; ++f) {
        double v = 0.1 * std::sin(2 * 3.14159265 * 440.0 * f / rate);
        for (int c = 0; c < channels; ++c) {
            // Eight-bit WAV samples are unsigned around 128, so silence is 128 and this tone stays
            // within 115 to 141; 16-bit ones are signed.
            if (bits == 8)
                out.push_back(static_cast<char>(128 + std::lround(v * 127)));
            else
                u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
        }
    }
    return out;
}

// Content with a few clips; the engine opens the mixer under the dummy driver, or no device
// at all when `withoutDevice`.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override { Open(false); }
    void Open(bool withoutDevice) {
        // The process id keeps test processes running side by side out of each other's files,
        // which TearDown deletes.
        root = std::filesystem::path(testing::TempDir()) / ("audio-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "sounds");
        std::filesystem::create_directories(root / "templates");
        Write("sounds/blip.wav", Wav(0.075f));
        Write("sounds/tick.wav", Wav(0.05f));
        Write("sounds/long.wav", Wav(1.0f, 2));
        Write("sounds/broken.wav", "RIFX0000not a sound");
        oldRoot = Content::Root();
        Content::SetRoot(root.string());

        // The value is copied because setenv may invalidate the pointer getenv returned. The
        // variable is put back once the audio system has been added, so the choice does not leak
        // into other tests.
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        bool hadDriver = driver != nullptr;
        std::string savedDriver = hadDriver ? driver : "";
        // The dummy device plays in real time on any machine, with or without a sound card.
        ::setenv("SDL_AUDIODRIVER", withoutDevice ? "no-such-device" : "dummy", 1);
        {
            LogCapture log;
            audio = engine.AddSystem<AudioSystem>();
            openErrors = log.CountOf(LogLevel::Error);
            if (withoutDevice) {
                EXPECT_TRUE(log.Contains(LogLevel::Error, "runs without sound"));
            }
        }
        if (hadDriver)
            ::setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
        else
            ::unsetenv("SDL_AUDIODRIVER");
    }
    void TearDown() override {
        Content::SetRoot(oldRoot);
        std::filesystem::remove_all(root);
    }
    void Write(const std::string& file, const std::string& bytes) {
        std::ofstream(root / file, std::ios::binary) << bytes;
    }
    // An unknown clip name still gives a source, with an empty clip; NothingPlaysWithoutAClip
    // relies on that.
    AudioSource* Source(const std::string& clipName, bool loop = false) {
        auto* source = scene.CreateObject("sound_" + clipName)->AddComponent<AudioSource>();
        source->clip = engine.GetAssets().Load<AudioClip>(clipName);
        source->loop = loop;
        return source;
    }
    void Steps(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.Step(kFrame);
    }
    // The mixer's own count, where there is one.
    void ExpectOnMixer(int playing) {
        // Without a device there is no count to compare, so this passes and the same test body
        // serves both modes.
        if (audio->IsOpen()) {
            EXPECT_EQ(audio->PlayingChannelCount(), playing);
        }
    }

    std::filesystem::path root;
    std::string oldRoot;
    Engine engine;
    Scene& scene = engine.CreateScene("Test");
    AudioSystem* audio = nullptr;
    int openErrors = 0;
};

// The clock tests run with the mixer and without a device: the game must see the same.
class AudioClockTest : public AudioTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { Open(GetParam()); }
};

TEST_P(AudioClockTest, DeviceOpensOrTheGameRunsSilently) {
    EXPECT_EQ(audio->IsOpen(), !GetParam());
    EXPECT_EQ(openErrors, GetParam() ? 1 : 0);
}

TEST_P(AudioClockTest, ClipPlaysForItsLength) {
    AudioSource* source = Source("blip");
    ASSERT_TRUE(source->clip);
    EXPECT_NEAR(source->clip->Length(), 0.075f, 1e-4f);
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    ExpectOnMixer(1);
    Steps(4);  // 0.067 s
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(source->Time(), 4 * kFrame, 1e-4f);
    Steps(1);  // 0.083 s
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->Time(), 0);
}

TEST_P(AudioClockTest, LoopKeepsPlayingAndWraps) {
    AudioSource* source = Source("tick", true);
    source->Play();
    Steps(31);  // ten rounds and a bit
    EXPECT_TRUE(source->IsPlaying());
    // 31 frames are 0.5167 s: ten rounds of 0.05 s and 0.0167 s into the next, which is what Time
    // has to give.
    EXPECT_NEAR(source->Time(), std::fmod(31 * kFrame, 0.05f), 1e-3f);
    ExpectOnMixer(1);
}

TEST_P(AudioClockTest, DelayedPlayStartsAfterTheDelayAndCountsAsPlayingMeanwhile) {
    AudioSource* source = Source("long");
    source->PlayDelayed(0.5f);
    EXPECT_TRUE(source->IsPlaying());
    Steps(29);  // 0.483 s
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(source->Time(), 0);
    ExpectOnMixer(0);
    Steps(2);  // 0.517 s
    // The frame that crosses the delay passes its surplus on to the clip: 0.5167 - 0.5 leaves
    // 0.0167 s played rather than 0. The end therefore falls at 1.5 s, between frames 89 and 91.
    EXPECT_NEAR(source->Time(), 31 * kFrame - 0.5f, 1e-3f);
    ExpectOnMixer(1);
    Steps(58);  // 1.483 s
    EXPECT_TRUE(source->IsPlaying());
    Steps(2);  // 1.517 s
    EXPECT_FALSE(source->IsPlaying());
}

TEST_P(AudioClockTest, StopDisableAndDestroyEndThePlay) {
    AudioSource* stopped = Source("tick", true);
    AudioSource* disabled = Source("tick", true);
    AudioSource* destroyed = Source("tick", true);
    for (AudioSource* s : {stopped, disabled, destroyed})
        s->Play();
    ExpectOnMixer(3);
    stopped->Stop();
    EXPECT_FALSE(stopped->IsPlaying());
    ExpectOnMixer(2);
    // Stop and disabling free the channel at once; Destroy is checked after a step. From there
    // `destroyed` may dangle, so a Ref is asked instead.
    disabled->GetSceneObject()->SetActive(false);
    EXPECT_FALSE(disabled->IsPlaying());
    ExpectOnMixer(1);
    Ref<AudioSource> ref(destroyed);
    engine.Destroy(destroyed->GetSceneObject());
    Steps(1);
    EXPECT_FALSE(ref);
    ExpectOnMixer(0);
}

TEST_P(AudioClockTest, NothingPlaysWithoutAClip) {
    LogCapture log;
    AudioSource* source = Source("nope");
    EXPECT_FALSE(source->clip);
    source->Play();
    source->PlayDelayed(0.1f);
    EXPECT_FALSE(source->IsPlaying());
    Steps(10);
    EXPECT_FALSE(source->IsPlaying());
    ExpectOnMixer(0);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutDevice, AudioClockTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithoutDevice" : "WithDevice"; });

TEST_F(AudioTest, ClipLengthComesFromTheFile) {
    struct Case {
        const char* name;
        float seconds;
        int channels, rate, bits;
    };
    // The rows vary channels, rate and sample width, so a length that left one out would miss:
    // ignoring the second channel would make the stereo clip 0.6 s instead of 0.3.
    for (const Case& c : {Case{"mono", 0.2f, 1, 44100, 16}, Case{"stereo", 0.3f, 2, 22050, 16},
                          Case{"byte", 0.25f, 1, 11025, 8}}) {
        Write(std::string("sounds/") + c.name + ".wav", Wav(c.seconds, c.channels, c.rate, c.bits));
        auto clip = engine.GetAssets().Load<AudioClip>(c.name);
        ASSERT_TRUE(clip) << c.name;
        EXPECT_NEAR(clip->Length(), c.seconds, 1e-4f) << c.name;
    }
}

TEST_F(AudioTest, MissingOrBrokenClipIsAContentErrorNamingTheFile) {
    LogCapture log;
    EXPECT_FALSE(engine.GetAssets().Load<AudioClip>("nope"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "sounds/nope.wav:0: sound file not found"));
    EXPECT_FALSE(engine.GetAssets().Load<AudioClip>("broken"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "sounds/broken.wav:0: not a WAV file"));
    EXPECT_EQ(log.CountOf(LogLevel::Error), 2);
    // The content checker sees every clip of the folder.
    EXPECT_EQ(engine.GetAssets().ListNames(typeid(AudioClip)),
              (std::vector<std::string>{"blip", "broken", "long", "tick"}));
}

TEST_F(AudioTest, AuthoredSourcePlaysOnAwake) {
    Write("templates/Music.json", R"({"name": "Music", "components": [{"type": "AudioSource",
        "fields": {"clip": "tick", "loop": true, "volume": 0.5, "playOnAwake": true}}]})");
    auto music = engine.GetAssets().Load<Template>("Music");
    ASSERT_TRUE(music);
    auto* source = engine.Instantiate(*music)->GetComponent<AudioSource>();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Volume(), 0.5f);
    EXPECT_TRUE(source->IsPlaying());
    // 0.5 s is ten rounds of the 0.05 s clip, so still playing proves the authored loop flag was
    // taken.
    Steps(30);
    EXPECT_TRUE(source->IsPlaying());
    ExpectOnMixer(1);
}

TEST_F(AudioTest, OverlappingSoundsGetMoreChannels) {
    if (!audio->IsOpen())
        GTEST_SKIP() << "no mixer";
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 40; ++i) {
        // Looped, so that no early one ends and gives its channel to a later one.
        sources.push_back(Source("tick", true));
        sources.back()->Play();
    }
    EXPECT_GE(audio->ChannelCount(), 40);
    ExpectOnMixer(40);
}

TEST_F(AudioTest, AClockRunningAheadOfTheMixerFreesTheChannelAtTheEnd) {
    if (!audio->IsOpen())
        GTEST_SKIP() << "no mixer";
    // Frames stepped far faster than real time, as in a headless run.
    AudioSource* source = Source("long");
    source->Play();
    // 61 frames are 1.017 s of game time but normally pass in far less real time, so the mixer is
    // still busy with the clip and its channel has to be halted.
    Steps(61);
    EXPECT_FALSE(source->IsPlaying());
    ExpectOnMixer(0);
}

TEST_F(AudioTest, ASourceNeverStopsTheNextPlayOnItsOldChannel) {
    if (!audio->IsOpen())
        GTEST_SKIP() << "no mixer";
    // The mixer can finish before the game clock does (a stalled frame, a minimised window).
    AudioSource* first = Source("blip");
    first->Play();
    // Waits in real time without stepping, so the mixer plays out while the game clock stands
    // still; the 5 s limit turns a stuck mixer into a failed assertion, not a hang.
    for (int waited = 0; audio->PlayingChannelCount() > 0 && waited < 5000; waited += 5)
        SDL_Delay(5);
    ASSERT_EQ(audio->PlayingChannelCount(), 0);
    Steps(1);  // the finished channel is taken back; the clock says the first still plays
    ASSERT_TRUE(first->IsPlaying());
    AudioSource* second = Source("tick", true);
    second->Play();  // on the same channel
    // `first` still counts as playing, yet its old channel now belongs to `second`. Halting by
    // channel number alone would silence the wrong sound, both here and on destruction.
    first->Stop();
    engine.Destroy(first->GetSceneObject());
    Steps(1);
    EXPECT_TRUE(second->IsPlaying());
    ExpectOnMixer(1);
}

TEST_F(AudioTest, ALostDeviceGoesSilentAndTheNextOneReopensTheMixer) {
    if (!audio->IsOpen())
        GTEST_SKIP() << "no mixer";
    AudioSource* looped = Source("long", true);
    looped->Play();
    Steps(1);
    // Zeroed, so iscapture starts as 0 and the removal concerns a playback device.
    SDL_Event event{};
    event.type = SDL_AUDIODEVICEREMOVED;
    {
        LogCapture log;
        audio->HandleEvent(event);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "sound device was lost"));
    }
    EXPECT_FALSE(audio->IsOpen());
    Steps(5);
    EXPECT_TRUE(looped->IsPlaying()) << "sources go on silently, on the game clock";
    // A capture device coming back is not one to play on.
    event.type = SDL_AUDIODEVICEADDED;
    event.adevice.iscapture = 1;
    audio->HandleEvent(event);
    EXPECT_FALSE(audio->IsOpen());
    event.adevice.iscapture = 0;
    {
        LogCapture log;
        audio->HandleEvent(event);
    }
    EXPECT_TRUE(audio->IsOpen());
    Source("blip")->Play();
    Steps(1);
    // At least one, for the new blip; whether the loop takes a channel again as well is left open.
    EXPECT_GE(audio->PlayingChannelCount(), 1);
}

}  // namespace
