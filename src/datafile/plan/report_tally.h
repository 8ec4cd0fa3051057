// What a run with a report counts while it converts and builds its keys:
// the same counts a plan's pass makes (plan_pass.h), taken from the records
// as the real conversion makes them and from the key files as they are
// written, so the report costs no pass of its own over the input.
#pragma once

#include <cstdint>
#include <vector>

#include "datafile/convert/layout_flags.h"
#include "datafile/convert/memo_decision.h"
#include "datafile/convert/record_convert.h"
#include "datafile/keys/duplicate_scan.h"
#include "datafile/plan/change_count.h"
#include "datafile/plan/plan_pass.h"
#include "runtime/memory/record_list.h"

namespace tvor {

struct FileControl;

class ReportTally final : public ConversionCounter {
 public:
  // Ready to count the conversion of `input` into `output` (created, header
  // and descriptors set) through `mapping` under `flags`.
  ReportTally(const FileControl& input, const FileControl& output, const FixedList& mapping,
              const LayoutFlags& flags);
  ReportTally(const ReportTally&) = delete;
  ReportTally& operator=(const ReportTally&) = delete;

  // ConversionCounter
  void live_record(unsigned worker, uint32_t number, const uint8_t* in_data,
                   const uint8_t* out_data) override;
  void deleted_record() override { counters_[0].count_deleted(); }
  void memo_read(uint32_t number, const uint8_t* text) override;
  void memo_unreadable(uint32_t number) override { counters_[0].memo_unreadable(number); }
  void memo_dropped(uint32_t number) override { counters_[0].memo_dropped(number); }

  // One per KEY with a file, in key order, for the key build to fill in
  // (KeyBuildSettings::key_counts).
  std::vector<KeyDuplicateCount>& key_counts() { return keys_; }

  // The counts once the conversion has read `records` records (deleted ones
  // included) and the key files are built.
  PlanCounts counts(uint32_t records);

 private:
  RecordPlan plan_;  // the conversion's plan, which the counters look at
  ChangeCounter counters_[2];  // this thread's and the helper's
  MemoDecision memos_;
  bool new_memo_file_ = false;
  uint64_t memo_blocks_ = 0;
  uint32_t data_offset_ = 0;
  uint32_t record_length_ = 0;
  std::vector<KeyDuplicateCount> keys_;
};

}  // namespace tvor
