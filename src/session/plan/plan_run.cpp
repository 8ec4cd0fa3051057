/*
 * Drives the two silent batch modes through the shared session driver. run_plan uses PlanSteps,
 * whose final stage only counts, and prints the plan on standard output. run_reported runs the
 * real steps through ReportSteps and writes the counted report to a file afterwards. Both may
 * build a ProgressLine owned here and pass only its raw pointer to the steps. The steps must get
 * the mapping request, the progress line and the start values before run_session_driver is called.
 */
#include "session/plan/plan_run.h"

#include <memory>

#include "platform/host_io.h"
#include "platform/host_text_file.h"
#include "platform/terminal.h"
#include "runtime/dos/file_services.h"
#include "session/plan/plan_print.h"
#include "session/plan/plan_steps.h"
#include "session/steps/session_driver.h"

namespace tvor {
namespace {

// Compares the last five characters with ".json" after folding ASCII capitals (adding 32 maps
// 'A'..'Z' to 'a'..'z'), so "OUT.JSON" matches. A name shorter than five characters, such as
// "json", never matches.
bool ends_with_json(const std::string& name) {
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 5);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".json";
}

}  // namespace

int run_plan(SessionState& state, StartValues& start, const RunOptions& options) {
  PlanSteps steps;
  steps.set_mapping_request(&options.mapping);
  // The unique_ptr keeps the progress line alive for the whole driver run, since the steps hold
  // only its pointer.
  std::unique_ptr<ProgressLine> progress;
  if (options.progress) {
    progress = std::make_unique<ProgressLine>(terminal_error_is_tty());
    steps.set_progress(progress.get());
  }
  steps.take_start_values(state, start);
  const int code = run_session_driver(state, steps);
  // PlanSteps::convert_records returns 0 even when its pass fails, so the driver ends as done.
  // failed() is what turns that case into EXIT_SESSION_FAILED here. Other codes that are not done
  // pass through unchanged.
  if (code != EXIT_SESSION_DONE || steps.failed()) {
    // A failure in what stands for the final stage read nothing to its end;
    // nothing was written either way.
    return code == EXIT_FINAL_STAGE_FAILED || steps.failed() ? EXIT_SESSION_FAILED : code;
  }
  // Only create_output_files in create mode or a successful convert_records sets planned. Without
  // either, there are no facts to print.
  if (!steps.planned()) return EXIT_SESSION_FAILED;
  if (progress) progress->end();
  const PlanFacts& facts = steps.facts();
  write_text(
      1, options.json ? plan_json(facts, PlanWording::plan) : plan_text(facts, PlanWording::plan));
  // The exit code tells scripts whether a restructure would change any value.
  return facts.any_change() ? EXIT_PLAN_CHANGES : EXIT_NORMAL;
}

int run_reported(SessionState& state, StartValues& start, const RunOptions& options,
                 FamilyBackup* backup) {
  // A report that cannot be written must be known before anything is put in
  // place, not after the new files are there.
  if (!options.report_file.empty()) {
    // A nonzero probe result is negated before host_reason turns it into text.
    const int probed = probe_host_text_file(options.report_file);
    if (probed != 0) {
      write_text(2, "tvor: the report cannot be written to " + options.report_file + ": " +
                        host_reason(-probed) + "\n");
      return EXIT_SESSION_FAILED;
    }
  }
  // Counting is on only when a report file is named. With --progress alone, ReportSteps just runs
  // the real steps.
  ReportSteps steps(!options.report_file.empty());
  steps.set_mapping_request(&options.mapping);
  steps.files().backup = backup;
  std::unique_ptr<ProgressLine> progress;
  if (options.progress) {
    progress = std::make_unique<ProgressLine>(terminal_error_is_tty());
    steps.set_progress(progress.get());
  }
  steps.take_start_values(state, start);
  const int code = run_session_driver(state, steps);
  // On any code other than done, the progress line is not ended and no report is written.
  if (code != EXIT_SESSION_DONE) return code;
  if (progress) progress->end();
  if (options.report_file.empty()) return code;
  // counted() is false when no counts were completed. The run then still ends with the done code,
  // but without a report.
  if (!steps.counted()) return code;
  const PlanFacts& facts = steps.facts();
  const std::string text = ends_with_json(options.report_file)
                               ? plan_json(facts, PlanWording::report)
                               : plan_text(facts, PlanWording::report);
  const int written = write_host_text_file(options.report_file, text);
  // The new files are already in place by now, so this failure gets its own exit code.
  if (written != 0) {
    write_text(2, "tvor: the new files are in place, but the report could not be written to " +
                      options.report_file + ": " + host_reason(-written) + "\n");
    return EXIT_FINAL_STAGE_FAILED;
  }
  return code;
}

}  // namespace tvor
