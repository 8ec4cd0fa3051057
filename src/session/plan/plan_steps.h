// The final stage of a plan (--plan) and of a run with a report (--report):
// the session's real steps up to the final stage, then, for a plan, one pass
// over the input through the real conversion in place of creating,
// converting, renaming and indexing; for a report, the real final stage,
// whose conversion and key build count what they do as they go, so the
// report counts what the run does.
#pragma once

#include <memory>

#include "datafile/plan/report_tally.h"
#include "session/plan/plan_facts.h"
#include "session/steps/session_steps.h"

namespace tvor {

class PlanSteps final : public RunSteps {
 public:
  PlanSteps();

  int create_output_files(SessionState& state, bool create_mode) override;
  int convert_records(SessionState& state) override;
  // Nothing was created: nothing is put in place and no key file is built.
  int put_new_files_in_place(SessionState&) override { return IN_PLACE_DONE; }
  int build_key_files(SessionState&) override { return STEP_DONE; }

  bool planned() const { return planned_; }
  // The input could not be read to its end: there is no plan.
  bool failed() const { return failed_; }
  const PlanFacts& facts() const { return facts_; }

 private:
  PlanFacts facts_;
  bool planned_ = false;
  bool failed_ = false;
};

class ReportSteps final : public RunSteps {
 public:
  // `count`: a report is wanted (else only the progress is shown).
  explicit ReportSteps(bool count) : count_(count) {}

  int create_output_files(SessionState& state, bool create_mode) override;
  int convert_records(SessionState& state) override;
  int build_key_files(SessionState& state) override;

  bool counted() const { return counted_; }
  const PlanFacts& facts() const { return facts_; }

 private:
  PlanFacts facts_;
  std::unique_ptr<ReportTally> tally_;
  uint32_t records_read_ = 0;
  bool count_ = false;
  bool counted_ = false;
};

// What the plan says of the steps' mapping: the mapping, how its entries were
// chosen, the label and the mapping file.
PlanMapping plan_mapping(const RunSteps& steps);

// Counts what converting the session's input would do (the pass of a plan).
// 0, or -1 when the input could not be read.
int count_conversion(RunSteps& steps, const SessionState& state, PlanFacts& facts, bool with_space);

}  // namespace tvor
