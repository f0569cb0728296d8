#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace Synth {

// A mistake in a recipe, with the line it was found on (1-based). The tool prints it as FILE:LINE: message.
class RecipeError : public std::runtime_error {
public:
    RecipeError(int line, const std::string& message) : std::runtime_error(message), line(line) {}
    int line;
};

// A value that moves through one or more points over a time, interpolated in log space (pitches,
// cutoffs and densities are all heard logarithmically). One point means a constant.
struct Sweep {
    std::vector<double> points{440.0};
    double over = -1.0;     // seconds for the whole path; below 0: the whole hit
    bool relative = false;  // points are multiples of the hit's pitch ("4x")

    double At(double t, double hitLength) const;
};

enum class Wave { Sine, Triangle, Square, Saw, Noise, Dust };
enum class FilterType { Lowpass, Highpass, Bandpass };

struct Filter {
    FilterType type = FilterType::Lowpass;
    Sweep cutoff;  // Hz, or multiples of the pitch when relative
    double q = 0.707;
};

// One sine of a modal (struck) sound: frequency ratio to the pitch, level, and ring time to -60 dB.
struct Partial {
    double ratio = 1.0;
    double gain = 1.0;
    double decay = 0.5;  // seconds
};

// Attack, decay to a sustain level, hold until the gate closes, release. Times in seconds; curve bends
// decay and release (1 = straight line, higher = faster fall at first, closer to a struck sound).
struct Envelope {
    double attack = 0.002;
    double decay = 0.1;
    double sustain = 0.0;
    double release = 0.02;
    double curve = 2.0;
};

struct Echo {
    double time = 0.25;  // seconds
    double feedback = 0.3;
    double mix = 0.3;
};

struct Reverb {
    double size = 0.5;  // 0..0.9
    double damp = 0.5;  // 0..1, how fast highs die in the tail
    double mix = 0.2;
};

using Effect = std::variant<Filter, Echo, Reverb>;

// One step event of a note pattern: a rest has no pitches; a hit of the voice's own pitch has a single 0.
struct Step {
    std::vector<double> pitches;  // Hz; 0 stands for the voice's pitch
    double velocity = 1.0;
    int steps = 1;  // held steps, grown by "-"
};

// A layer of the sound: a source, its envelope and filters, played once, repeated, scattered or by notes.
struct Voice {
    std::string name;
    int line = 0;

    Wave wave = Wave::Sine;
    double duty = 0.5;          // square only
    Sweep density{{800.0}};     // dust only, impulses per second
    Sweep pitch;                // Hz
    double vibratoRate = 0.0;   // Hz
    double vibratoDepth = 0.0;  // semitones
    std::vector<Partial> partials;
    double fmRatio = 0.0;  // modulator frequency over the pitch; 0 = no FM
    double fmIndex = 0.0;  // peak phase deviation in radians
    double fmDecay = 0.0;  // seconds to -60 dB of the modulation; 0 = steady

    Envelope env;
    bool envSet = false;
    double length = -1.0;  // gate in seconds; below 0: from the envelope or the pattern
    double at = 0.0;       // start time, seconds
    double gain = 1.0;
    double pan = 0.0;  // -1 left .. 1 right, stereo recipes only
    std::vector<Filter> filters;
    double drive = 0.0;

    int repeatCount = 0;
    double repeatEvery = 0.0;
    double repeatSlower = 1.0;  // each gap is this many times the previous one
    double repeatGain = 1.0;    // each repeat is this many times as loud as the previous one
    double repeatPitch = 0.0;   // semitones added per repeat

    int scatterCount = 0;
    double scatterOver = 0.0;
    double scatterPitch = 0.0;    // random detune up to this many semitones either way
    double scatterMinGain = 1.0;  // random level between this and 1

    double stepBeats = 0.0;  // length of one pattern step in beats; 0 = no pattern
    std::vector<Step> pattern;
    int patternSteps = 0;

    std::vector<Effect> effects;
};

// A whole sound: header settings, layers and the effects on their mix.
struct Recipe {
    std::string fileName;
    int channels = 1;
    double length = -1.0;  // seconds; below 0: as long as it sounds
    double peakDb = -1.0;
    std::uint32_t seed = 1;
    double tempo = 0.0;  // beats per minute; 0 = not set
    int beatsPerBar = 4;
    int loopBars = 0;  // 0 = a one-shot sound
    double fadeIn = 0.001;
    double fadeOut = 0.01;
    std::vector<Voice> voices;
    std::vector<Effect> effects;

    double LoopSeconds() const { return loopBars * beatsPerBar * 60.0 / tempo; }
};

// Reads a recipe from its text; throws RecipeError naming the line of the first mistake.
Recipe ParseRecipe(const std::string& text, const std::string& fileName);

// Frequency of a note name such as "A4", "C#5" or "Bb2" (A4 = 440 Hz); false when it is not one.
bool NoteFrequency(const std::string& name, double& hz);

}  // namespace Synth
