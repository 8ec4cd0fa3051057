// session/entry: The program's entry: the command line, the long options, host
// paths, the hand-over to and from a parent shell, the label listing.
//
// The program's entry: command line, run mode, exit codes.
#pragma once

#include "session/entry/command_line.h"
#include "session/entry/run_options.h"
#include "session/program/program_run.h"

namespace tvor {

// Parses the command line and runs the program; the result is the exit code.
// The long options (run_options.h) are taken out first, wherever they stand.
int program_main(int argc, char** argv);

// The hand-over point to the session driver: runs the session with the start
// values and returns the exit code. Replaced by the session driver.
int run_session(StartValues& start, const RunOptions& options = {});

// `tvor SOURCE --all`: starts the runtime with the screen off and runs every
// FILE of the source (session/program/program_run.h). The exit code.
int run_all_files(StartValues& start, const RunOptions& options, const ProgramOwnerIds& owner_ids);

// `tvor --restore=DIR [--force]`: starts the runtime with the screen off and
// puts back the backup in DIR (session/entry/restore_run.h). The exit code.
int run_restore(const RunOptions& options);

// `tvor SOURCE --labels`: starts the runtime with the screen off and lists
// the FILE labels of `source` (session/entry/label_listing.h). The exit code.
int run_label_listing(const std::string& source);

}  // namespace tvor
