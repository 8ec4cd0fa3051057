#include "session/plan/plan_steps.h"

#include "platform/cpu_count.h"
#include "platform/disk_space.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

constexpr std::string_view CANNOT_READ_INPUT = "The input file could not be read to its end";
constexpr std::string_view COUNTING_PHASE = "Reading records";

// Free space of the folder the output file goes to.
int64_t output_folder_free(const std::string& output_name) {
  std::string full;
  std::string name = output_name;
  rtrim(name);
  if (full_path(name, full) != 0) return -1;
  return free_disk_bytes(dir_part(full));
}

}  // namespace

int count_conversion(RunSteps& steps, const SessionState& state, PlanFacts& facts,
                     bool with_space) {
  PlanPass pass;
  pass.flags = state.layout_flags;
  pass.share_work = usable_cores() > 1;
  ProgressLine* progress = steps.progress();
  FileSteps& files = steps.files();
  if (progress != nullptr) {
    progress->start(std::string(COUNTING_PHASE), files.input.header.record_count);
    pass.progress = [progress](uint32_t n) { progress->update(n); };
  }
  PlanCounts counts;
  if (plan_conversion(files.input, files.output, steps.mapping(), pass, counts) != 0) return -1;
  if (progress != nullptr) progress->finish();
  gather_plan_facts(files, steps.mapping(), state.layout_flags, false, counts, facts);
  if (with_space) facts.free_bytes = output_folder_free(files.output_name);
  return 0;
}

PlanSteps::PlanSteps() {
  set_look_only();
}

int PlanSteps::create_output_files(SessionState& state, bool create_mode) {
  if (!create_mode) return 0;
  PlanCounts counts;
  plan_creation(files().output, state.memo_needed, counts);
  FixedList none{};
  gather_plan_facts(files(), none, state.layout_flags, true, counts, facts_);
  facts_.free_bytes = output_folder_free(files().output_name);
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
    FixedList none{};
    gather_plan_facts(files(), none, state.layout_flags, true, counts, facts_);
    counted_ = true;
  }
  return RunSteps::create_output_files(state, create_mode);
}

int ReportSteps::convert_records(SessionState& state) {
  counted_ = false;
  tally_.reset();
  if (!count_) return RunSteps::convert_records(state);
  // What does not depend on the records is taken as it stands before
  // anything is written; the counts come from the conversion and the key
  // build themselves.
  gather_plan_facts(files(), mapping(), state.layout_flags, false, PlanCounts{}, facts_);
  tally_ = std::make_unique<ReportTally>(files().input, files().output, mapping(),
                                         state.layout_flags);
  count_into(tally_.get(), &tally_->key_counts());
  const int result = RunSteps::convert_records(state);
  records_read_ = files().output.header.record_count;
  return result;
}

int ReportSteps::build_key_files(SessionState& state) {
  const int result = RunSteps::build_key_files(state);
  count_into(nullptr, nullptr);
  if (!tally_) return result;
  if (result == STEP_DONE) {
    PlanFacts counted;
    gather_plan_facts(files(), mapping(), state.layout_flags, false, tally_->counts(records_read_),
                      counted);
    facts_.records = counted.records;
    facts_.live_records = counted.live_records;
    facts_.deleted_records = counted.deleted_records;
    facts_.fields = std::move(counted.fields);
    facts_.dropped = std::move(counted.dropped);
    facts_.memos = counted.memos;
    facts_.keys = std::move(counted.keys);
    facts_.space = counted.space;
    counted_ = true;
  }
  tally_.reset();
  return result;
}

}  // namespace tvor
