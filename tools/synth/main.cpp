// corvane-synth: makes the game's sounds at build time from text recipes, so no audio is kept in the
// repository. Writes 16-bit PCM WAV at 44100 Hz, peak-normalised, faded at both ends, without DC.
//
//   corvane-synth RECIPE.txt OUT.wav    render one recipe (prints nothing unless it fails)
//   corvane-synth --info RECIPE.txt OUT.wav    the same, and print length, peak and level
//   corvane-synth --check RECIPE.txt...        only read the recipes, report every mistake
//   corvane-synth --self-test                  check the parser and the renderer on built-in recipes
//
// A mistake is reported as FILE:LINE: message and the tool exits with 1; nothing is written then.
//
// Recipe format. One command per line, words separated by spaces, '#' starts a comment. A recipe is a
// header, then one or more voices (layers) that are mixed together, then optional effects on the mix.
//
//   Values  seconds "0.25", "250ms", or beats of the tempo "1/2b"; frequencies in Hz "440" or as notes
//           "A4", "C#5", "Bb2" (A4 = 440 Hz); filter cutoffs also as multiples of the pitch "4x";
//           gains linear "0.5" or in decibels "-6dB"; fractions such as 1/8 anywhere a number goes.
//   Sweeps  pitch, cutoff and dust density may move: "800 -> 200", "600 -> 3000 -> 1200 over 0.2";
//           the points are spread evenly over the time (default: the whole hit), in log steps.
//
// Header (before, between or after voices):
//   channels 1|2            mono (default) or stereo
//   length SECONDS          fixed length; default: until the sound has faded below -60 dB
//   peak DBFS               normalised peak, default -1
//   seed N                  noise seed; the same seed renders the same samples
//   tempo BPM               needed for steps, notes and beat times; must come before the first voice
//   beats N                 beats per bar, default 4; before the first voice too
//   loop BARS               a seamless loop of that many bars (music): patterns repeat to fill it,
//                           tails ring over the start, effects run in their steady state, no fades
//   fade in SECONDS out SECONDS     edge fades, default 1ms in, 10ms out (not for loops)
//   filter / echo / reverb  effects on the whole mix, in the order written (see below)
//
// Voice:  voice NAME ... end
//   wave sine|triangle|saw|noise         the source (default sine)
//   wave square [DUTY]                   pulse, duty 0.05..0.95, default 0.5
//   wave dust [DENSITY]                  random clicks per second (a sweep), for crackle and grit
//   pitch FREQ [-> FREQ ...] [over T]    default 440; notes transpose the whole path
//   vibrato RATE DEPTH                   Hz and semitones
//   partial RATIO GAIN DECAY             one sine of a struck sound: pitch ratio, level, ring time to
//                                        -60 dB; several make a bell, bar, plate or block (no wave line)
//   fm RATIO INDEX [decay T]             phase modulation by a sine at RATIO x pitch; decay fades it
//   env attack T decay T sustain L release T curve C     ADSR; curve 1 is straight, higher falls faster
//                                        (default attack 2ms decay 0.1 sustain 0 release 20ms curve 2;
//                                        a partial voice without env just rings out)
//   length T                             gate: how long before the release starts
//   at T                                 start time in the sound
//   gain G                               level of the voice
//   pan P                                -1 left .. 1 right (needs channels 2)
//   filter lowpass|highpass|bandpass FREQ [-> FREQ ...] [over T] [q Q]     12 dB/octave, in order
//   drive AMOUNT                         soft saturation after the filters
//   repeat N every T [slower F] [gain G] [pitch S]   N strikes, each gap F times the one before,
//                                        each strike G times as loud and S semitones higher
//   scatter N over T [pitch S] [gain G]  N strikes at random times, up to S semitones off either way,
//                                        random level between G and 1
//   step BEATS                           length of one pattern step, e.g. 1/2 for eighth notes
//   notes WORDS...                       the pattern, any number of lines: C4, F#3, Bb2, a chord C4+E4+G4,
//                                        x (the voice's own pitch), each with :VELOCITY 0..1;
//                                        . rest, - hold the last step, | bar line: the bar before it
//                                        must be full (a line that ends on a full bar counts as one)
//   echo time T feedback F mix M         delay with repeats (F up to 0.95)
//   reverb size S damp D mix M           room (size up to 0.9)
//
// Each voice is: source -> envelope -> filters -> drive -> gain, then its echo/reverb; voices are
// panned and summed, then the mix effects, DC removal, trimming, fades and normalisation follow.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Recipe.h"
#include "Synth.h"

namespace {

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// Writes beside the target and renames, so a failed run never leaves a half file that looks up to date.
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error) {
    std::filesystem::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
    }
    std::filesystem::path temporary = target;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot open for writing";
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            error = "write failed";
            return false;
        }
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        error = ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

int Build(const std::string& recipePath, const std::string& outPath, bool info) {
    auto started = std::chrono::steady_clock::now();
    std::string text;
    if (!ReadFile(recipePath, text)) {
        std::cerr << recipePath << ": cannot read the recipe\n";
        return 1;
    }
    Synth::Audio audio;
    try {
        audio = Synth::Render(Synth::ParseRecipe(text, recipePath));
    } catch (const Synth::RecipeError& e) {
        std::cerr << recipePath << ":" << e.line << ": " << e.what() << "\n";
        return 1;
    }
    std::string error;
    if (!WriteFile(outPath, Synth::EncodeWav(audio), error)) {
        std::cerr << outPath << ": " << error << "\n";
        return 1;
    }
    if (info) {
        double sum = 0.0;
        double squares = 0.0;
        for (const auto& channel : audio.channels) {
            for (double s : channel) {
                sum += s;
                squares += s * s;
            }
        }
        double count = static_cast<double>(audio.Frames() * audio.channels.size());
        auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        std::cout << outPath << ": " << static_cast<double>(audio.Frames()) / Synth::kSampleRate << " s, "
                  << audio.channels.size() << " ch, peak " << 20.0 * std::log10(audio.Peak()) << " dBFS, rms "
                  << 10.0 * std::log10(squares / count) << " dBFS, dc " << sum / count << ", " << ms
                  << " ms\n";
    }
    return 0;
}

int Check(const std::vector<std::string>& paths) {
    int failures = 0;
    for (const std::string& path : paths) {
        std::string text;
        if (!ReadFile(path, text)) {
            std::cerr << path << ": cannot read the recipe\n";
            ++failures;
            continue;
        }
        try {
            Synth::ParseRecipe(text, path);
        } catch (const Synth::RecipeError& e) {
            std::cerr << path << ":" << e.line << ": " << e.what() << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

// Built-in checks of the tool itself; the sounds are checked by listening to what they render.
class SelfTest {
public:
    int Run() {
        Notes();
        ParseErrors();
        OneShot();
        Loop();
        Wav();
        std::cout << "self-test: " << passed << " passed, " << failed << " failed\n";
        return failed == 0 ? 0 : 1;
    }

private:
    void Expect(bool ok, const std::string& what) {
        if (ok) {
            ++passed;
        } else {
            ++failed;
            std::cout << "FAILED: " << what << "\n";
        }
    }

    static Synth::Audio RenderText(const std::string& text) {
        return Synth::Render(Synth::ParseRecipe(text, "test.txt"));
    }

    void Notes() {
        struct Case {
            const char* name;
            double hz;  // 0: not a note
        };
        const Case cases[] = {{"A4", 440.0},   {"C4", 261.6256}, {"C#5", 554.3653}, {"Bb2", 116.5409},
                              {"C-1", 8.1758}, {"G9", 12543.85}, {"H4", 0.0},       {"C", 0.0},
                              {"C#", 0.0},     {"A10", 0.0},     {"a4", 0.0},       {"E4x", 0.0}};
        for (const Case& c : cases) {
            double hz = 0.0;
            bool isNote = Synth::NoteFrequency(c.name, hz);
            Expect(isNote == (c.hz > 0.0) && (!isNote || std::abs(hz - c.hz) < 0.01),
                   std::string("note ") + c.name + " is " + std::to_string(c.hz) + " Hz");
        }
    }

    void ParseErrors() {
        struct Case {
            const char* text;
            int line;
            const char* message;
        };
        const Case cases[] = {
            {"voice a\n  wav sine\nend\n", 2, "unknown voice command 'wav'"},
            {"# nothing\n", 1, "the recipe has no voice"},
            {"voice a\n  pitch 440\n", 1, "voice 'a' has no 'end'"},
            {"pitch 440\n", 1, "'pitch' belongs inside a voice"},
            {"end\n", 1, "'end' without a voice"},
            {"voice a\n  pitch H4\nend\n", 2, "bad pitch 'H4'"},
            {"voice a\n  gain 99\nend\n", 2, "gain '99' is out of range 0..16"},
            {"voice a\n  at 5beats\nend\n", 2, "bad start time '5beats' (units: s, ms, b)"},
            {"voice a\n  at 1b\nend\n", 2, "beats in '1b' need a tempo line before this one"},
            {"voice a\nend\nvoice a\nend\n", 3, "voice 'a' is already defined on line 1"},
            {"tempo 120\nvoice a\n  step 1\n  notes C4 D4 E4 | F4\nend\n", 4, "bar has 3 steps, expected 4"},
            {"tempo 120\nvoice a\n  step 1\n  notes - C4\nend\n", 4, "'-' holds nothing: no step before it"},
            {"voice a\n  notes C4\nend\n", 2, "notes need a 'step' line before them"},
            {"tempo 120\nloop 1\nvoice a\n  step 1\n  notes C4 C4 C4 C4 C4\nend\n", 3,
             "voice 'a' has 5 steps, more than the loop's 4"},
            {"voice a\n  pan 0.5\nend\n", 3, "pan needs 'channels 2' before the first voice"},
            {"voice a\n  filter lowpass 800 q 0\nend\n", 2, "q '0' is out of range 0.1..40"},
            {"voice a\n  env attack 0.1 sustain\nend\n", 2, "missing sustain"},
            {"voice a\n  wave square 0.5 0.2\nend\n", 2, "unexpected '0.2' after wave"},
            {"voice a\n  wave saw\n  partial 1 1 0.2\nend\n", 4,
             "voice 'a' has partials, which are sines: drop the wave line"},
            {"voice a\n  gain 0\nend\n", 1, "the recipe renders silence"},
            {"voice a\nend\nbeats 3\n", 3, "beats must come before the first voice"},
        };
        for (const Case& c : cases) {
            int line = -1;
            std::string message;
            try {
                RenderText(c.text);
            } catch (const Synth::RecipeError& e) {
                line = e.line;
                message = e.what();
            }
            Expect(line == c.line && message == c.message,
                   std::string("error \"") + c.message + "\" on line " + std::to_string(c.line) +
                       ", got line " + std::to_string(line) + " \"" + message + "\"");
        }
    }

    void OneShot() {
        const char* text =
            "seed 3\n"
            "voice body\n  pitch 300 -> 120\n  env attack 0 decay 0.15\nend\n"
            "voice hiss\n  wave noise\n  filter bandpass 3000 q 2\n  env decay 0.05\n  gain -6dB\nend\n"
            "reverb size 0.3 mix 0.2\n";
        Synth::Audio a = RenderText(text);
        Synth::Audio b = RenderText(text);
        Expect(a.channels == b.channels, "the same recipe renders the same samples");
        Expect(std::abs(20.0 * std::log10(a.Peak()) + 1.0) < 0.01, "peak normalised to -1 dBFS");
        const auto& s = a.channels[0];
        Expect(s.front() == 0.0 && s.back() == 0.0, "first and last samples are silent");
        double sum = 0.0;
        for (double v : s) {
            sum += v;
        }
        Expect(std::abs(sum / static_cast<double>(s.size())) < 1e-3, "no DC offset");
        double seconds = static_cast<double>(s.size()) / Synth::kSampleRate;
        Expect(seconds > 0.15 && seconds < 1.5, "a short sound is trimmed after its tail");

        Synth::Audio other = RenderText(std::string(text).replace(0, 6, "seed 4"));
        Expect(other.channels != a.channels, "another seed renders other noise");
    }

    void Loop() {
        Synth::Audio a = RenderText(
            "tempo 120\nloop 2\nchannels 2\n"
            "voice pluck\n  wave saw\n  filter lowpass 6x -> 2x q 1\n  env decay 0.8 release 0.3\n"
            "  pan -0.3\n  step 1\n  notes C3 E3 G3 C4 | A2 C3 E3 G3+C4\nend\n"
            "echo time 3/4b feedback 0.4 mix 0.3\nreverb size 0.7 mix 0.3\n");
        Expect(a.loops && a.channels.size() == 2, "a loop can be stereo");
        Expect(a.Frames() == 4 * Synth::kSampleRate, "two bars at 120 beats per minute last four seconds");
        // Across the seam the step must be no larger than the steps inside the loop.
        for (const auto& channel : a.channels) {
            double largest = 0.0;
            for (std::size_t i = 1; i < channel.size(); ++i) {
                largest = std::max(largest, std::abs(channel[i] - channel[i - 1]));
            }
            Expect(std::abs(channel.front() - channel.back()) <= largest, "the loop's end joins its start");
        }
    }

    void Wav() {
        Synth::Audio audio;
        audio.channels = {{0.0, 1.0, -1.0}};
        std::vector<unsigned char> bytes = Synth::EncodeWav(audio);
        Expect(bytes.size() == 44 + 6, "header and data sizes");
        Expect(std::string(bytes.begin(), bytes.begin() + 4) == "RIFF" &&
                   std::string(bytes.begin() + 8, bytes.begin() + 16) == "WAVEfmt ",
               "RIFF/WAVE tags");
        Expect(bytes[46] == 0xFF && bytes[47] == 0x7F && bytes[48] == 0x01 && bytes[49] == 0x80,
               "samples are little-endian 16-bit");
    }

    int passed = 0;
    int failed = 0;
};

int Usage() {
    std::cerr << "usage: corvane-synth [--info] RECIPE.txt OUT.wav\n"
                 "       corvane-synth --check RECIPE.txt...\n"
                 "       corvane-synth --self-test\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--self-test") {
        return SelfTest().Run();
    }
    if (args.size() >= 2 && args[0] == "--check") {
        return Check(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (args.size() == 3 && args[0] == "--info") {
        return Build(args[1], args[2], true);
    }
    if (args.size() == 2 && args[0].rfind("--", 0) != 0) {
        return Build(args[0], args[1], false);
    }
    return Usage();
}
