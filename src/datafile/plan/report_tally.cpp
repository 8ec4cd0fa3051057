/*
 * Counts what a run's conversion does while it happens, so a report needs no separate pass over
 * the input. The constructor prepares one ChangeCounter against the input and output layouts, plus
 * the conversion's record plan when records are converted, and copies it for a helper thread. Live
 * records go to the counter of the worker that converted them; deleted records and memos always go
 * to the first. counts() merges both counters, takes the per-key duplicate entries the key build
 * filled in through key_counts(), and works out data, memo and key file space, so it belongs after
 * the conversion and the key build.
 */
#include "datafile/plan/report_tally.h"

#include "datafile/convert/field_mapping.h"
#include "datafile/format/file_control.h"
#include "datafile/format/memo_format.h"
#include "datafile/keys/key_value.h"

namespace tvor {

ReportTally::ReportTally(const FileControl& input, const FileControl& output,
                         const FixedList& mapping, const LayoutFlags& flags) {
  const RecordLayout in_layout = record_layout(input);
  const RecordLayout out_layout = record_layout(output);
  const std::vector<uint16_t> sources = mapping_input_fields(mapping);
  // The plan is built as the conversion builds it, so the counters see the
  // conversions the records went through.
  if (flags.records_converted) build_record_plan(in_layout, out_layout, sources, plan_);
  counters_[0].prepare(in_layout, out_layout, sources, flags.records_converted ? &plan_ : nullptr);
  // The helper's counter is a copy of the prepared one, so both start from the same preparation;
  // any worker number other than 0 counts into this second one.
  counters_[1] = counters_[0];
  memos_ = decide_memos(input.header, output.header, flags);
  new_memo_file_ = flags.new_memo_file;
  data_offset_ = output.header.data_offset;
  record_length_ = output.header.record_length;
  // The scan is used only to get one entry per key, in key order; the key build fills these
  // entries in through key_counts().
  DuplicateScan scan;
  scan.prepare(key_descriptors(output), key_parts(output), builder_collation());
  keys_ = scan.counts();
}

void ReportTally::live_record(unsigned worker, uint32_t number, const uint8_t* in_data,
                              const uint8_t* out_data) {
  counters_[worker == 0 ? 0 : 1].count_record(number, in_data, out_data);
}

void ReportTally::memo_read(uint32_t number, const uint8_t* text) {
  counters_[0].memo_read(number, text, memos_.in_size, memos_.out_size);
  // Memo blocks are added up only when memos are written into the new memo file; memos kept by
  // link take no new space.
  if (memos_.write) memo_blocks_ += memo_blocks_needed(text, memos_.in_size, memos_.out_size);
}

PlanCounts ReportTally::counts(uint32_t records) {
  PlanCounts counts;
  counts.records = records;
  ChangeCounter all = counters_[0];
  all.merge(counters_[1]);
  counts.changes = all.counts();
  counts.keys = keys_;
  // The widening keeps the product from wrapping at 32 bits, e.g. offset 512 plus 1000 records of
  // 64 bytes gives 64512 bytes.
  counts.space.data_file = data_offset_ + static_cast<uint64_t>(records) * record_length_;
  // A new memo file with no memos written still costs its header.
  if (memos_.write || new_memo_file_)
    counts.space.memo_file = MEMO_HEADER_SIZE + memo_blocks_ * MEMO_BLOCK_SIZE;
  // add_key_space reads counts.keys, so the keys have to be copied in first.
  add_key_space(counts);
  return counts;
}

}  // namespace tvor
