// session/program: Every FILE of a program in one run (--all): each file's
// checks and verdict, the files written side by side, the set put in place
// as one, the plan of the whole program.
//
// One FILE of the program: its label, its data file, the session steps that
// check and write it, and what the run makes of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/family/family_set.h"
#include "session/mapping/mapping_entries.h"
#include "session/plan/progress_line.h"
#include "session/steps/session_state.h"
#include "session/steps/session_steps.h"

namespace tvor {

enum class FileVerdict {
  up_to_date,   // layout and keys as declared: left as it is, no key rebuilt
  restructure,  // converted, its key files rebuilt
  create,       // no data file: made empty (--create)
  missing,      // no data file, and no --create: left alone
  refused,      // cannot be done: the whole run stops before writing
};

// "up to date", "to restructure", "to create", "missing", "refused".
std::string_view verdict_text(FileVerdict verdict);

struct ProgramFile {
  std::string label;      // as declared, trailing blanks cut
  int occurrence = 0;     // its 1-based place in the source's label list
  std::string data_name;  // full DOS name of the data file; "" when unknown
  FileVerdict verdict = FileVerdict::refused;
  std::string reason;               // why it is refused (one line), or why it failed
  std::unique_ptr<RunSteps> steps;  // a PlanSteps in a plan
  SessionState state;
  std::unique_ptr<ProgressLine> progress;
  FamilyCut cut;  // the new family's renames, once written

  bool writes() const {
    return verdict == FileVerdict::restructure || verdict == FileVerdict::create;
  }
};

// What every file's checks share.
struct ProgramContext {
  std::string source;  // full DOS name of the source
  bool plan = false;
  bool create = false;
  // The owner ID a file gets: TVOR_OWNER_ID_<LABEL> for its label, else the
  // P slot or TVOR_OWNER_ID. Never shown.
  std::function<std::string(const std::string& label)> owner_id;
  // The final stage's work stops also when this says so (another file failed).
  std::function<bool()> stop;
  uint32_t sort_budget = 0;  // bytes for one file's sort areas
  bool progress = false;
  // The mapping file's entries: each file takes its [LABEL] section and the
  // lines before the first section. Null: mapped by name alone.
  const MappingRequest* mapping = nullptr;
};

// The checks of one file, up to the final stage: compile its FILE, find its
// data file (its NAME, or the label), open and check it as a run would, and
// compare the layouts. Nothing is written (a rename journal left by an
// earlier stop is finished, as any opening does; a plan only looks). Sets
// `file.verdict`, and `file.reason` when refused. `taken`: the data files of
// the files checked before, so that two FILEs naming one are refused.
void check_program_file(ProgramFile& file, const ProgramContext& context,
                        std::vector<std::string>& taken);

// The final stage of one file, without the renames: the new family written
// under work names and flushed, `file.cut` its renames. 0, or -1 with
// `file.reason` set. Runs beside the other files' (its own steps and state).
int write_program_file(ProgramFile& file);

}  // namespace tvor
