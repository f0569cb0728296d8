#pragma once

#include <string>

namespace Corvane {

// `corvane --replay FILE [--headless] [--screenshot F.png] [--size WxH] [--content DIR]`:
// plays a recorded session again frame for frame, with the recorded frame lengths, input,
// clock and pauses, on a store in memory made from the recorded progress (the player's own is
// never opened). A replay of other content or another version says so and plays on. In a
// window, the frames before the recording's focus (a bug report's last two minutes) run at
// once and the rest at the recorded pace. Ends with the autoplay's result line:
//
//   replay: cleared C stages, stage S, score P, coins K, frames F, frame ms median M max X
struct ReplayOptions {
    std::string file;
    bool headless = false;
    std::string screenshot;
    std::string contentDir;
    int width = 0, height = 0;  // window, or picture off-screen; 0 for the defaults
};

// 0 when the session played to its end, 1 when it could not run, 2 for a bad replay file.
int RunReplay(const ReplayOptions& options);

}  // namespace Corvane
