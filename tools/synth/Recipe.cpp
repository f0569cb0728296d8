/*
 * Turns the text of a synth recipe into a Recipe, and holds the two pieces of arithmetic that go
 * with it: sweeping a value over time and turning a note name into Hz. The parser splits each line
 * into words, takes the first as the command and sends it to the header handler or, between
 * 'voice' and 'end', to the voice handler. Handlers pull words through one shared cursor, so the
 * order of their reads is the grammar, and words left over are an error. Rules that span several
 * lines wait for 'end' or for the end of the text. The first problem throws a RecipeError with its
 * line number, so no half-read recipe is returned.
 */
#include "Recipe.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

namespace Synth {

// Interpolates between the points on a log scale, so equal times give equal ratios: 800 -> 200
// over 1 s is at 400 after 0.5 s, not 500. The points must not be empty and must be above zero for
// the logarithm; the parser's lower bounds see to that.
double Sweep::At(double t, double hitLength) const {
    if (points.size() == 1) {
        return points.front();
    }
    // A negative 'over' means no sweep time was given, and the sweep then lasts as long as the
    // hit.
    double total = over >= 0.0 ? over : hitLength;
    // This also stops a division by zero and keeps index + 1 below inside the points, because t is
    // less than total from here on. After the sweep time the value stays at the last point.
    if (total <= 0.0 || t >= total) {
        return points.back();
    }
    double segments = static_cast<double>(points.size() - 1);
    // The points share the time evenly. With 800 -> 200 -> 400 over 1 s and t = 0.75, position is
    // 1.5, so index is 1 and frac 0.5, which gives about 283, the geometric middle of 200 and 400.
    // A negative t counts as 0.
    double position = std::max(0.0, t) / total * segments;
    auto index = static_cast<std::size_t>(position);
    double frac = position - static_cast<double>(index);
    double a = std::log(points[index]);
    double b = std::log(points[index + 1]);
    return std::exp(a + (b - a) * frac);
}

// Returns false, leaving hz untouched, unless the whole word is a note; callers use that to try
// other readings or to word their own error.
bool NoteFrequency(const std::string& name, double& hz) {
    static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') {
        return false;
    }
    // Semitones count up from C, because the octave number changes at C and not at A.
    int semitone = kSemitone[name[0] - 'A'];
    std::size_t pos = 1;
    if (name[pos] == '#') {
        ++semitone;
        ++pos;
    } else if (name[pos] == 'b') {
        --semitone;
        ++pos;
    }
    int octave = 0;
    const char* begin = name.data() + pos;
    const char* end = name.data() + name.size();
    auto [ptr, ec] = std::from_chars(begin, end, octave);
    // The octave must use up the rest of the word, so "A" and "A4x" both fail. A minus sign is
    // accepted, which makes C-1 the lowest natural note.
    if (ec != std::errc() || ptr != end || octave < -1 || octave > 9) {
        return false;
    }
    // A4 gives (4 + 1) * 12 + 9 = 69, which is 440 Hz; C4 gives 60, about 261.6 Hz. A flat may
    // cross the octave: Cb4 has semitone -1 and gives 59, the same as B3.
    int midi = (octave + 1) * 12 + semitone;
    hz = 440.0 * std::exp2((midi - 69) / 12.0);
    return true;
}

namespace {

// Reads one recipe into a Recipe, a line at a time; every handler pulls its words from the current line.
class Parser {
public:
    // Only a reference to the text is kept, so the string must outlive the parser.
    Parser(const std::string& text, const std::string& fileName) : text(text) { recipe.fileName = fileName; }

    Recipe Run() {
        std::istringstream in(text);
        std::string raw;
        while (std::getline(in, raw)) {
            // Blank lines are counted too, so the number in an error matches the line in the file.
            ++line;
            Tokenise(raw);
            if (words.empty()) {
                continue;
            }
            std::string command = Next("command");
            if (voice != nullptr) {
                VoiceCommand(command);
            } else {
                HeaderCommand(command);
            }
            // This one check covers every command, so handlers need not look for surplus words
            // themselves. A handler that reads optional settings must consume all that it accepts.
            if (pos < words.size()) {
                Fail("unexpected '" + words[pos] + "' after " + command);
            }
        }
        if (voice != nullptr) {
            // Reports the line where the voice began, since the last line of the text would not
            // show which voice is open.
            throw RecipeError(voice->line, "voice '" + voice->name + "' has no 'end'");
        }
        if (recipe.voices.empty()) {
            throw RecipeError(std::max(line, 1), "the recipe has no voice");
        }
        // Checked last because a header line such as 'loop' or 'length' may also come after the
        // voices.
        if (recipe.loopBars > 0) {
            CheckLoop();
        }
        // A member is not moved implicitly on return, so without the move the whole recipe would
        // be copied. It leaves the parser spent: Run is for one call.
        return std::move(recipe);
    }

private:
    // Blames the line being read. Since it never returns, callers can go on as if the checked
    // condition held.
    [[noreturn]] void Fail(const std::string& message) const { throw RecipeError(line, message); }

    // Resets the cursor together with the words, so nothing of the previous line can be read by
    // the next command. A line without words leaves the list empty and Run skips it.
    void Tokenise(const std::string& raw) {
        words.clear();
        pos = 0;
        std::string body = raw.substr(0, raw.find('#'));
        std::istringstream in(body);
        std::string word;
        while (in >> word) {
            words.push_back(word);
        }
    }

    bool AtEnd() const { return pos >= words.size(); }
    // Looks without consuming, and is false at the end of the line; a caller that accepts the word
    // must advance pos itself.
    bool PeekIs(const char* word) const { return pos < words.size() && words[pos] == word; }

    // The description of the wanted word goes into the error when the line ends too early.
    std::string Next(const std::string& what) {
        if (AtEnd()) {
            Fail("missing " + what);
        }
        return words[pos++];
    }

    // A plain number or a fraction such as 1/8; the unit suffix, if any, goes to `suffix`.
    double NumberWithSuffix(const std::string& word, const std::string& what, std::string& suffix) const {
        // Letters are peeled off the end only, so "200ms" splits into 200 and "ms", "3/4b" into
        // 3/4 and "b", while the exponent in "1e3" stays with the number. "inf" is all letters and
        // leaves no digits, so it fails. Which suffixes are valid is for the caller to decide.
        std::size_t cut = word.size();
        while (cut > 0 && std::isalpha(static_cast<unsigned char>(word[cut - 1]))) {
            --cut;
        }
        suffix = word.substr(cut);
        std::string digits = word.substr(0, cut);
        std::size_t slash = digits.find('/');
        auto parse = [&](const std::string& part, double& value) {
            const char* begin = part.data();
            const char* end = part.data() + part.size();
            // std::from_chars does not accept a leading plus sign, so it is stepped over here.
            if (begin != end && *begin == '+') {
                ++begin;
            }
            auto [ptr, ec] = std::from_chars(begin, end, value);
            return ec == std::errc() && ptr == end && begin != end && std::isfinite(value);
        };
        double value = 0.0;
        if (slash == std::string::npos) {
            if (!parse(digits, value)) {
                Fail("bad " + what + " '" + word + "'");
            }
            return value;
        }
        double denominator = 0.0;
        if (!parse(digits.substr(0, slash), value) || !parse(digits.substr(slash + 1), denominator) ||
            denominator == 0.0) {
            Fail("bad " + what + " '" + word + "'");
        }
        // The quotient may still overflow to infinity, which is why callers pass the result on to
        // Range.
        return value / denominator;
    }

    // Both bounds are allowed. The message quotes the word as typed but the bounds in the
    // converted unit: a length of "70000ms" is reported as out of range 0..60, in seconds.
    double Range(double value, const std::string& word, const std::string& what, double min,
                 double max) const {
        if (value < min || value > max) {
            std::ostringstream message;
            message << what << " '" << word << "' is out of range " << min << ".." << max;
            Fail(message.str());
        }
        return value;
    }

    double Number(const std::string& what, double min, double max) {
        std::string word = Next(what);
        std::string suffix;
        double value = NumberWithSuffix(word, what, suffix);
        // Plain numbers take no unit, so a word such as "0.5s" is refused here rather than read as
        // 0.5.
        if (!suffix.empty()) {
            Fail("bad " + what + " '" + word + "'");
        }
        return Range(value, word, what, min, max);
    }

    // Stricter than Number: fractions, decimals, a plus sign and values too big for an int are all
    // bad words, not range errors. The trip through double in Range is exact for a 32-bit int.
    int Integer(const std::string& what, int min, int max) {
        std::string word = Next(what);
        int value = 0;
        auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (ec != std::errc() || ptr != word.data() + word.size()) {
            Fail("bad " + what + " '" + word + "'");
        }
        return static_cast<int>(Range(value, word, what, min, max));
    }

    // Seconds: "0.2", "0.2s", "200ms", or beats of the tempo: "3/4b".
    double Duration(const std::string& what, double max = 60.0) {
        std::string word = Next(what);
        std::string suffix;
        double value = NumberWithSuffix(word, what, suffix);
        if (suffix == "ms") {
            value /= 1000.0;
        } else if (suffix == "b") {
            // A tempo line stores 20 to 400 only, so a tempo of zero or less means that none has
            // been read yet.
            if (recipe.tempo <= 0.0) {
                Fail("beats in '" + word + "' need a tempo line before this one");
            }
            // At tempo 120 a beat is 0.5 s, so "3/4b" becomes 0.375 s. The beats are gone after
            // this: the recipe keeps seconds.
            value *= 60.0 / recipe.tempo;
        } else if (!suffix.empty() && suffix != "s") {
            Fail("bad " + what + " '" + word + "' (units: s, ms, b)");
        }
        return Range(value, word, what, 0.0, max);
    }

    // Linear ("0.5") or in decibels ("-6dB").
    double Gain(const std::string& what) {
        std::string word = Next(what);
        std::string suffix;
        double value = NumberWithSuffix(word, what, suffix);
        if (suffix == "dB" || suffix == "db") {
            // The range is checked in decibels, before the conversion. -6dB becomes about 0.5, and
            // the upper limit of 24dB about 15.8, close to the linear limit of 16.
            Range(value, word, what, -120.0, 24.0);
            return std::pow(10.0, value / 20.0);
        }
        if (!suffix.empty()) {
            Fail("bad " + what + " '" + word + "'");
        }
        return Range(value, word, what, 0.0, 16.0);
    }

    // Hz ("440"), a note ("A4"), or with allowRelative a multiple of the pitch ("3x").
    double Frequency(const std::string& what, bool allowRelative, bool& relative) {
        std::string word = Next(what);
        double hz = 0.0;
        // Notes are tried first, because a word that starts with a letter would make
        // NumberWithSuffix fail outright. A number cannot be taken for a note, as a note starts
        // with A to G.
        if (NoteFrequency(word, hz)) {
            relative = false;
            return hz;
        }
        std::string suffix;
        double value = NumberWithSuffix(word, what, suffix);
        // Where multiples are not allowed, "3x" falls through to the unit check below and is
        // refused there.
        if (suffix == "x" && allowRelative) {
            relative = true;
            return Range(value, word, what, 0.01, 100.0);
        }
        if (!suffix.empty() && suffix != "Hz" && suffix != "hz") {
            Fail("bad " + what + " '" + word + "'");
        }
        relative = false;
        return Range(value, word, what, 1.0, 20000.0);
    }

    // FREQ [-> FREQ ...] [over DURATION]
    Sweep FrequencySweep(const std::string& what, bool allowRelative) {
        Sweep sweep;
        // The points are built from scratch so that a default value in Sweep cannot end up in
        // front of the first one read.
        sweep.points.clear();
        bool relative = false;
        sweep.points.push_back(Frequency(what, allowRelative, relative));
        sweep.relative = relative;
        while (PeekIs("->")) {
            ++pos;
            sweep.points.push_back(Frequency(what, allowRelative, relative));
            // One flag covers the whole sweep, so each later point must be of the same kind as the
            // first: 2x -> 5x passes, 2x -> 500 does not.
            if (relative != sweep.relative) {
                Fail(what + " mixes Hz and multiples of the pitch");
            }
        }
        if (PeekIs("over")) {
            ++pos;
            sweep.over = Duration("sweep time");
            if (sweep.points.size() == 1) {
                Fail("'over' needs a sweep such as 800 -> 200");
            }
        }
        return sweep;
    }

    // The lower limit of 1 keeps each point above zero, as the log interpolation in Sweep::At
    // needs.
    Sweep DensitySweep() {
        Sweep sweep;
        sweep.points = {Number("density", 1.0, 20000.0)};
        while (PeekIs("->")) {
            ++pos;
            sweep.points.push_back(Number("density", 1.0, 20000.0));
        }
        if (PeekIs("over")) {
            ++pos;
            sweep.over = Duration("sweep time");
        }
        return sweep;
    }

    // Effects shared by voices and the master mix. Returns false when the command is not one.
    bool EffectCommand(const std::string& command, std::vector<Effect>& effects) {
        if (command == "echo") {
            Echo echo;
            // Settings may come in any order and the last of a repeated one wins. A bare 'echo'
            // adds the effect with its defaults.
            while (!AtEnd()) {
                std::string key = Next("echo setting");
                if (key == "time") {
                    echo.time = Duration("echo time", 4.0);
                    if (echo.time < 0.001) {
                        Fail("echo time must be at least 1ms");
                    }
                } else if (key == "feedback") {
                    // The limit stays below 1 so that each pass round a feedback loop is quieter
                    // than the one before.
                    echo.feedback = Number("feedback", 0.0, 0.95);
                } else if (key == "mix") {
                    echo.mix = Number("mix", 0.0, 1.0);
                } else {
                    Fail("unknown echo setting '" + key + "' (time, feedback, mix)");
                }
            }
            effects.emplace_back(echo);
            return true;
        }
        if (command == "reverb") {
            Reverb reverb;
            while (!AtEnd()) {
                std::string key = Next("reverb setting");
                if (key == "size") {
                    reverb.size = Number("size", 0.0, 0.9);
                } else if (key == "damp") {
                    reverb.damp = Number("damp", 0.0, 1.0);
                } else if (key == "mix") {
                    reverb.mix = Number("mix", 0.0, 1.0);
                } else {
                    Fail("unknown reverb setting '" + key + "' (size, damp, mix)");
                }
            }
            effects.emplace_back(reverb);
            return true;
        }
        // No word has been consumed at this point, so the caller can still choose its own error
        // for the command.
        return false;
    }

    // Voices allow a cutoff as a multiple of their pitch; the master mix has no pitch to multiply,
    // so the header passes false.
    Filter ParseFilter(bool allowRelative) {
        Filter filter;
        std::string type = Next("filter type");
        if (type == "lowpass") {
            filter.type = FilterType::Lowpass;
        } else if (type == "highpass") {
            filter.type = FilterType::Highpass;
        } else if (type == "bandpass") {
            filter.type = FilterType::Bandpass;
        } else {
            Fail("unknown filter type '" + type + "' (lowpass, highpass, bandpass)");
        }
        filter.cutoff = FrequencySweep("cutoff", allowRelative);
        if (PeekIs("q")) {
            ++pos;
            filter.q = Number("q", 0.1, 40.0);
        }
        return filter;
    }

    void HeaderCommand(const std::string& command) {
        if (command == "voice") {
            Voice next;
            next.name = Next("voice name");
            next.line = line;
            // Names are checked before the voice is added, so the search cannot find the new voice
            // itself.
            for (const Voice& other : recipe.voices) {
                if (other.name == next.name) {
                    Fail("voice '" + next.name + "' is already defined on line " +
                         std::to_string(other.line));
                }
            }
            recipe.voices.push_back(std::move(next));
            // The pointer stays valid because voices are added only here, and this handler does
            // not run again until 'end' has cleared it. Adding a voice while one is open could
            // move the vector and leave it dangling.
            voice = &recipe.voices.back();
        } else if (command == "channels") {
            recipe.channels = Integer("channel count", 1, 2);
        } else if (command == "length") {
            recipe.length = Duration("length");
            if (recipe.length < 0.01) {
                Fail("length must be at least 10ms");
            }
        } else if (command == "peak") {
            recipe.peakDb = Number("peak in dBFS", -40.0, 0.0);
        } else if (command == "seed") {
            // Read as an int, so the largest seed is the largest 32-bit int and not the full
            // unsigned range.
            recipe.seed = static_cast<std::uint32_t>(Integer("seed", 0, 2147483647));
        } else if (command == "tempo") {
            // Durations in beats become seconds as they are read, so a later tempo would leave
            // earlier voices timed by the old one.
            if (!recipe.voices.empty()) {
                Fail("tempo must come before the first voice");
            }
            recipe.tempo = Number("tempo", 20.0, 400.0);
        } else if (command == "beats") {
            // Notes checks its bars against this value as it reads them, so a later change would
            // leave earlier voices checked against another bar length.
            if (!recipe.voices.empty()) {
                Fail("beats must come before the first voice");
            }
            recipe.beatsPerBar = Integer("beats per bar", 1, 16);
        } else if (command == "loop") {
            recipe.loopBars = Integer("bar count", 1, 256);
        } else if (command == "fade") {
            if (AtEnd()) {
                Fail("missing 'in' or 'out'");
            }
            while (!AtEnd()) {
                std::string key = Next("fade setting");
                if (key == "in") {
                    recipe.fadeIn = Duration("fade time", 1.0);
                } else if (key == "out") {
                    recipe.fadeOut = Duration("fade time", 5.0);
                } else {
                    Fail("unknown fade setting '" + key + "' (in, out)");
                }
            }
        } else if (command == "filter") {
            recipe.effects.emplace_back(ParseFilter(false));
        } else if (command == "end") {
            Fail("'end' without a voice");
        } else if (!EffectCommand(command, recipe.effects)) {
            // Tells a known command in the wrong place from a misspelt one.
            if (IsVoiceCommand(command)) {
                Fail("'" + command + "' belongs inside a voice");
            }
            Fail("unknown command '" + command + "'");
        }
    }

    // Lists only commands that have no meaning in the header. 'length', 'filter' and the effects
    // are missing because the header handles them itself before this is asked.
    static bool IsVoiceCommand(const std::string& command) {
        static const char* const kCommands[] = {"wave",   "pitch",   "vibrato", "partial", "fm",
                                                "env",    "at",      "gain",    "pan",     "drive",
                                                "repeat", "scatter", "step",    "notes"};
        return std::any_of(std::begin(kCommands), std::end(kCommands),
                           [&](const char* known) { return command == known; });
    }

    void VoiceCommand(const std::string& command) {
        Voice& v = *voice;
        if (command == "end") {
            // Must run before the pointer is cleared, as it reads the open voice.
            FinishVoice();
            voice = nullptr;
        } else if (command == "wave") {
            std::string type = Next("wave type");
            if (type == "sine") {
                v.wave = Wave::Sine;
            } else if (type == "triangle") {
                v.wave = Wave::Triangle;
            } else if (type == "square") {
                v.wave = Wave::Square;
                // Only square and dust take a further word, and it is optional. A word after any
                // other wave is caught by the leftover check in Run.
                if (!AtEnd()) {
                    v.duty = Number("duty", 0.05, 0.95);
                }
            } else if (type == "saw") {
                v.wave = Wave::Saw;
            } else if (type == "noise") {
                v.wave = Wave::Noise;
            } else if (type == "dust") {
                v.wave = Wave::Dust;
                if (!AtEnd()) {
                    v.density = DensitySweep();
                }
            } else {
                Fail("unknown wave '" + type + "' (sine, triangle, square, saw, noise, dust)");
            }
        } else if (command == "pitch") {
            v.pitch = FrequencySweep("pitch", false);
        } else if (command == "vibrato") {
            v.vibratoRate = Number("vibrato rate", 0.0, 40.0);
            v.vibratoDepth = Number("vibrato depth in semitones", 0.0, 12.0);
        } else if (command == "partial") {
            Partial partial;
            partial.ratio = Number("partial ratio", 0.01, 64.0);
            partial.gain = Gain("partial gain");
            partial.decay = Duration("partial decay", 20.0);
            if (partial.decay < 0.001) {
                Fail("partial decay must be at least 1ms");
            }
            // Each 'partial' line adds one more, unlike most voice commands, where a later line
            // replaces the earlier value.
            v.partials.push_back(partial);
        } else if (command == "fm") {
            v.fmRatio = Number("fm ratio", 0.01, 64.0);
            v.fmIndex = Number("fm index", 0.0, 50.0);
            if (PeekIs("decay")) {
                ++pos;
                v.fmDecay = Duration("fm decay", 20.0);
            }
        } else if (command == "env") {
            v.envSet = true;
            if (AtEnd()) {
                Fail("missing envelope settings (attack, decay, sustain, release, curve)");
            }
            while (!AtEnd()) {
                std::string key = Next("envelope setting");
                if (key == "attack") {
                    v.env.attack = Duration("attack");
                } else if (key == "decay") {
                    v.env.decay = Duration("decay");
                } else if (key == "sustain") {
                    v.env.sustain = Number("sustain", 0.0, 1.0);
                } else if (key == "release") {
                    v.env.release = Duration("release");
                } else if (key == "curve") {
                    v.env.curve = Number("curve", 0.2, 10.0);
                } else {
                    Fail("unknown envelope setting '" + key + "' (attack, decay, sustain, release, curve)");
                }
            }
        } else if (command == "length") {
            v.length = Duration("length");
        } else if (command == "at") {
            v.at = Duration("start time");
        } else if (command == "gain") {
            v.gain = Gain("gain");
        } else if (command == "pan") {
            v.pan = Number("pan", -1.0, 1.0);
        } else if (command == "filter") {
            v.filters.push_back(ParseFilter(true));
        } else if (command == "drive") {
            v.drive = Number("drive", 0.0, 50.0);
        } else if (command == "repeat") {
            // The count is at least 1, so a count above zero later tells FinishVoice that the
            // command was used; the same holds for scatter.
            v.repeatCount = Integer("repeat count", 1, 1000);
            if (!PeekIs("every")) {
                Fail("repeat needs 'every DURATION'");
            }
            ++pos;
            v.repeatEvery = Duration("repeat gap", 10.0);
            while (!AtEnd()) {
                std::string key = Next("repeat setting");
                if (key == "slower") {
                    v.repeatSlower = Number("slower", 0.1, 10.0);
                } else if (key == "gain") {
                    v.repeatGain = Gain("repeat gain");
                } else if (key == "pitch") {
                    v.repeatPitch = Number("repeat pitch in semitones", -48.0, 48.0);
                } else {
                    Fail("unknown repeat setting '" + key + "' (slower, gain, pitch)");
                }
            }
        } else if (command == "scatter") {
            v.scatterCount = Integer("scatter count", 1, 1000);
            if (!PeekIs("over")) {
                Fail("scatter needs 'over DURATION'");
            }
            ++pos;
            v.scatterOver = Duration("scatter time", 10.0);
            while (!AtEnd()) {
                std::string key = Next("scatter setting");
                if (key == "pitch") {
                    v.scatterPitch = Number("scatter pitch in semitones", 0.0, 48.0);
                } else if (key == "gain") {
                    v.scatterMinGain = Number("lowest scatter gain", 0.0, 1.0);
                } else {
                    Fail("unknown scatter setting '" + key + "' (pitch, gain)");
                }
            }
        } else if (command == "step") {
            // The tempo cannot be added once a voice is open, so the message points to the place
            // before the first voice.
            if (recipe.tempo <= 0.0) {
                Fail("step needs a tempo line before the first voice");
            }
            v.stepBeats = Number("step in beats", 1.0 / 64.0, 16.0);
        } else if (command == "notes") {
            Notes();
        } else if (!EffectCommand(command, v.effects)) {
            Fail("unknown voice command '" + command + "'");
        }
    }

    // Pattern words: a note (C4, F#3, Bb2), a chord (C4+E4+G4), "x" for the voice's own pitch, each with
    // an optional ":VELOCITY"; "." rests, "-" holds the last step, "|" checks a bar is full.
    void Notes() {
        Voice& v = *voice;
        if (v.stepBeats <= 0.0) {
            Fail("notes need a 'step' line before them");
        }
        if (AtEnd()) {
            Fail("missing notes");
        }
        // With 4 beats in a bar and a step of 1/4 a bar holds 16 steps. A step of 3/4 gives 5.33,
        // so no count of steps fills a bar and the bar check is off. The tolerance absorbs
        // rounding from steps such as 1/3.
        double perBar = recipe.beatsPerBar / v.stepBeats;
        bool wholeBars = std::abs(perBar - std::round(perBar)) < 1e-9;
        int barSteps = static_cast<int>(std::round(perBar));
        // A line that ended on a bar boundary counts as a bar line, so lines need not end with "|".
        if (wholeBars && barSteps > 0 && stepsInBar % barSteps == 0) {
            // Without this, a full line of 16 steps followed by another 16 and a "|" would count
            // as 32 and fail. A line that stops in mid-bar keeps its count, so a bar may be spread
            // over several lines.
            stepsInBar = 0;
        }
        while (!AtEnd()) {
            std::string word = Next("note");
            if (word == "|") {
                // A count of zero passes, so a line may start with "|" even when the one before
                // ended with it.
                if (stepsInBar != 0 && wholeBars && stepsInBar != barSteps) {
                    Fail("bar has " + std::to_string(stepsInBar) + " steps, expected " +
                         std::to_string(barSteps));
                }
                stepsInBar = 0;
                continue;
            }
            // Rests and holds take up time as well, so every word but the bar line is counted,
            // both for the bar and for the loop check.
            ++stepsInBar;
            ++v.patternSteps;
            if (word == "-") {
                if (v.pattern.empty()) {
                    Fail("'-' holds nothing: no step before it");
                }
                // A hold makes the last entry longer instead of adding one, so the pattern can
                // have fewer entries than patternSteps. It may follow a rest, or reach back over a
                // bar line or to an earlier line.
                ++v.pattern.back().steps;
                continue;
            }
            Step step;
            std::string body = word;
            // The velocity belongs to the whole step: in "C4+E4:0.5" both notes get 0.5. It may be
            // a fraction, but takes no unit.
            std::size_t colon = word.find(':');
            if (colon != std::string::npos) {
                body = word.substr(0, colon);
                std::string velocityWord = word.substr(colon + 1);
                std::string suffix;
                step.velocity = NumberWithSuffix(velocityWord, "velocity", suffix);
                if (!suffix.empty()) {
                    Fail("bad velocity '" + velocityWord + "'");
                }
                Range(step.velocity, velocityWord, "velocity", 0.0, 1.0);
            }
            if (body == ".") {
                // A rest is stored as a step without pitches, so it still holds its place in the
                // pattern.
                if (colon != std::string::npos) {
                    Fail("a rest has no velocity");
                }
            } else if (body == "x") {
                step.pitches.push_back(0.0);
            } else {
                std::size_t start = 0;
                // The condition includes the end of the word so that "C4+" yields an empty last
                // name, which fails as a bad note instead of being dropped. An "x" inside a chord
                // fails the same way.
                while (start <= body.size()) {
                    std::size_t plus = body.find('+', start);
                    std::string name = body.substr(start, plus == std::string::npos ? plus : plus - start);
                    double hz = 0.0;
                    if (!NoteFrequency(name, hz)) {
                        Fail("bad note '" + name + "' (such as C4, F#3, Bb2, x, ., -)");
                    }
                    step.pitches.push_back(hz);
                    if (plus == std::string::npos) {
                        break;
                    }
                    start = plus + 1;
                }
            }
            v.pattern.push_back(step);
        }
    }

    // Holds the rules that join several lines of a voice. They wait for 'end' because the lines
    // may come in any order, so errors name that line and the voice.
    void FinishVoice() {
        Voice& v = *voice;
        bool hasPattern = !v.pattern.empty();
        if (hasPattern && (v.repeatCount > 0 || v.scatterCount > 0)) {
            Fail("voice '" + v.name + "' has notes and repeat/scatter: use one");
        }
        if (v.repeatCount > 0 && v.scatterCount > 0) {
            Fail("voice '" + v.name + "' has both repeat and scatter: use one");
        }
        if (!v.partials.empty() && v.wave != Wave::Sine) {
            Fail("voice '" + v.name + "' has partials, which are sines: drop the wave line");
        }
        if (v.stepBeats > 0.0 && !hasPattern) {
            Fail("voice '" + v.name + "' has a step but no notes");
        }
        if (v.pan != 0.0 && recipe.channels == 1) {
            Fail("pan needs 'channels 2' before the first voice");
        }
        // The count runs on between the 'notes' lines of one voice, so it must be cleared or an
        // unfinished bar would carry over into the next voice.
        stepsInBar = 0;
    }

    // A loop repeats each pattern to fill its bars, so a pattern longer than the loop would overlap itself.
    void CheckLoop() {
        if (recipe.tempo <= 0.0) {
            throw RecipeError(1, "loop needs a tempo");
        }
        // A length of zero or more means a length line was read, since that command accepts
        // nothing below 10 ms.
        if (recipe.length >= 0.0) {
            throw RecipeError(1, "a loop takes its length from its bars: drop the length line");
        }
        double loopBeats = static_cast<double>(recipe.loopBars) * recipe.beatsPerBar;
        for (const Voice& v : recipe.voices) {
            // For a loop of 2 bars of 4 beats and a step of 1/4, 32 steps fill the 8 beats and a
            // 33rd makes 8.25, which fails. A voice without notes has no steps and passes, so the
            // division by stepBeats in the message is not reached for it.
            double beats = v.patternSteps * v.stepBeats;
            if (beats > loopBeats + 1e-9) {
                throw RecipeError(v.line, "voice '" + v.name + "' has " + std::to_string(v.patternSteps) +
                                              " steps, more than the loop's " +
                                              std::to_string(static_cast<int>(loopBeats / v.stepBeats)));
            }
        }
    }

    // Refers to the caller's string; only Run reads it.
    const std::string& text;
    Recipe recipe;
    Voice* voice = nullptr;  // the voice being read, inside recipe.voices
    int line = 0;
    int stepsInBar = 0;
    std::vector<std::string> words;
    std::size_t pos = 0;
};

}  // namespace

// The parser is a temporary that lives until Run has returned, so its reference to the text holds
// throughout. A RecipeError passes straight to the caller.
Recipe ParseRecipe(const std::string& text, const std::string& fileName) {
    return Parser(text, fileName).Run();
}

}  // namespace Synth
