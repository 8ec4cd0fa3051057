// Every FILE of a program in one run (tvor SOURCE --all), all or nothing.
//
// Each FILE label of the source is compiled and its data file (its NAME, or
// the label) checked as a silent batch would, and each file gets a verdict:
// up to date (left as it is), to restructure, to create (--create), missing,
// or refused. A refusal stops the run before anything is written (exit 4,
// one line per refused file). The files to write are then converted side by
// side, up to --jobs at a time, their sort areas sharing one budget; only
// when every one of them is written under work names are all their families
// put in place as one (datafile/family/family_set.h). A failure anywhere
// deletes every work file and leaves every old family as it was (exit 5).
// With --plan nothing is written: each file's plan, a table of verdicts and
// the program's verdict (exit 0, 3, or 4 when a file is refused).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "session/entry/command_line.h"
#include "session/entry/run_options.h"

namespace tvor {

// The owner IDs of a program run: TVOR_OWNER_ID_<LABEL> for each label that
// has one (a ":" in the label written as "_"). Wiped when it goes.
struct ProgramOwnerIds {
  std::vector<std::pair<std::string, std::string>> by_label;  // upper-case label, ID
  ProgramOwnerIds() = default;
  ProgramOwnerIds(const ProgramOwnerIds&) = delete;
  ProgramOwnerIds& operator=(const ProgramOwnerIds&) = delete;
  ~ProgramOwnerIds();
};

// At most this many files are written at once, whatever --jobs says: each
// one's conversion keeps its blocks in memory beside the shared sort areas.
constexpr unsigned MAX_PROGRAM_JOBS = 8;

// Runs every FILE of `start.source` (the runtime started, the screen off).
// `start.owner_id`: the P slot or TVOR_OWNER_ID. The exit code.
int run_program(StartValues& start, const RunOptions& options, const ProgramOwnerIds& owner_ids);

}  // namespace tvor
