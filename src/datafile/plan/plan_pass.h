// The pass of a plan: every record of the input file read and converted
// exactly as the restructure would (record_convert.h), nothing written. What
// the conversion would do to the values is counted (change_count.h), the
// duplicates the key rebuild would report are found (duplicate_scan.h), and
// the space the new files take is worked out.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "datafile/plan/change_count.h"
#include "datafile/keys/duplicate_scan.h"
#include "datafile/convert/layout_flags.h"
#include "runtime/memory/record_list.h"

namespace tvor {

struct FileControl;

// Bytes the new files take once written (estimates where the sort decides).
struct SpaceNeed {
  uint64_t data_file = 0;
  uint64_t memo_file = 0;
  uint64_t key_files = 0;
  uint64_t sort_file = 0;  // the largest ".KTP" a key build spills to, deleted after it
  uint64_t total() const { return data_file + memo_file + key_files + sort_file; }
};

struct PlanCounts {
  uint32_t records = 0;  // records read (deleted ones included)
  ChangeCounts changes;
  std::vector<KeyDuplicateCount> keys;
  SpaceNeed space;
};

struct PlanPass {
  LayoutFlags flags;
  // Called with a record number as the conversion's progress hook is.
  std::function<void(uint32_t)> progress;
  // Asked after every block read: true ends the pass (PLAN_STOPPED).
  std::function<bool()> stop;
  // When set, a helper thread converts and counts part of every block
  // (worth it with a second usable core); the counts are the same.
  bool share_work = false;
};

// Results of plan_conversion.
constexpr int PLAN_DONE = 0;
constexpr int PLAN_READ_FAILED = -1;  // the input could not be read
constexpr int PLAN_STOPPED = -2;      // pass.stop asked to end: no counts

// Reads every record of `input` (open, header and descriptors read, memo file
// open when it has FILE_MEMO) and converts it into the layout of `output`
// (the target layout; nothing is created) through `mapping`. PLAN_DONE,
// PLAN_READ_FAILED or PLAN_STOPPED.
int plan_conversion(const FileControl& input, const FileControl& output, const FixedList& mapping,
                    const PlanPass& pass, PlanCounts& counts);

// The space of the key files (and the largest ".KTP" a build from the data
// file spills) for the keys' entries in `counts.keys`, into `counts.space`.
void add_key_space(PlanCounts& counts);

// A new, empty file of the layout `output`: its space and its keys.
void plan_creation(const FileControl& output, bool memo_file, PlanCounts& counts);

// The space the new files of the layout `output` take for `records` records
// without reading one: every record and every key entry counted (OPT keys as
// if no record were null), `memo_bytes` for the memo file. What a failure on
// a full disk can say was needed.
SpaceNeed estimate_space(const FileControl& output, uint32_t records, uint64_t memo_bytes);

}  // namespace tvor
