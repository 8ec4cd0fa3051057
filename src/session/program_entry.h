// The program's entry: command line, run mode, exit codes.
#pragma once

#include "session/command_line.h"

namespace tvor {

// Parses the command line and runs the program; the result is the exit code.
// "--help" and "--version" are accepted as the sole argument.
int program_main(int argc, char** argv);

// The hand-over point to the session driver: runs the session with the start
// values and returns the exit code. Replaced by the session driver.
int run_session(StartValues& start);

}  // namespace tvor
