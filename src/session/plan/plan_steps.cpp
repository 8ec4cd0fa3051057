/*
 * Provides the final stages for a plan and for a reported run on top of RunSteps. PlanSteps
 * replaces creating and converting with a counting pass, or in create mode with the counts of the
 * empty output, filling facts_ and setting planned_. When counting, ReportSteps first gathers the
 * facts that do not depend on records. It then attaches a ReportTally to the real conversion and
 * key build through count_into. After a successful key build it merges the tallied counts into
 * facts_. convert_records must come before build_key_files, because the tally made in the first is
 * read and released in the second.
 */
#include "session/plan/plan_steps.h"

#include "platform/cpu_count.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"
#include "session/screens/message_line.h"

namespace tvor {

PlanMapping plan_mapping(const RunSteps& steps) {
  PlanMapping m;
  m.mapping = &steps.mapping();
  m.choices = steps.mapping_choices();
  m.label = steps.mapping_label();
  if (const MappingRequest* request = steps.mapping_request()) m.mapping_file = request->file_path;
  return m;
}

int count_conversion(RunSteps& steps, const SessionState& state, PlanFacts& facts,
                     bool with_space) {
  PlanPass pass;
  pass.flags = state.layout_flags;
  // Work is shared only when more than one core is usable.
  pass.share_work = usable_cores() > 1;
  ProgressLine* progress = steps.progress();
  FileSteps& files = steps.files();
  if (progress != nullptr) {
    // The phase total is the input header's record count.
    progress->start(std::string(session_text::READING_RECORDS), files.input.header.record_count);
    pass.progress = [progress](uint32_t n) { progress->update(n); };
  }
  // Any result other than PLAN_DONE leaves the progress phase open and returns -1.
  if (plan_conversion_facts(files, plan_mapping(steps), pass, with_space, facts) != PLAN_DONE)
    return -1;
  if (progress != nullptr) progress->finish();
  return 0;
}

PlanSteps::PlanSteps() {
  set_look_only();
}

int PlanSteps::create_output_files(SessionState& state, bool create_mode) {
  if (!create_mode) return 0;
  PlanCounts counts;
  plan_creation(files().output, state.memo_needed, counts);
  PlanMapping creation = plan_mapping(*this);
  // Create mode gathers its facts with no mapping, but the choices, label and mapping file stay.
  creation.mapping = nullptr;
  gather_plan_facts(files(), creation, state.layout_flags, true, counts, facts_);
  facts_.free_bytes = output_folder_free(files().output_name);
  // Nothing is created: the plan stops at these counts.
  planned_ = true;
  return 0;
}

int PlanSteps::convert_records(SessionState& state) {
  if (count_conversion(*this, state, facts_, true) != 0) {
    file_ui(state).show_error(CANNOT_READ_INPUT);
    failed_ = true;
    return 0;  // nothing was written: the driver only has to end
  }
  planned_ = true;
  return 0;
}

int ReportSteps::create_output_files(SessionState& state, bool create_mode) {
  if (create_mode && count_) {
    PlanCounts counts;
    plan_creation(files().output, state.memo_needed, counts);
    PlanMapping creation = plan_mapping(*this);
    creation.mapping = nullptr;
    gather_plan_facts(files(), creation, state.layout_flags, true, counts, facts_);
    counted_ = true;
  }
  // The real creation runs after the counts in every case, counted or not.
  return RunSteps::create_output_files(state, create_mode);
}

int ReportSteps::convert_records(SessionState& state) {
  // Reset first, so a repeated conversion never keeps an earlier counted flag or an old tally.
  counted_ = false;
  tally_.reset();
  if (!count_) return RunSteps::convert_records(state);
  // What does not depend on the records is taken as it stands before
  // anything is written; the counts come from the conversion and the key
  // build themselves.
  gather_plan_facts(files(), plan_mapping(*this), state.layout_flags, false, PlanCounts{}, facts_);
  tally_ = std::make_unique<ReportTally>(files().input, files().output, mapping(),
                                         state.layout_flags);
  // The tally and its key counts are attached before the real conversion so each record is counted
  // as it is written. build_key_files detaches them.
  count_into(tally_.get(), &tally_->key_counts());
  const int result = RunSteps::convert_records(state);
  // The output header's record count after conversion becomes the records-read figure passed to
  // the tally.
  records_read_ = files().output.header.record_count;
  return result;
}

int ReportSteps::build_key_files(SessionState& state) {
  const int result = RunSteps::build_key_files(state);
  // Detached right after the key build, whatever its result, so no pointer into tally_ outlives
  // the reset below.
  count_into(nullptr, nullptr);
  if (!tally_) return result;
  if (result == STEP_DONE) {
    // The counts go into a fresh PlanFacts and only the listed members are copied. Every other
    // member of facts_ keeps what was gathered before the conversion.
    PlanFacts counted;
    gather_plan_facts(files(), plan_mapping(*this), state.layout_flags, false,
                      tally_->counts(records_read_), counted);
    facts_.records = counted.records;
    facts_.live_records = counted.live_records;
    facts_.deleted_records = counted.deleted_records;
    facts_.fields = std::move(counted.fields);
    facts_.dropped = std::move(counted.dropped);
    facts_.hints = std::move(counted.hints);  // they need the dropped fields' counts
    facts_.memos = counted.memos;
    facts_.keys = std::move(counted.keys);
    facts_.space = counted.space;
    counted_ = true;
  }
  // The tally is released on failure too. counted_ then stays false, as convert_records set it, so
  // no report follows.
  tally_.reset();
  return result;
}

}  // namespace tvor
