/*
 * Reads and writes a data file's fixed-length records by number, and streams them for whole-file
 * passes. RecordBlocks walks a RecordSpan from a start record, asking read_record_block for up to
 * per_block records at a time and stopping at record_count or at a short block. RecordReader puts
 * a buffer around it, unscrambles each block and hands records out one by one. RecordWriter
 * collects appended records, scrambling them as they are buffered and raising header.record_count
 * at once, and writes each full block with one positioned write.
 */
#include "datafile/format/record_access.h"

#include <algorithm>
#include <cstring>

#include "datafile/format/owner_key.h"

namespace tvor {
namespace {

bool encrypted(const FileControl& file) { return (file.header.file_flags & FILE_ENCRYPT) != 0; }

void scramble_data(const FileControl& file, uint8_t* record) {
  scramble(file.owner_key, record + RECORD_PREFIX_SIZE,
           file.header.record_length - RECORD_PREFIX_SIZE);
}

}  // namespace

uint32_t records_per_block(uint32_t block_bytes, uint32_t record_length) {
  // Length 0 gives 1 instead of dividing by zero, and a record longer than the block still gets
  // one per block.
  if (record_length == 0) return 1;
  return std::max<uint32_t>(1, block_bytes / record_length);
}

RecordSpan record_span(const FileControl& file) {
  return {file.handle.get(), file.header.data_offset, file.header.record_length,
          file.header.record_count};
}

int64_t read_record_block(const RecordSpan& span, uint32_t first, uint32_t want, uint8_t* block) {
  const uint32_t length = span.record_length;
  if (length == 0 || first == 0) return -1;
  // Example: data_offset 100, length 50 and first 3 give byte 200.
  const int64_t at = static_cast<int64_t>(span.data_offset + static_cast<uint64_t>(first - 1) * length);
  const int64_t got = read_fully(span.handle, block, want * length, at);
  // Dividing drops a partial trailing record, so only complete records are counted.
  return got < 0 ? -1 : got / length;
}

int64_t RecordBlocks::read(uint8_t* block) {
  const uint32_t want = wanted();
  if (want == 0) return 0;
  const int64_t got = read_record_block(span_, next_, want, block);
  // first_ is set before the result is checked, so first() names this block even after a failure.
  first_ = next_;
  if (got < 0) {
    ended_ = true;
    return -1;
  }
  next_ += static_cast<uint32_t>(got);
  // A short block means the file holds fewer records than record_count; ended_ then makes more()
  // false.
  short_ = got < want;
  if (short_) ended_ = true;
  return got;
}

int64_t read_fully(FileHandle handle, uint8_t* buffer, uint32_t bytes, int64_t offset) {
  uint32_t got = 0;
  while (got < bytes) {
    const int32_t n = read_at(handle, buffer + got, bytes - got, offset + got);
    if (n < 0) return -1;
    // A read that returns nothing is the end of the file, and the count so far is returned.
    if (n == 0) break;
    got += static_cast<uint32_t>(n);
  }
  return got;
}

int read_record(const FileControl& file, uint32_t n, uint8_t* record) {
  const uint32_t length = file.header.record_length;
  // The length has to cover at least the prefix, because scrambling starts after it.
  if (n == 0 || length < RECORD_PREFIX_SIZE) return -1;
  if (read_at(file.handle.get(), record, length,
              static_cast<int64_t>(record_offset(file.header, n))) != static_cast<int32_t>(length))
    return -1;
  if (encrypted(file)) scramble_data(file, record);
  return 0;
}

int write_record(const FileControl& file, uint32_t n, const uint8_t* record) {
  const uint32_t length = file.header.record_length;
  if (n == 0 || length < RECORD_PREFIX_SIZE) return -1;
  const int64_t at = static_cast<int64_t>(record_offset(file.header, n));
  if (!encrypted(file)) return write_at(file.handle.get(), record, length, at) == 0 ? 0 : -1;
  // Scrambling works on a copy, so the caller's record stays unscrambled.
  std::vector<uint8_t> copy(record, record + length);
  scramble_data(file, copy.data());
  return write_at(file.handle.get(), copy.data(), length, at) == 0 ? 0 : -1;
}

namespace {

// Records of a reader's block: no more than the records it will read, so
// that a small file needs no more than its own records' room.
uint32_t reader_block(const FileControl& file, uint32_t first_record, uint32_t block_bytes) {
  const uint32_t count = file.header.record_count;
  // Example: 10 records read from record 8 give 3; a start past the end gives 1, so the buffer
  // never has size zero.
  const uint32_t left = count >= first_record ? count - first_record + 1 : 1;
  return std::min(records_per_block(block_bytes, file.header.record_length), left);
}

}  // namespace

RecordReader::RecordReader(const FileControl& file, uint32_t first_record, uint32_t block_bytes)
    : file_(file),
      blocks_(record_span(file), reader_block(file, first_record == 0 ? 1 : first_record, block_bytes),
              first_record),
      next_number_(first_record == 0 ? 1 : first_record) {
  // The buffer holds exactly one block of per_block records.
  buffer_.resize(static_cast<size_t>(blocks_.per_block()) * file.header.record_length);
}

bool RecordReader::fill() {
  const DataFileHeader& h = file_.header;
  if (h.record_length < RECORD_PREFIX_SIZE || !blocks_.more()) return false;
  const int64_t got = blocks_.read(buffer_.data());
  // A failed read leaves held_ at 0, so next() returns nullptr; failed_ then stops any further
  // fill.
  held_ = got < 0 ? 0 : static_cast<uint32_t>(got);
  at_ = 0;
  if (got < 0 || blocks_.came_short()) failed_ = true;
  // Only the records actually read are unscrambled, each after its prefix.
  if (encrypted(file_))
    for (uint32_t i = 0; i < held_; ++i) scramble_data(file_, buffer_.data() + i * h.record_length);
  return held_ > 0;
}

const uint8_t* RecordReader::next() {
  // The buffer is refilled only once used up; after a failure no refill is tried.
  if (at_ == held_) {
    if (failed_ || !fill()) return nullptr;
  }
  const uint8_t* record = buffer_.data() + static_cast<size_t>(at_) * file_.header.record_length;
  ++at_;
  // next_number_ counts on from first_record, so number() gives the record's number in the file.
  number_ = next_number_++;
  return record;
}

RecordWriter::RecordWriter(FileControl& file, uint32_t block_bytes)
    : file_(file),
      records_per_block_(records_per_block(block_bytes, file.header.record_length)),
      first_held_(file.header.record_count + 1) {
  buffer_.resize(static_cast<size_t>(records_per_block_) * file.header.record_length);
}

// The destructor's flush result is dropped; a caller that needs the error calls flush() itself.
RecordWriter::~RecordWriter() { flush(); }

uint32_t RecordWriter::append(const uint8_t* record) {
  if (failed_) return 0;
  const uint32_t length = file_.header.record_length;
  // A full buffer is written out before the next slot is used, and a failed write makes append
  // return 0.
  if (held_ == records_per_block_ && flush() != 0) return 0;
  uint8_t* slot = buffer_.data() + static_cast<size_t>(held_) * length;
  std::memcpy(slot, record, length);
  if (encrypted(file_)) scramble_data(file_, slot);
  ++held_;
  // record_count rises as soon as a record is buffered, before its bytes reach the disk.
  return ++file_.header.record_count;
}

int RecordWriter::flush() {
  // Once a write has failed, every later flush and append fails too.
  if (failed_) return -1;
  if (held_ == 0) return 0;
  const uint32_t length = file_.header.record_length;
  if (write_at(file_.handle.get(), buffer_.data(), held_ * length,
               static_cast<int64_t>(record_offset(file_.header, first_held_))) != 0) {
    failed_ = true;
    return -1;
  }
  first_held_ += held_;
  held_ = 0;
  return 0;
}

}  // namespace tvor
