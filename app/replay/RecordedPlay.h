#pragma once

#include <string>

#include "services/ServicesConfig.h"

namespace Corvane {

// A session played by the test player and recorded as the game records it, for the replay's
// tests and benchmark: from stage 1 on a store in memory, every input reaching the game as the
// input system takes it (the test player's taps; a tap on the level-failed popup's revive
// button). Advertisements between stages are off, since their cards wait for a tap on a close
// button the test player does not make.
struct RecordedPlayOptions {
    int stages = 3;
    // This stage (1 = the first) fails once, with a few knives in, and is revived; 0 never.
    int failStage = 0;
    std::uint64_t seed = 7;
    services::ServicesOverrides services;
};

struct RecordedPlayResult {
    bool ok = false;  // the stages were cleared and the file written
    bool failed = false, revived = false;
    int cleared = 0, stage = 0, score = 0, coins = 0;
    long long frames = 0;
    std::string error;
};

// Plays and writes the replay to `file`; needs the content root set.
RecordedPlayResult RecordPlay(const RecordedPlayOptions& options, const std::string& file);

}  // namespace Corvane
