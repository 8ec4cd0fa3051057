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

#include "datafile/layout_flags.h"
#include "runtime/file_services.h"
#include "runtime/record_list.h"

namespace tvor {

struct FileControl;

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
  // Counters for the session, set to 0 at the start of every conversion.
  uint32_t memos_handled = 0;     // live records with a memo link
  uint32_t memos_unreadable = 0;  // memos that could not be read: written without memo
};

// Converts every record of `input` (open, header and descriptors read, memo
// file open when it has FILE_MEMO) into `output` (created, header and
// descriptors written). `mapping` is the field mapping list: entry i names the
// input field feeding output field i. On return the output header counts the
// records and the deleted chain and has been rewritten.
// Returns 0 when all records were written; -1 when a record, memo or the
// header could not be written (or no buffer could be had): nothing is claimed.
// A short input file ends the conversion normally with the records read.
int convert_records(FileControl& input, FileControl& output, const FixedList& mapping,
                    RecordConversion& run);

}  // namespace tvor
