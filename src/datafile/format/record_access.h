// Record access by number, and buffered sequential reading and appending for
// whole-file passes (conversion, key building, tvdump). Record n lies at
// data_offset + (n - 1) * record_length; with FILE_ENCRYPT its data part (not
// the 5-byte prefix) is scrambled on disk and handed out unscrambled.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "datafile/format/file_control.h"

namespace tvor {

// Reads `bytes` bytes at `offset` into `buffer`, reading on after a read that
// comes back short (a host may hand out less than asked before the end of a
// file). The bytes read, fewer only where a read brings nothing (the end of
// the file), or -1 on a read error.
int64_t read_fully(FileHandle handle, uint8_t* buffer, uint32_t bytes, int64_t offset);

// Whole-file passes (conversion, plan) move records in blocks of about this
// size.
constexpr uint32_t PASS_BLOCK_BYTES = 1u << 20;

// Records of `record_length` bytes that fit `block_bytes` (at least one).
uint32_t records_per_block(uint32_t block_bytes, uint32_t record_length);

// Where a data file's records lie: what a pass needs to read them, whether
// it holds the FileControl or only a handle on the file.
struct RecordSpan {
  FileHandle handle = NO_FILE;
  uint64_t data_offset = 0;
  uint32_t record_length = 0;
  uint32_t record_count = 0;
};

// The span of an open data file's records, read through its own handle.
RecordSpan record_span(const FileControl& file);

// Reads up to `want` records from record `first` on into `block`, as they
// lie on disk (scrambled data stays scrambled). The complete records read,
// fewer than `want` at the end of the file, or -1 on a host read error.
int64_t read_record_block(const RecordSpan& span, uint32_t first, uint32_t want, uint8_t* block);

// The one way a pass goes through a file's records: blocks of up to
// per_block records in record order, each read into the caller's buffer (a
// pass may hand its blocks on), ending at record_count or at the first block
// that comes back short.
class RecordBlocks {
 public:
  RecordBlocks(const RecordSpan& span, uint32_t per_block, uint32_t first_record = 1)
      : span_(span), per_block_(per_block), next_(first_record == 0 ? 1 : first_record) {}
  // False once every record was read or a block came back short.
  bool more() const { return !ended_ && next_ <= span_.record_count; }
  // Records the next read asks for (0 when there are no more).
  uint32_t wanted() const {
    return more() ? std::min(per_block_, span_.record_count - next_ + 1) : 0;
  }
  // Reads the next block into `block` (room for per_block records): the
  // records read (fewer than wanted() ends the pass: the file is shorter
  // than its header says), 0 when there are no more, -1 on a read error.
  int64_t read(uint8_t* block);
  uint32_t per_block() const { return per_block_; }
  // Number of the first record of the block last read.
  uint32_t first() const { return first_; }
  // True when the last read brought fewer records than it asked for.
  bool came_short() const { return short_; }

 private:
  RecordSpan span_;
  uint32_t per_block_;
  uint32_t next_;
  uint32_t first_ = 0;
  bool ended_ = false;
  bool short_ = false;
};

// Reads record n (1-based) into `record` (record_length bytes), data
// unscrambled. 0, or -1 when it cannot be read in full.
int read_record(const FileControl& file, uint32_t n, uint8_t* record);

// Writes record n from `record` (record_length bytes, data unscrambled; the
// caller's bytes are not changed). 0 or -1.
int write_record(const FileControl& file, uint32_t n, const uint8_t* record);

// Reads records first_record.. in large blocks with positioned reads: no
// system call per record.
class RecordReader {
 public:
  // Blocks of 128 KiB stay in the processor's cache while the records are used.
  explicit RecordReader(const FileControl& file, uint32_t first_record = 1,
                        uint32_t block_bytes = 1u << 17);
  // The next record (record_length bytes, data unscrambled; valid until the
  // next call), or nullptr at the end of record_count or on a short read.
  const uint8_t* next();
  // Number of the record last handed out.
  uint32_t number() const { return number_; }
  // True when the pass ended on a read that came back short.
  bool failed() const { return failed_; }

 private:
  bool fill();
  const FileControl& file_;
  RecordBlocks blocks_;
  std::vector<uint8_t> buffer_;
  uint32_t next_number_;  // number of the record at buffer position at_
  uint32_t number_ = 0;
  uint32_t held_ = 0;     // records in the buffer
  uint32_t at_ = 0;       // next record index in the buffer
  bool failed_ = false;
};

// Appends records after the last one (record_count + 1, ...), buffering whole
// blocks; counts them into header.record_count. flush() writes what is held.
// The header on disk is not rewritten here.
class RecordWriter {
 public:
  explicit RecordWriter(FileControl& file, uint32_t block_bytes = 1u << 20);
  ~RecordWriter();
  // Appends one record (data unscrambled; scrambled on the way out). Returns
  // its number, or 0 on a write failure.
  uint32_t append(const uint8_t* record);
  // 0, or -1 when a write failed (now or earlier).
  int flush();

 private:
  FileControl& file_;
  std::vector<uint8_t> buffer_;
  uint32_t records_per_block_;
  uint32_t held_ = 0;
  uint32_t first_held_;  // number of the first record in the buffer
  bool failed_ = false;
};

}  // namespace tvor
