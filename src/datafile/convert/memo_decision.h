// What a conversion does with each record's memo, decided once for the pass
// from the two files and the layout flags: the conversion and the plan that
// counts it ahead both go by this one decision and read memos the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "datafile/convert/layout_flags.h"
#include "datafile/format/file_control.h"

namespace tvor {

struct MemoDecision {
  // The input has memos and the output none: a record's memo is lost.
  bool dropped = false;
  // A record's memo is read from the input memo file.
  bool read = false;
  // A read memo is written to the new memo file (else the record keeps its
  // link into the memo file that stays).
  bool write = false;
  // The memo sizes the texts are read and written at (0 when none are read).
  uint32_t in_size = 0;
  uint32_t out_size = 0;
};

MemoDecision decide_memos(const DataFileHeader& input, const DataFileHeader& output,
                          const LayoutFlags& flags);

// Reads records' memos from an input file at the decided size.
class MemoReader {
 public:
  MemoReader(const FileControl& input, const MemoDecision& decision);
  // Reads the memo linked at `link` into text(). 0; -1 when it cannot be
  // read in full (a memo then goes whole, never in part).
  int read(uint32_t link);
  // The text last read (in_size bytes, blank filled).
  const uint8_t* text() const { return text_.data(); }
  uint8_t* text() { return text_.data(); }

 private:
  const FileControl& input_;
  uint32_t size_;
  bool encrypted_;
  // One byte more than the text, so that even a memo size of 0 has a buffer.
  std::vector<uint8_t> text_;
};

// Memo blocks a text of `in_size` bytes takes once stored at `out_size`
// (trailing blanks are not stored; all blanks take none).
uint64_t memo_blocks_needed(const uint8_t* text, uint32_t in_size, uint32_t out_size);

}  // namespace tvor
