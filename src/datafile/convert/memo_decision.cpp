/*
 * Decides once per pass whether memos are read, rewritten or lost, reads a record's memo text at
 * the decided input size, and counts the memo blocks a text needs at the output size.
 */
#include "datafile/convert/memo_decision.h"

#include <algorithm>

#include "datafile/format/memo_file.h"
#include "datafile/format/memo_format.h"

namespace tvor {

MemoDecision decide_memos(const DataFileHeader& input, const DataFileHeader& output,
                          const LayoutFlags& flags) {
  const bool in_memo = (input.file_flags & FILE_MEMO) != 0;
  const bool out_memo = (output.file_flags & FILE_MEMO) != 0;
  MemoDecision d;
  d.dropped = in_memo && !out_memo;
  d.write = flags.memos_converted || flags.memos_copied;
  // Both files having memos forces a read even without a write, so that a record can keep its old
  // link.
  d.read = (in_memo && out_memo) || d.write;
  // With nothing read both sizes are 0, which leaves MemoReader a one-byte buffer.
  d.in_size = d.read ? input.memo_size : 0;
  d.out_size = d.read ? output.memo_size : 0;
  return d;
}

MemoReader::MemoReader(const FileControl& input, const MemoDecision& decision)
    : input_(input),
      size_(decision.in_size),
      encrypted_((input.header.file_flags & FILE_ENCRYPT) != 0),
      text_(decision.in_size + 1) {}

int MemoReader::read(uint32_t link) {
  return read_memo_text(input_.memo_handle.get(), link, encrypted_, input_.owner_key, text_.data(),
                        size_);
}

uint64_t memo_blocks_needed(const uint8_t* text, uint32_t in_size, uint32_t out_size) {
  uint32_t n = std::min(in_size, out_size);
  while (n > 0 && text[n - 1] == ' ') --n;
  // Rounds up once trailing blanks are gone: an n of 0 takes no block, and MEMO_DATA_SIZE + 1
  // bytes take two.
  return (n + MEMO_DATA_SIZE - 1) / MEMO_DATA_SIZE;
}

}  // namespace tvor
