/*
 * Renders a parsed recipe into channels of samples and packs such audio as 16-bit PCM WAV bytes. A
 * voice is turned into a list of hits, the hits are rendered one by one and summed into a mono
 * buffer, and the voice's own effects run on that. Render then pans the voices into the output
 * channels, runs the recipe's effects, removes DC and scales to the wanted peak. A one-shot grows
 * to hold its tails and is then trimmed and faded, while a loop keeps the exact length of its
 * bars, wraps tails to its start and has its effects run in several rounds. Random draws come from
 * generators seeded by the recipe seed and the voice name, so the order of draws is part of the
 * sound.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "Recipe.h"

namespace Synth {

namespace {

constexpr double kRate = kSampleRate;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kLn1000 = 6.907755278982137;  // ln(1000): -60 dB as a natural-log amplitude drop
// Longest duration FramesFor accepts; it throws before a buffer of that size is allocated.
constexpr double kMaxSeconds = 120.0;

// Small seeded generator (splitmix64 into xorshift64*), so noise is the same on every compiler and run;
// the standard distributions are not portable enough for reproducible builds.
class Rng {
public:
    explicit Rng(std::uint64_t seed) {
        std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // The low bit is forced on because a xorshift state of zero would stay zero for good.
        state = (z ^ (z >> 31)) | 1u;
    }

    // Uniform in [0, 1).
    double Unit() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        std::uint64_t bits = state * 0x2545F4914F6CDD1Dull;
        // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53, so
        // 1.0 itself cannot come out.
        return static_cast<double>(bits >> 11) * (1.0 / 9007199254740992.0);
    }

    double Signed() { return Unit() * 2.0 - 1.0; }

private:
    std::uint64_t state;
};

// Seeds are derived from this value, so it has to be the same on every platform, which std::hash
// does not promise. Changing it changes the random parts of existing recipes.
std::uint64_t HashName(const std::string& name) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : name) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

// Zero-delay-feedback state-variable filter: stays stable while its cutoff sweeps fast.
class Svf {
public:
    // Only the coefficients change here; the state in ic1 and ic2 is kept, so the cutoff can be
    // moved in the middle of a signal. The clamp keeps tan() clear of its pole at half the sample
    // rate. q is a divisor and must not be 0.
    void Set(double cutoff, double q) {
        cutoff = std::clamp(cutoff, 5.0, 0.45 * kRate);
        double g = std::tan(std::numbers::pi * cutoff / kRate);
        k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    // v1 is the band output and v2 the low output, both solved from the current input and the two
    // stored states.
    double Tick(double v0, FilterType type) {
        double v3 = v0 - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        switch (type) {
            case FilterType::Lowpass:
                return v2;
            case FilterType::Highpass:
                // The highpass is what is left of the input once the band and low parts are taken
                // out.
                return v0 - k * v1 - v2;
            case FilterType::Bandpass:
                return k * v1;  // unity gain at the centre
        }
        return v2;
    }

private:
    // Set has to run before the first Tick: with these zero coefficients the low and band outputs
    // stay at 0.
    double ic1 = 0.0, ic2 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, k = 1.0;
};

// Band-limiting correction for the jumps of saw and square (polynomial BLEP).
double Blep(double t, double dt) {
    // Just after the jump: rises from -1 at t = 0 to 0 at t = dt. With dt = 0.1, t = 0.05 gives
    // -0.25.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    // Just before the jump, the mirror image: with dt = 0.1, t = 0.95 gives 0.25. A dt of 0 enters
    // neither branch, so it is not divided by.
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Keeps a phase in cycles within one turn. Floor also handles the negative phases that FM
// produces: -0.25 becomes 0.75.
double Wrap(double phase) {
    return phase - std::floor(phase);
}

// Partial voices ring by their own decays, so unless the recipe says otherwise their envelope only
// softens the strike and holds until the longest partial has died away.
Envelope VoiceEnvelope(const Voice& v) {
    if (!v.envSet && !v.partials.empty()) {
        return Envelope{0.001, 0.0, 1.0, 0.01, 2.0};
    }
    return v.env;
}

// How long a hit is held when no pattern step decides it: the recipe's own length first, then the
// longest partial if no envelope was given, else attack plus decay.
double DefaultGate(const Voice& v, const Envelope& env) {
    if (v.length >= 0.0) {
        return v.length;
    }
    if (!v.envSet && !v.partials.empty()) {
        double longest = 0.0;
        for (const Partial& p : v.partials) {
            longest = std::max(longest, p.decay);
        }
        return longest;
    }
    return env.attack + env.decay;
}

double HitSeconds(const Envelope& env, double gate) {
    // With no sustain the sound is silent after the decay, so a longer gate would only add empty
    // samples. With attack 0.002, decay 0.1, release 0.02 and a gate of 1 s, the hit lasts 0.122
    // s, against 1.02 s with a sustain.
    double open = env.sustain > 0.0 ? gate : std::min(gate, env.attack + env.decay);
    return open + env.release;
}

// x to the power of the curve, with the usual whole curves spared a pow() per sample.
double Bend(double x, double curve) {
    if (curve == 1.0) {
        return x;
    }
    if (curve == 2.0) {
        return x * x;
    }
    if (curve == 3.0) {
        return x * x * x;
    }
    return std::pow(x, curve);
}

double EnvelopeBeforeRelease(const Envelope& env, double t) {
    // A zero attack or decay never enters its branch, which also avoids the division by zero.
    if (t < env.attack) {
        return t / env.attack;
    }
    t -= env.attack;
    if (t < env.decay) {
        // Falls from 1 to the sustain level. With sustain 0.5 and curve 2, halfway through the
        // decay the level is 0.5 + 0.5 * 0.25 = 0.625.
        return env.sustain + (1.0 - env.sustain) * Bend(1.0 - t / env.decay, env.curve);
    }
    return env.sustain;
}

double EnvelopeAt(const Envelope& env, double t, double gate) {
    if (t < gate) {
        return EnvelopeBeforeRelease(env, t);
    }
    if (env.release <= 0.0) {
        return 0.0;
    }
    double r = (t - gate) / env.release;
    if (r >= 1.0) {
        return 0.0;
    }
    // The release starts from the level reached when the gate closed, so closing it during the
    // attack makes no jump: an attack of 0.002 s with a gate of 0.001 s releases from 0.5.
    return EnvelopeBeforeRelease(env, gate) * Bend(1.0 - r, env.curve);
}

// One scheduled strike or note, laid out by VoiceHits and rendered by RenderHit.
struct Hit {
    double time = 0.0;   // seconds from the start of the sound
    double pitch = 0.0;  // Hz the pitch path starts from
    double gain = 1.0;
    double gate = 0.0;  // seconds
};

std::vector<Hit> VoiceHits(const Recipe& recipe, const Voice& v, const Envelope& env, Rng& rng) {
    // The three ways of placing hits exclude one another: a pattern wins over repeats, repeats win
    // over scatter, and with none of them the voice sounds once.
    std::vector<Hit> hits;
    double base = v.pitch.points.front();
    double gate = DefaultGate(v, env);
    if (!v.pattern.empty()) {
        // The tempo must be set and the pattern must have at least one step, or the passes below
        // would not advance. A step of 0.25 beats at tempo 120 lasts 0.125 s, so 16 steps take 2 s
        // and fill a 4 s loop twice.
        double stepSeconds = v.stepBeats * 60.0 / recipe.tempo;
        double patternSeconds = stepSeconds * v.patternSteps;
        // A loop repeats the pattern until its bars are full; a one-shot plays it once.
        double limit = recipe.loopBars > 0 ? recipe.LoopSeconds() - 1e-9 : patternSeconds;
        // The tiny margin taken off a loop's limit stops rounding from starting one more pass
        // right at the seam, where it would wrap round and double the first notes.
        for (double passStart = 0.0; passStart < limit; passStart += patternSeconds) {
            int index = 0;
            for (const Step& step : v.pattern) {
                double time = passStart + index * stepSeconds;
                // A held step pushes the next one back by its full length. A rest has no pitches,
                // so it does nothing but advance this index.
                index += step.steps;
                // The last pass of a loop may be cut short here when the pattern does not divide
                // the bars evenly.
                if (time >= limit) {
                    break;
                }
                for (double pitch : step.pitches) {
                    // A struck voice rings its own time; others hold for as many steps as the note.
                    bool struck = v.length >= 0.0 || (!v.envSet && !v.partials.empty());
                    double noteGate = struck ? gate : step.steps * stepSeconds;
                    hits.push_back({v.at + time, pitch > 0.0 ? pitch : base, step.velocity, noteGate});
                }
            }
        }
    } else if (v.repeatCount > 0) {
        double time = v.at;
        double gap = v.repeatEvery;
        for (int i = 0; i < v.repeatCount; ++i) {
            // The first hit (i = 0) is left unchanged in pitch and level. With repeatPitch 12 the
            // third hit is at four times the base pitch.
            hits.push_back(
                {time, base * std::exp2(i * v.repeatPitch / 12.0), std::pow(v.repeatGain, i), gate});
            time += gap;
            // The gap is scaled after use, so repeatEvery is the first gap. With 0.1 s and a
            // factor of 1.5, hits fall at 0, 0.1, 0.25 and 0.475 s.
            gap *= v.repeatSlower;
        }
    } else if (v.scatterCount > 0) {
        for (int i = 0; i < v.scatterCount; ++i) {
            // Time, pitch and level are drawn in this order; swapping the draws would give
            // different results for the same seed.
            double time = v.at + rng.Unit() * v.scatterOver;
            double pitch = base * std::exp2(rng.Signed() * v.scatterPitch / 12.0);
            double gain = v.scatterMinGain + (1.0 - v.scatterMinGain) * rng.Unit();
            hits.push_back({time, pitch, gain, gate});
        }
    } else {
        hits.push_back({v.at, base, 1.0, gate});
    }
    return hits;
}

// Renders one strike or note of a voice: source, envelope, filters, drive, gain.
std::vector<double> RenderHit(const Voice& v, const Envelope& env, const Hit& hit, Rng& noise) {
    double seconds = HitSeconds(env, hit.gate);
    auto frames = static_cast<std::size_t>(std::ceil(seconds * kRate));
    std::vector<double> out(frames, 0.0);
    // Transposes the whole pitch path to this hit. A sweep from 200 to 100 Hz struck at 400 Hz has
    // a ratio of 2 and runs from 400 to 200. The first point must therefore not be 0.
    double ratio = hit.pitch / v.pitch.points.front();

    // A saw starts mid-ramp so that a note begins at zero rather than at -1.
    double phase = v.wave == Wave::Saw ? 0.5 : 0.0;
    double fmPhase = 0.0;
    std::vector<double> partialPhase(v.partials.size(), 0.0);
    std::vector<double> partialLevel(v.partials.size());
    std::vector<double> partialFall(v.partials.size());
    for (std::size_t p = 0; p < v.partials.size(); ++p) {
        partialLevel[p] = v.partials[p].gain;
        // Per-sample factor that multiplies up to 0.001, or -60 dB, after the partial's decay
        // time. That decay must be above 0.
        partialFall[p] = std::exp(-kLn1000 / (v.partials[p].decay * kRate));
    }
    double fmLevel = v.fmIndex / kTwoPi;  // in cycles, as the phase is kept in cycles
    double fmFall = v.fmDecay > 0.0 ? std::exp(-kLn1000 / (v.fmDecay * kRate)) : 1.0;
    // Makes up for tanh so that a full-scale sample stays at full scale. With drive 2, an input of
    // 1 gives 1 and an input of 0.5 gives about 0.79.
    double driveNorm = v.drive > 0.0 ? 1.0 / std::tanh(v.drive) : 1.0;

    // The filters are new for this hit, so nothing still ringing in an earlier hit's filters leaks
    // into it.
    std::vector<Svf> filters(v.filters.size());
    std::vector<bool> moving(v.filters.size());
    for (std::size_t f = 0; f < v.filters.size(); ++f) {
        const Filter& filter = v.filters[f];
        moving[f] = filter.cutoff.points.size() > 1;
        double scale = filter.cutoff.relative ? hit.pitch : 1.0;
        // Fixed cutoffs are set only here, moving ones again in the sample loop. A relative cutoff
        // of 4 on a 220 Hz hit means 880 Hz.
        filters[f].Set(filter.cutoff.At(0.0, seconds) * scale, filter.q);
    }

    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / kRate;
        double freq = v.pitch.At(t, seconds) * ratio;
        if (v.vibratoDepth > 0.0) {
            freq *= std::exp2(v.vibratoDepth / 12.0 * std::sin(kTwoPi * v.vibratoRate * t));
        }
        // Phase advance per sample, in cycles.
        double dt = freq / kRate;
        double s = 0.0;
        if (!v.partials.empty()) {
            for (std::size_t p = 0; p < v.partials.size(); ++p) {
                double step = dt * v.partials[p].ratio;
                if (step < 0.45) {  // a partial above the band would fold back as noise
                    s += partialLevel[p] * std::sin(kTwoPi * partialPhase[p]);
                }
                // Phase and level move on even while the partial is muted, so it comes back at the
                // right point if the pitch falls into range again.
                partialPhase[p] = Wrap(partialPhase[p] + step);
                partialLevel[p] *= partialFall[p];
            }
        } else {
            // FM shifts only this copy. The running phase advances by dt alone, so the modulation
            // cannot make the pitch drift.
            double p = phase;
            if (v.fmRatio > 0.0) {
                p = Wrap(p + fmLevel * std::sin(kTwoPi * fmPhase));
                fmPhase = Wrap(fmPhase + dt * v.fmRatio);
                fmLevel *= fmFall;
            }
            switch (v.wave) {
                case Wave::Sine:
                    s = std::sin(kTwoPi * p);
                    break;
                case Wave::Triangle:
                    // The 0.75 offset makes the wave start at 0 and rise: p = 0 gives 0, p = 0.25
                    // gives 1 and p = 0.75 gives -1.
                    s = 4.0 * std::abs(Wrap(p + 0.75) - 0.5) - 1.0;
                    break;
                case Wave::Square:
                    // The first correction smooths the rise at p = 0. The second smooths the fall
                    // at p = duty, which the shifted phase moves to 0.
                    s = (p < v.duty ? 1.0 : -1.0) + Blep(p, dt) - Blep(Wrap(p + 1.0 - v.duty), dt);
                    s -= 2.0 * v.duty - 1.0;  // a pulse that is not half and half carries DC
                    break;
                case Wave::Saw:
                    s = 2.0 * p - 1.0 - Blep(p, dt);
                    break;
                case Wave::Noise:
                    // The generator is shared by all hits of the voice, so a later hit carries on
                    // the stream instead of repeating the same noise.
                    s = noise.Signed();
                    break;
                case Wave::Dust:
                    // Chance of an impulse in this one sample, which averages out to density
                    // impulses per second. Impulses get a size from 0.3 to 1 and a random sign.
                    if (noise.Unit() < v.density.At(t, seconds) / kRate) {
                        double size = 0.3 + 0.7 * noise.Unit();
                        s = noise.Unit() < 0.5 ? -size : size;
                    }
                    break;
            }
            phase = Wrap(phase + dt);
        }
        // The envelope comes before filters and drive, so the drive saturates the loud part of a
        // hit more than its tail.
        s *= EnvelopeAt(env, t, hit.gate);
        for (std::size_t f = 0; f < filters.size(); ++f) {
            // Set computes a tangent, so a sweeping cutoff is refreshed every eighth sample only.
            if (moving[f] && (i & 7) == 0) {
                double scale = v.filters[f].cutoff.relative ? hit.pitch : 1.0;
                filters[f].Set(v.filters[f].cutoff.At(t, seconds) * scale, v.filters[f].q);
            }
            s = filters[f].Tick(s, v.filters[f].type);
        }
        if (v.drive > 0.0) {
            s = std::tanh(v.drive * s) * driveNorm;
        }
        // Gains are applied after the drive, so changing a level does not change the amount of
        // distortion.
        out[i] = s * v.gain * hit.gain;
    }
    return out;
}

// Feedback delay line: each repeat is `feedback` times the one before.
class EchoLine {
public:
    explicit EchoLine(const Echo& echo)
        : line(std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(echo.time * kRate))), 0.0),
          feedback(echo.feedback),
          mix(echo.mix) {}

    double Tick(double x) {
        // Reading the slot before overwriting it delays the signal by exactly the length of the
        // line, which is kept to at least one sample for this access.
        double delayed = line[index];
        line[index] = x + feedback * delayed;
        if (++index == line.size()) {
            index = 0;
        }
        // The dry signal stays at full level. With mix and feedback both 0.3, an impulse returns
        // at 0.3, then 0.09.
        return x + mix * delayed;
    }

private:
    std::vector<double> line;
    std::size_t index = 0;
    double feedback;
    double mix;
};

// Schroeder-Moorer room (the well-known eight combs and four all-passes); `spread` detunes the
// right channel so a stereo tail is wide.
class Room {
public:
    Room(const Reverb& reverb, int spread) : mix(reverb.mix) {
        static constexpr int kCombs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static constexpr int kPasses[] = {556, 441, 341, 225};
        // Stays below 1 over the allowed sizes, so the tail dies away: size 0.9 gives 0.952.
        // TailSeconds repeats this formula and must change with it.
        double feedback = 0.7 + 0.28 * reverb.size;
        double damp = reverb.damp * 0.4;
        for (int length : kCombs) {
            combs.push_back({std::vector<double>(static_cast<std::size_t>(length + spread), 0.0), 0, 0.0,
                             feedback, damp});
        }
        for (int length : kPasses) {
            passes.push_back({std::vector<double>(static_cast<std::size_t>(length + spread), 0.0), 0});
        }
    }

    // Seconds until the tail has fallen by 60 dB.
    static double TailSeconds(const Reverb& reverb) {
        double feedback = 0.7 + 0.28 * reverb.size;
        // Number of trips round the longest comb until the feedback alone has brought the level to
        // 0.001, plus a small margin. Size 0.5 has a feedback of 0.84 and needs about 40 trips.
        return std::log(0.001) / std::log(feedback) * 1617.0 / kRate + 0.05;
    }

    double Tick(double x) {
        double input = x * 0.015;
        double wet = 0.0;
        for (Comb& c : combs) {
            double out = c.buffer[c.index];
            // A one-pole lowpass inside the feedback path, so highs lose more than lows on each
            // trip. The comb's output is taken ahead of it.
            c.store = out * (1.0 - c.damp) + c.store * c.damp;
            c.buffer[c.index] = input + c.store * c.feedback;
            if (++c.index == c.buffer.size()) {
                c.index = 0;
            }
            wet += out;
        }
        // The combs all take the same input and are summed; the all-passes run in series, each fed
        // by the one before.
        for (AllPass& a : passes) {
            double out = a.buffer[a.index];
            a.buffer[a.index] = wet + out * 0.5;
            if (++a.index == a.buffer.size()) {
                a.index = 0;
            }
            wet = out - wet;
        }
        // A crossfade, unlike the echo: a mix of 1 leaves no dry signal.
        return x * (1.0 - mix) + wet * 3.0 * mix;
    }

private:
    // The constructor fills this by position, so the order of the members matters.
    struct Comb {
        std::vector<double> buffer;
        std::size_t index;
        double store;
        double feedback;
        double damp;
    };
    struct AllPass {
        std::vector<double> buffer;
        std::size_t index;
    };
    std::vector<Comb> combs;
    std::vector<AllPass> passes;
    double mix;
};

double EffectTail(const Effect& effect) {
    if (const auto* echo = std::get_if<Echo>(&effect)) {
        // Trips until the repeats are below 0.001 of the first. Feedback 0.3 needs 5.7, rounded up
        // to 6; with one more and a time of 0.25 s the tail is 1.75 s. The cap of 20 s limits
        // feedback close to 1.
        double trips = echo->feedback > 0.0 ? std::log(0.001) / std::log(echo->feedback) : 0.0;
        return std::min(20.0, echo->time * (std::ceil(trips) + 1.0));
    }
    if (const auto* reverb = std::get_if<Reverb>(&effect)) {
        return Room::TailSeconds(*reverb);
    }
    return 0.05;
}

double EffectsTail(const std::vector<Effect>& effects) {
    double tail = 0.0;
    for (const Effect& effect : effects) {
        // Tails add up because the effects are chained: a reverb goes on ringing after the last
        // echo fed into it.
        tail += EffectTail(effect);
    }
    return tail;
}

// Runs a stateful effect over a buffer. A loop is fed round more than once and only the last round is
// kept, so the effect is already in its steady state at the seam and the end joins the start.
template <class Tick>
void RunEffect(std::vector<double>& buffer, int rounds, Tick&& tick) {
    for (int round = 0; round < rounds; ++round) {
        // The buffer is written in the last round only, so the warm-up rounds all read the same
        // unprocessed input.
        bool keep = round == rounds - 1;
        for (double& sample : buffer) {
            double y = tick(sample);
            if (keep) {
                sample = y;
            }
        }
    }
}

void ApplyEffects(const std::vector<Effect>& effects, std::vector<double>& buffer, int channel, bool loops) {
    // Effects run in list order, each on the result of the one before.
    for (const Effect& effect : effects) {
        int rounds = 1;
        if (loops && !buffer.empty()) {
            double loopSeconds = static_cast<double>(buffer.size()) / kRate;
            // Enough warm-up rounds to cover the tail, plus the one that is kept. A 1.75 s tail
            // takes 2 rounds on a 2 s loop and 5 on a loop of 0.5 s.
            rounds = 1 + static_cast<int>(std::ceil(std::max(EffectTail(effect), 0.05) / loopSeconds));
        }
        if (const auto* echo = std::get_if<Echo>(&effect)) {
            EchoLine line(*echo);
            RunEffect(buffer, rounds, [&](double x) { return line.Tick(x); });
        } else if (const auto* reverb = std::get_if<Reverb>(&effect)) {
            Room room(*reverb, channel == 0 ? 0 : 23);
            RunEffect(buffer, rounds, [&](double x) { return room.Tick(x); });
        } else if (const auto* filter = std::get_if<Filter>(&effect)) {
            Svf svf;
            double seconds = static_cast<double>(buffer.size()) / kRate;
            bool moving = filter->cutoff.points.size() > 1;
            // There is no single hit pitch at this stage, so the cutoff points are used directly
            // as Hz.
            svf.Set(filter->cutoff.At(0.0, seconds), filter->q);
            std::size_t i = 0;
            RunEffect(buffer, rounds, [&](double x) {
                // The counter runs on across rounds but the position wraps, so the cutoff sweep
                // restarts with each round and lines up with the buffer.
                std::size_t n = i++ % buffer.size();
                if (moving && (n & 7) == 0) {
                    svf.Set(filter->cutoff.At(static_cast<double>(n) / kRate, seconds), filter->q);
                }
                return svf.Tick(x, filter->type);
            });
        }
    }
}

std::size_t FramesFor(double seconds, int line) {
    if (seconds > kMaxSeconds) {
        throw RecipeError(line, "the sound would be longer than 120 s");
    }
    return static_cast<std::size_t>(std::ceil(seconds * kRate));
}

// Renders a voice on its own, mono, with its own effects.
std::vector<double> RenderVoice(const Recipe& recipe, const Voice& v, std::size_t loopFrames) {
    // Placement and noise have separate streams, so the number of noise samples drawn cannot move
    // the hits. Two voices of the same name get the same streams.
    Rng rng(recipe.seed * 0x9E3779B97F4A7C15ull ^ HashName(v.name));
    Rng noise(recipe.seed * 0xD1B54A32D192ED03ull ^ HashName(v.name));
    Envelope env = VoiceEnvelope(v);
    std::vector<Hit> hits = VoiceHits(recipe, v, env, rng);
    bool loops = loopFrames > 0;

    std::vector<double> buffer;
    if (loops) {
        buffer.assign(loopFrames, 0.0);
    } else {
        double end = 0.0;
        for (const Hit& hit : hits) {
            // Scattered hits are not in time order and lengths differ, so the end is the maximum
            // over all hits and not that of the last.
            end = std::max(end, hit.time + HitSeconds(env, hit.gate));
        }
        buffer.assign(FramesFor(end + EffectsTail(v.effects), v.line), 0.0);
    }
    for (const Hit& hit : hits) {
        std::vector<double> samples = RenderHit(v, env, hit, noise);
        auto at = static_cast<std::size_t>(std::lround(hit.time * kRate));
        if (loops) {
            // A hit placed after the loop's end starts at the matching point inside it.
            at %= loopFrames;
        }
        for (double sample : samples) {
            // A hit longer than the loop wraps as many times as needed and adds onto itself.
            if (at >= buffer.size()) {
                if (!loops) {
                    break;
                }
                // Tails that ring past the loop's end sound over its start, as they would on the next round.
                at = 0;
            }
            buffer[at++] += sample;
        }
    }
    // The voice is still mono here, so its reverb uses the unspread channel 0 and the tail is
    // panned along with the voice.
    ApplyEffects(v.effects, buffer, 0, loops);
    return buffer;
}

void RemoveDc(std::vector<double>& channel, bool loops) {
    if (channel.empty()) {
        return;
    }
    if (loops) {
        // Subtracting the mean keeps the loop exactly periodic.
        double sum = 0.0;
        for (double s : channel) {
            sum += s;
        }
        double mean = sum / static_cast<double>(channel.size());
        for (double& s : channel) {
            s -= mean;
        }
        return;
    }
    // One-pole high-pass at about 10 Hz: removes offset, leaves every audible low end alone.
    double r = 1.0 - kTwoPi * 10.0 / kRate;
    double previousIn = 0.0;
    double previousOut = 0.0;
    for (double& s : channel) {
        double y = s - previousIn + r * previousOut;
        previousIn = s;
        previousOut = y;
        s = y;
    }
}

void ApplyFades(Audio& audio, double fadeIn, double fadeOut) {
    std::size_t frames = audio.Frames();
    // Each ramp is held to half the sound, so on a very short one the two cannot overlap.
    auto in = std::min(frames / 2, static_cast<std::size_t>(std::lround(fadeIn * kRate)));
    auto out = std::min(frames / 2, static_cast<std::size_t>(std::lround(fadeOut * kRate)));
    for (auto& channel : audio.channels) {
        // Raised-cosine ramps that reach exactly zero on the first and the last sample.
        for (std::size_t i = 0; i < in; ++i) {
            // With a ramp of 4 samples the factors are 0, 0.146, 0.5 and 0.854, and the next
            // sample is at full level.
            channel[i] *=
                0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(in));
        }
        for (std::size_t j = 0; j < out; ++j) {
            channel[frames - 1 - j] *=
                0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(j) / static_cast<double>(out));
        }
    }
}

}  // namespace

// One peak across all channels, so scaling by it keeps the stereo balance.
double Audio::Peak() const {
    double peak = 0.0;
    for (const auto& channel : channels) {
        for (double s : channel) {
            peak = std::max(peak, std::abs(s));
        }
    }
    return peak;
}

Audio Render(const Recipe& recipe) {
    Audio audio;
    audio.loops = recipe.loopBars > 0;
    // A count of 0 also tells RenderVoice that the sound is not a loop.
    std::size_t loopFrames = audio.loops ? FramesFor(recipe.LoopSeconds(), 1) : 0;
    auto channelCount = static_cast<std::size_t>(recipe.channels);

    std::vector<std::vector<double>> voices;
    std::size_t frames = loopFrames;
    for (const Voice& v : recipe.voices) {
        voices.push_back(RenderVoice(recipe, v, loopFrames));
        frames = std::max(frames, voices.back().size());
    }
    if (!audio.loops) {
        // Adds room after the longest voice for the tails of the effects on the mix. A loop needs
        // none, as its tails wrap.
        frames = FramesFor(static_cast<double>(frames) / kRate + EffectsTail(recipe.effects), 1);
    }

    audio.channels.assign(channelCount, std::vector<double>(frames, 0.0));
    for (std::size_t n = 0; n < voices.size(); ++n) {
        // Equal-power pan, scaled so that the centre keeps the voice's own level.
        double angle = (recipe.voices[n].pan + 1.0) * std::numbers::pi / 4.0;
        double gains[2] = {1.0, 1.0};
        if (channelCount == 2) {
            // At pan 0 the angle is 45 degrees and both gains are 1. At -1 the left gain is 1.414
            // and the right 0. A mono recipe skips this and ignores the pan.
            gains[0] = std::cos(angle) * std::numbers::sqrt2;
            gains[1] = std::sin(angle) * std::numbers::sqrt2;
        }
        for (std::size_t c = 0; c < channelCount; ++c) {
            for (std::size_t i = 0; i < voices[n].size(); ++i) {
                audio.channels[c][i] += voices[n][i] * gains[c];
            }
        }
    }
    for (std::size_t c = 0; c < channelCount; ++c) {
        ApplyEffects(recipe.effects, audio.channels[c], static_cast<int>(c), audio.loops);
        RemoveDc(audio.channels[c], audio.loops);
    }

    double peak = audio.Peak();
    // The peak is a divisor further down, so silence has to be stopped here.
    if (peak < 1e-9) {
        throw RecipeError(1, "the recipe renders silence");
    }
    if (!audio.loops) {
        std::size_t keep = frames;
        if (recipe.length > 0.0) {
            // A set length wins over the measured end and may exceed what was rendered; the resize
            // below then pads with zeros.
            keep = FramesFor(recipe.length, 1);
        } else {
            // Cut the tail once everything is 60 dB under the peak; the fade-out covers what follows.
            std::size_t last = 0;
            for (const auto& channel : audio.channels) {
                // Scans back from the end and stops at the latest loud sample found so far, so a
                // later channel can only move the cut further out.
                for (std::size_t i = channel.size(); i-- > last;) {
                    if (std::abs(channel[i]) > peak * 0.001) {
                        last = i;
                        break;
                    }
                }
            }
            // One more than the index, to make it a count, plus the fade time, so the fade falls
            // after the last loud sample unless the buffer ends first.
            keep = std::min(frames, last + 1 + static_cast<std::size_t>(std::lround(recipe.fadeOut * kRate)));
        }
        for (auto& channel : audio.channels) {
            channel.resize(keep, 0.0);
        }
        // Fades are anchored to the last frame, so they must follow the resize.
        ApplyFades(audio, recipe.fadeIn, recipe.fadeOut);
        // Trimming and fading may have removed the loudest sample, so the peak is measured again
        // before scaling to it.
        peak = audio.Peak();
        if (peak < 1e-9) {
            throw RecipeError(1, "the recipe renders silence within its length");
        }
    }

    // Decibels to amplitude: -1 dB gives 0.891, which becomes the level of the loudest sample.
    double scale = std::pow(10.0, recipe.peakDb / 20.0) / peak;
    for (auto& channel : audio.channels) {
        for (double& s : channel) {
            s *= scale;
        }
    }
    return audio;
}

std::vector<unsigned char> EncodeWav(const Audio& audio) {
    auto channels = static_cast<std::uint32_t>(audio.channels.size());
    auto frames = static_cast<std::uint32_t>(audio.Frames());
    // Two bytes per sample: 100 stereo frames take 400 bytes.
    std::uint32_t dataBytes = frames * channels * 2;
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + dataBytes);
    // Bytes are taken out by shifting, lowest first, so the result does not depend on the byte
    // order of the machine.
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
    };
    auto put16 = [&](std::uint32_t v) {
        bytes.push_back(static_cast<unsigned char>(v));
        bytes.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto tag = [&](const char* four) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<unsigned char>(four[i]));
        }
    };
    tag("RIFF");
    // Counts what follows this field: the other 36 header bytes and the samples.
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);  // PCM
    put16(channels);
    put32(kSampleRate);
    // Bytes per second, followed by bytes per frame.
    put32(kSampleRate * channels * 2);
    put16(channels * 2);
    put16(16);
    tag("data");
    put32(dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Samples are interleaved frame by frame, so all channels must be as long as the frame
        // count.
        for (const auto& channel : audio.channels) {
            // Clamping keeps a peak set above 0 dB from wrapping round in 16 bits. The scale is
            // symmetric: 1 becomes 32767 and -1 becomes -32767.
            double scaled = std::clamp(channel[i], -1.0, 1.0) * 32767.0;
            auto value = static_cast<std::int16_t>(std::lround(scaled));
            put16(static_cast<std::uint16_t>(value));
        }
    }
    return bytes;
}

}  // namespace Synth
