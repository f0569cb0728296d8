#pragma once

#include <string>

// Parses the command line, starts the platform and the engine, loads the first scene and runs
// the game. Returns the process exit code.
int RunGame(int argc, char** argv);

// Where the content is without --content: next to the executable in a build, under the install
// prefix's data folder once installed.
std::string DefaultContentDir();
