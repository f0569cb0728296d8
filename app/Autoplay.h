#pragma once

#include <cstdint>
#include <string>

// An unattended run of the real game: `corvane --headless --autoplay N [--seed S]
// [--data-dir DIR] [--content DIR] [--screenshot FILE]`. The main scene is loaded (the play
// field is added when it lacks one), a test player throws by injected taps until N stages are
// cleared or a stage fails, the popups and advertisements between stages are answered as a
// player would, and one line reports the result:
//
//   autoplay: cleared C stages, stage S, score P, coins K, frames F, frame ms median M max X
//
// The frame figures are the time of one engine step (physics, updates, routines, tweens, the
// services; nothing is drawn off-screen unless a picture is asked for, and the picture's frame
// is not counted). Without --data-dir the run uses a fresh store in memory.
struct AutoplayOptions {
    int stages = 0;
    std::uint64_t seed = 1;
    std::string dataDir;
    std::string contentDir;
    std::string screenshot;
};

// True when the command line asks for an autoplay run.
bool IsAutoplayCommand(int argc, char** argv);
// False, with the reason logged, on a bad command line.
bool ParseAutoplayOptions(int argc, char** argv, AutoplayOptions& options);
// The exit code: 0 when every stage asked for was cleared, 1 otherwise, 2 for a bad command line.
int RunAutoplay(const AutoplayOptions& options);
int RunAutoplay(int argc, char** argv);
