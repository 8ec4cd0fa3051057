// The long options of a batch run, taken out of the command line before the
// six slots are filled, wherever they stand:
//   --plan           what a restructure would do, nothing written (exit 0 or 3)
//   --json           with --plan: the plan as one JSON document
//   --report=FILE    after a successful silent batch: what it did, in FILE
//                    (JSON when FILE ends in ".json")
//   --progress       progress of a silent batch on standard error
//   --labels         the FILE labels of SOURCE, one per line (completion)
//   --map NEW=OLD    (also --map=NEW=OLD, repeatable) output field NEW takes
//                    its value from input field OLD; "NEW=" makes it new
//   --mapping=FILE   mapping entries from FILE, a host path
//   --all            every FILE of SOURCE in one run, all or nothing
//   --create         with --all: make the data files that do not exist yet
//   --jobs N         with --all: files converted side by side (--jobs=N too)
//   --backup=DIR     with a silent batch: the old family kept in DIR (a host
//                    folder) before the first rename
//   --restore=DIR    puts the families kept in DIR back, all or none
//   --force          with --restore: also over files changed since the backup
//   --help (or -h, -?, /?), --version
//   --               ends the options: what follows fills the slots
#pragma once

#include <string>
#include <vector>

#include "session/mapping/mapping_entries.h"

namespace tvor {

struct RunOptions {
  bool plan = false;
  bool json = false;
  bool progress = false;
  bool help = false;
  bool version = false;
  bool labels = false;  // --labels: the FILE labels of SOURCE, one per line
  bool all = false;     // --all: every FILE label of SOURCE
  bool create = false;  // --create: --all makes missing data files
  unsigned jobs = 0;    // --jobs N; 0: the usable cores
  std::string report_file;  // host path; empty: no report
  std::vector<std::string> map_values;  // the --map values, in order
  std::string mapping_file;             // --mapping: a host path; empty: none
  // The --map and --mapping entries read and parsed (program_main fills it
  // once the run mode is known).
  MappingRequest mapping;

  bool has_mapping() const { return !map_values.empty() || !mapping_file.empty(); }
  std::string backup_folder;   // --backup=DIR, a host path; empty: nothing kept
  std::string restore_folder;  // --restore=DIR, a host path; empty: no restore
  bool force = false;          // --force, with --restore
};

// Exit code of a plan in which some value would change.
constexpr int EXIT_PLAN_CHANGES = 3;

// Takes every argument that starts with "--", and the short forms of --help
// ("-h", "-?", "/?"), out of argv (argc shrinks; the others keep their order).
// A "--" alone ends the options: it goes, and every argument after it is left
// for the slots as it is. The whole line is looked at even after an error, and
// an unknown "--word" (perhaps an owner ID) is overwritten in the argument
// area and never named in `error`. 0, or -1 with `error` set for an unknown
// "--word", a malformed one or a combination that cannot work.
int take_run_options(int& argc, char** argv, RunOptions& options, std::string& error);

// After the slots are known: --report, --progress and --backup need a silent
// batch (--plan and --all are, but --backup does not go with --plan). 0, or
// -1 with `error` set.
int check_run_options(const RunOptions& options, bool silent_batch, std::string& error);

}  // namespace tvor
