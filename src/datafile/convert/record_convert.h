// datafile/convert: Converting records from the input layout to the output
// layout: field values, the field mapping, the layout flags, the memo decision.
//
// The record conversion: every record of the input data file is written to
// the output data file under the same record number. Live records get their
// fields converted through the field mapping (or their data copied when the
// layout did not change); deleted records stay deleted and are chained again;
// memos are carried into the new memo file, or kept by link; scrambled files
// are unscrambled on reading and scrambled on writing.
//
// Records move in large blocks (no system call per record), and every field
// conversion is prepared once before the first record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafile/convert/field_convert.h"
#include "datafile/convert/layout_flags.h"
#include "datafile/format/data_file_format.h"
#include "runtime/dos/file_services.h"
#include "runtime/memory/record_list.h"

namespace tvor {

struct FileControl;
class BlockPipe;

// What a run with a report counts as it converts
// (datafile/plan/report_tally.h): each live record's data before and after
// the conversion (on the thread that converted it: `worker` 0 on the calling
// thread, 1 on the helper), and, in record order, the deleted records and
// the memos as the conversion meets them.
class ConversionCounter {
 public:
  virtual ~ConversionCounter() = default;
  virtual void live_record(unsigned worker, uint32_t number, const uint8_t* in_data,
                           const uint8_t* out_data) = 0;
  virtual void deleted_record() = 0;
  // A memo read (its text, at the input's memo size), one that could not be
  // read, one the new layout has no room for.
  virtual void memo_read(uint32_t number, const uint8_t* text) = 0;
  virtual void memo_unreadable(uint32_t number) = 0;
  virtual void memo_dropped(uint32_t number) = 0;
};

// The session's status hook is called with the record number at most once
// every this many records (and for the first and the last one).
constexpr uint32_t CONVERT_PROGRESS_INTERVAL = 4096;

// What the conversion is told and what it reports back.
struct RecordConversion {
  LayoutFlags flags;
  // The output memo file, open for writing, when memos are converted or copied.
  FileHandle output_memo = NO_FILE;
  // Called with a record number while records are converted or rescrambled
  // ("Converting record #n"); may be empty.
  std::function<void(uint32_t)> progress;
  // When set, every block of output records goes into this pipe once it is
  // written, as the file holds it (the key files are collected from it on
  // another thread). The conversion never closes it; a failure of the
  // consumer reaches it as a failed acquire, and the conversion stops with
  // CONVERT_CONSUMER_FAILED.
  BlockPipe* blocks = nullptr;
  // When set (and `blocks` is not), the blocks of output records go into
  // this pipe instead of being written here: its consumer writes each at
  // the block's offset (datafile/pipeline/block_writer.h), and the caller
  // rewrites the output header (rewrite_header) once the consumer is done.
  BlockPipe* write_behind = nullptr;
  // When set, a helper thread converts part of every block's records, and
  // beside a key collection the output records go to the disk past the
  // host's file cache (both worth it with a second usable core).
  bool share_conversion = false;
  // Asked before every block; true stops the conversion with CONVERT_STOPPED
  // (a break: the caller deletes what was written). May be empty.
  std::function<bool()> stop;
  // When set, what the conversion does to every record is counted into it.
  ConversionCounter* counter = nullptr;
  // Counters for the session, set to 0 at the start of every conversion.
  uint32_t memos_handled = 0;     // live records with a memo link
  uint32_t memos_unreadable = 0;  // memos that could not be read: written without memo
  uint32_t memos_cut = 0;         // memos longer than the new memo size, cut to it
  uint32_t memos_dropped = 0;     // memos of records whose new layout has none
};

// The layout of one file as the conversion reads it.
struct RecordLayout {
  std::vector<FieldDescriptor> fields;
  std::vector<ArrayDescriptor> arrays;
  std::vector<std::string> pictures;  // texts without "@", cut at their zero
  uint32_t data_length = 0;           // record_length - 5
};
RecordLayout record_layout(const FileControl& file);

// One value converted in every record: from in_offset of the input record
// data to out_offset of the output record data, with conversion `plan`.
struct Step {
  uint32_t plan;
  uint32_t in_offset;
  uint32_t out_offset;
};

// Bytes put back from the plan's fill pool before step `before_step`: the
// cleared value of an output field that an earlier field's conversion wrote
// into (a GROUP and its members overlap).
struct Refill {
  uint32_t before_step;
  uint32_t out_offset;
  uint32_t length;
  uint32_t pool_offset;
};

// One move of a record's conversion as it runs: a conversion, a copy of
// bytes as they stand (neighbouring plain copies joined into one), or
// cleared bytes put back from the fill pool.
struct Move {
  enum Kind : uint8_t { CONVERT, COPY, FILL };
  Kind kind;
  uint32_t plan;   // CONVERT: the conversion
  uint32_t from;   // input offset (FILL: fill pool offset)
  uint32_t to;     // output offset
  uint32_t bytes;  // COPY and FILL
};

// The field work of every record, worked out once. Applied in this order it
// gives what clearing and converting each output field in field order gives:
// start from `cleared`, then run the steps in field order, putting back the
// refills where they stand. A layout whose fields do not overlap has no
// refills.
struct RecordPlan {
  std::vector<FieldConversion> conversions;
  std::vector<uint16_t> conversion_fields;  // the output field index (0-based) of each conversion
  std::vector<Step> steps;                  // in field order; only extents inside both records
  std::vector<uint8_t> cleared;             // the output record data every record starts from
  std::vector<Refill> refills;              // ordered by before_step
  std::vector<uint8_t> fill_pool;
  std::vector<Move> moves;  // the steps and refills in the order they run
  uint32_t in_data_length = 0;
};

// Builds the plan: the cleared output record (zero bytes where no field lies,
// every field and array element at its cleared value, later fields over
// earlier ones), the conversions of every mapped field, arrays element by
// element, and the refills that overlapping fields call for. sources[i] is
// the input field number (1-based, 0 none) feeding output field i + 1.
void build_record_plan(const RecordLayout& input, const RecordLayout& output,
                       const std::vector<uint16_t>& sources, RecordPlan& plan);

// Converts one record's data: reads plan.in_data_length bytes at in_data,
// writes plan.cleared.size() bytes at out_data.
void convert_record_data(const RecordPlan& plan, const uint8_t* in_data, uint8_t* out_data);

// One record's output data: converted through `plan`, or, when nullptr (an
// unchanged layout), the input data copied, cut or zero-filled to out_length.
void output_record_data(const RecordPlan* plan, const uint8_t* in_data, uint32_t in_length,
                        uint8_t* out_data, uint32_t out_length);

// Converts every record of `input` (open, header and descriptors read, memo
// file open when it has FILE_MEMO) into `output` (created, header and
// descriptors written). `mapping` is the field mapping list: entry i names the
// input field feeding output field i. On return the output header counts the
// records and the deleted chain and has been rewritten (unless the blocks are
// written behind: see RecordConversion::write_behind).
// Returns CONVERT_DONE when all records were written; CONVERT_FAILED when a
// record could not be read or a record, memo or the header could not be
// written (or no buffer could be had); CONVERT_CONSUMER_FAILED when it
// stopped only because the consumer of `blocks` or `write_behind` had failed
// (the consumer knows why); CONVERT_STOPPED when `stop` asked it to. Unless
// done, nothing is claimed. A short input
// file ends the conversion normally with the records read.
constexpr int CONVERT_DONE = 0;
constexpr int CONVERT_FAILED = -1;
constexpr int CONVERT_CONSUMER_FAILED = -2;
constexpr int CONVERT_STOPPED = -3;  // `stop` said so
int convert_records(FileControl& input, FileControl& output, const FixedList& mapping,
                    RecordConversion& run);

}  // namespace tvor
