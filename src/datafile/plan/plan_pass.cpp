/*
 * Runs a conversion's counting pass without writing anything. It reads the input file block by
 * block, converts each live record's data as the conversion would, and counts value changes,
 * duplicate output keys, memo outcomes and the disk space the output would take. Per-record change
 * counting may be split between two counters on two threads. Deleted records, the duplicate scan
 * and memos follow on one thread in record order, and the helper's counts are merged only at the
 * end. plan_creation and estimate_space reuse add_key_space's arithmetic for an empty file and for
 * a given record count.
 */
#include "datafile/plan/plan_pass.h"

#include <algorithm>
#include <cstring>

#include "datafile/convert/field_mapping.h"
#include "datafile/format/file_control.h"
#include "datafile/format/key_file_format.h"
#include "datafile/keys/key_sort.h"
#include "datafile/convert/memo_decision.h"
#include "datafile/format/memo_file.h"
#include "datafile/format/memo_format.h"
#include "datafile/format/owner_key.h"
#include "datafile/format/record_access.h"
#include "datafile/convert/record_convert.h"
#include "datafile/pipeline/shared_range.h"
#include "platform/coding.h"

namespace tvor {
namespace {

// The record length less its prefix, which holds the deleted bit and memo link. A length shorter
// than the prefix gives 0 rather than wrapping around.
uint32_t data_length_of(const FileControl& file) {
  return file.header.record_length >= RECORD_PREFIX_SIZE
             ? file.header.record_length - RECORD_PREFIX_SIZE
             : 0;
}

}  // namespace

// Each key file is its header page plus the pages of every level plan_key_levels lays out for the
// key's entries, at KEY_PAGE_SIZE bytes each. The key entry counts must already be final when this
// is called.
void add_key_space(PlanCounts& counts) {
  uint64_t largest_sort = 0;
  for (const KeyDuplicateCount& key : counts.keys) {
    const uint32_t entry_size = key_entry_size(key.key_length);
    const std::vector<uint32_t> levels =
        plan_key_levels(static_cast<uint32_t>(key.entries), key_entries_per_page(entry_size));
    uint64_t pages = 1;  // the header page
    for (uint32_t n : levels) pages += n;
    counts.space.key_files += pages * KEY_PAGE_SIZE;
    // The halves of the sort area that fill before the last entry spill to
    // the sort file; the keys are built one at a time.
    largest_sort =
        std::max(largest_sort, sort_file_bytes(entry_size, key.entries, DEFAULT_SORT_AREA_LIMIT));
  }
  // Assigned, not added: the sort file is sized for the single largest key.
  counts.space.sort_file = largest_sort;
}

// Counts for a file created empty: the scan is prepared but fed no records, so each key gets its
// count with no entries. The data file is only its header bytes, and the memo file, when there is
// one, only its header.
void plan_creation(const FileControl& output, bool memo_file, PlanCounts& counts) {
  counts = PlanCounts{};
  DuplicateScan scan;
  scan.prepare(key_descriptors(output), key_parts(output), builder_collation());
  counts.keys = scan.counts();
  counts.space.data_file = output.header.data_offset;
  counts.space.memo_file = memo_file ? MEMO_HEADER_SIZE : 0;
  add_key_space(counts);
}

SpaceNeed estimate_space(const FileControl& output, uint32_t records, uint64_t memo_bytes) {
  PlanCounts counts;
  plan_creation(output, false, counts);
  // Every key holds one entry per record. Space is reset so the header-only sizes from
  // plan_creation are not added twice. For example, 1000 records of length 100 with a data_offset
  // of 512 give 100512 bytes.
  for (KeyDuplicateCount& key : counts.keys) key.entries = records;
  counts.space = SpaceNeed{};
  counts.space.data_file =
      output.header.data_offset + static_cast<uint64_t>(records) * output.header.record_length;
  counts.space.memo_file = memo_bytes;
  add_key_space(counts);
  return counts.space;
}

int plan_conversion(const FileControl& input, const FileControl& output, const FixedList& mapping,
                    const PlanPass& pass, PlanCounts& counts) {
  counts = PlanCounts{};
  const DataFileHeader& ih = input.header;
  const DataFileHeader& oh = output.header;
  const uint32_t in_length = ih.record_length;
  const uint32_t out_length = oh.record_length;
  // A record shorter than its prefix has no data to read or write.
  if (in_length < RECORD_PREFIX_SIZE || out_length < RECORD_PREFIX_SIZE) return PLAN_READ_FAILED;
  const uint32_t in_data = data_length_of(input);
  const uint32_t out_data = data_length_of(output);
  const LayoutFlags& flags = pass.flags;
  // The same memo decisions as the conversion makes.
  const MemoDecision memos = decide_memos(ih, oh, flags);
  const bool in_encrypted = (ih.file_flags & FILE_ENCRYPT) != 0;

  const RecordLayout in_layout = record_layout(input);
  const RecordLayout out_layout = record_layout(output);
  const std::vector<uint16_t> sources = mapping_input_fields(mapping);
  RecordPlan plan;
  if (flags.records_converted) build_record_plan(in_layout, out_layout, sources, plan);
  // The records' output data as the conversion makes it.
  const RecordPlan* const converted = flags.records_converted ? &plan : nullptr;
  ChangeCounter counter;
  counter.prepare(in_layout, out_layout, sources, converted);
  // Copied after prepare, so the helper is set up exactly like the main counter, as merge
  // requires.
  ChangeCounter helper_counter = counter;
  // The worker index from SharedRange picks the counter, so no counter is touched by two threads.
  ChangeCounter* const counters[2] = {&counter, &helper_counter};
  SharedRange sharing;
  if (pass.share_work) sharing.start();
  DuplicateScan scan;
  scan.prepare(key_descriptors(output), key_parts(output), builder_collation());

  // Blocks of the size the conversion reads.
  const uint32_t per_block = records_per_block(PASS_BLOCK_BYTES, in_length);
  std::vector<uint8_t> block(static_cast<size_t>(per_block) * in_length);
  // The extra byte keeps the buffer non-empty even when out_data is 0.
  std::vector<uint8_t> out_block(static_cast<size_t>(per_block) * out_data + 1);
  MemoReader memo(input, memos);
  uint64_t memo_blocks = 0;

  const uint32_t total = ih.record_count;
  const RecordSpan span = record_span(input);
  RecordBlocks blocks(span, per_block);
  uint32_t done = 0;
  while (blocks.more()) {
    const int64_t got = blocks.read(block.data());
    if (got < 0) return PLAN_READ_FAILED;
    // Each record converted and its values counted on its own (shared with
    // the helper when there is one, each thread with its own counter); then,
    // in record order, what depends on the order: deleted records,
    // duplicates and memos.
    const SharedRange::Work count_records = [&](uint32_t from, uint32_t to, unsigned worker) {
      for (uint32_t j = from; j < to; ++j) {
        uint8_t* record = block.data() + static_cast<size_t>(j) * in_length;
        // Deleted records are counted later, in the ordered loop, not here.
        if (record[0] & RECORD_DELETED_BIT) continue;
        uint8_t* values = record + RECORD_PREFIX_SIZE;
        // Unscrambled in place. The ordered loop below reads only the prefix (deleted bit and memo
        // link) and the converted output.
        if (in_encrypted) scramble(input.owner_key, values, in_data);
        uint8_t* out = out_block.data() + static_cast<size_t>(j) * out_data;
        output_record_data(converted, values, in_data, out, out_data);
        // Record numbers are 1-based across blocks: the first record of the second block of 50 is
        // 51.
        counters[worker]->count_record(done + 1 + j, values, out);
      }
    };
    sharing.run(static_cast<uint32_t>(got), count_records);
    for (uint32_t j = 0; j < got; ++j) {
      const uint32_t number = done + 1 + j;
      uint8_t* record = block.data() + static_cast<size_t>(j) * in_length;
      // Progress is reported for the first record, every interval, and the header's last record.
      if (pass.progress &&
          (number == 1 || number % CONVERT_PROGRESS_INTERVAL == 0 || number == total))
        pass.progress(number);
      if (record[0] & RECORD_DELETED_BIT) {
        counter.count_deleted();
        continue;
      }
      // Duplicates are judged on the converted output data, as the output keys will hold it.
      scan.add_record(number, out_block.data() + static_cast<size_t>(j) * out_data, out_data);
      const uint32_t link = get_u32(record + 1);
      // A link of 0 means the record has no memo.
      if (link == 0) continue;
      if (memos.dropped) {
        counter.memo_dropped(number);
      } else if (memos.read) {
        if (memo.read(link) != 0) {
          counter.memo_unreadable(number);
        } else {
          counter.memo_read(number, memo.text(), memos.in_size, memos.out_size);
          if (memos.write)
            memo_blocks += memo_blocks_needed(memo.text(), memos.in_size, memos.out_size);
        }
      }
    }
    // A short file ends the conversion with the records read.
    done += static_cast<uint32_t>(got);
    // Stopping returns before counts is filled, leaving it as reset above.
    if (pass.stop && pass.stop()) return PLAN_STOPPED;
  }
  counts.records = done;

  // Lets scan.finish get a record's output data again by number, reading and converting it as the
  // loop did. It returns -1 when the record cannot be read.
  auto fetch = [&](uint32_t number, std::vector<uint8_t>& data) {
    std::vector<uint8_t> record(in_length);
    if (read_record_block(span, number, 1, record.data()) != 1) return -1;
    if (in_encrypted) scramble(input.owner_key, record.data() + RECORD_PREFIX_SIZE, in_data);
    data.assign(out_data, 0);
    output_record_data(converted, record.data() + RECORD_PREFIX_SIZE, in_data, data.data(),
                       out_data);
    return 0;
  };
  if (scan.finish(fetch) != 0) return PLAN_READ_FAILED;
  // Merged only after the scan finishes, once all records have been counted on both threads.
  counter.merge(helper_counter);
  counts.changes = counter.counts();
  counts.keys = scan.counts();
  // Sized by the records actually read, not the header's count.
  counts.space.data_file = oh.data_offset + static_cast<uint64_t>(done) * out_length;
  // The memo file is its header plus every block counted for the memos written; it stays 0 when no
  // memo file is made.
  if (memos.write || flags.new_memo_file)
    counts.space.memo_file = MEMO_HEADER_SIZE + memo_blocks * MEMO_BLOCK_SIZE;
  add_key_space(counts);
  return PLAN_DONE;
}

}  // namespace tvor
