#pragma once

// Parses the command line, starts the platform and the engine, loads the first scene and runs
// the game. Returns the process exit code.
int RunGame(int argc, char** argv);
