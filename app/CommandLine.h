#pragma once

#include <string>

#include "app/autoplay/Autoplay.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "services/ServicesConfig.h"

// Everything the command line asks of one run of the game, read by one parser with one --help
// (CommandLine.cpp lists every option).
struct GameOptions {
    engine::ApplicationOptions app;
    std::string dataDir;
    std::string contentDir;
    std::string screenshot;
    // Off-screen picture size; --size also sets the window's first size.
    int renderWidth = 1080;
    int renderHeight = 1920;
    bool sizeGiven = false;
    services::ServicesOverrides services;
    std::string show;  // a screen or popup to open once the main scene runs (pictures)
    std::string record;  // --record: the session's replay, written at the end
    std::string replay;  // --replay: play this recording instead of a session
    int stage = 0;       // --stage: play this stage on a store in memory
    std::string level;   // --level: the stage of this level of the catalogue, likewise
    bool watch = false;  // --watch: reload content files that change
    // The lowest level of line shown on the console; the log file takes information lines too.
    engine::LogLevel logLevel = engine::LogLevel::Warning;
    // --autoplay: an unattended run instead of the game (then `autoplay` holds its options).
    bool autoplayRun = false;
    AutoplayOptions autoplay;
};

enum class CommandLineResult {
    Run,   // go on with `options`
    Done,  // --help or --version was printed; exit 0
    Bad,   // what is wrong was logged; exit 2
};

CommandLineResult ParseCommandLine(int argc, char** argv, GameOptions& options);
// The --help text.
std::string CommandLineHelp();
