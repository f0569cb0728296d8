#pragma once

#include <string>
#include <vector>

namespace Synth {

struct Recipe;

inline constexpr int kSampleRate = 44100;

// Rendered sound, one vector of samples per channel, already normalised, faded and free of DC.
struct Audio {
    std::vector<std::vector<double>> channels;
    bool loops = false;

    std::size_t Frames() const { return channels.empty() ? 0 : channels.front().size(); }
    double Peak() const;
};

// Renders a parsed recipe. Deterministic: the same recipe gives the same samples on every run.
// Throws RecipeError when the result cannot be a sound (silence, too long).
Audio Render(const Recipe& recipe);

// Encodes 16-bit PCM WAV bytes (interleaved when stereo).
std::vector<unsigned char> EncodeWav(const Audio& audio);

}  // namespace Synth
