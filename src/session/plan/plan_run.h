// session/plan: Batch plans and reports: their facts, text and JSON, the plan's
// final stage, the progress line.
//
// Silent batch runs with the long options: a plan (--plan, --json), and a real
// run with a report (--report=FILE) or progress (--progress).
#pragma once

#include "datafile/family/family_backup.h"
#include "session/entry/command_line.h"
#include "session/entry/run_options.h"
#include "session/steps/session_state.h"

namespace tvor {

// Runs the steps up to the final stage and prints the plan on standard
// output. EXIT_NORMAL when no value would change, EXIT_PLAN_CHANGES when some
// would, else the batch codes of a failure before the conversion.
int run_plan(SessionState& state, StartValues& start, const RunOptions& options);

// A silent batch with progress on standard error and, after a successful run,
// the report in options.report_file; with `backup`, the old family kept there.
int run_reported(SessionState& state, StartValues& start, const RunOptions& options,
                 FamilyBackup* backup = nullptr);

}  // namespace tvor
