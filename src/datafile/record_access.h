// Record access by number, and buffered sequential reading and appending for
// whole-file passes (conversion, key building, tvdump). Record n lies at
// data_offset + (n - 1) * record_length; with FILE_ENCRYPT its data part (not
// the 5-byte prefix) is scrambled on disk and handed out unscrambled.
#pragma once

#include <cstdint>
#include <vector>

#include "datafile/file_control.h"

namespace tvor {

// Reads `bytes` bytes at `offset` into `buffer`, reading on after a read that
// comes back short (a host may hand out less than asked before the end of a
// file). The bytes read, fewer only where a read brings nothing (the end of
// the file), or -1 on a read error.
int64_t read_fully(FileHandle handle, uint8_t* buffer, uint32_t bytes, int64_t offset);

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
  std::vector<uint8_t> buffer_;
  uint32_t records_per_block_;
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
