#include "datafile/pipeline/stream_writer.h"

#include <algorithm>
#include <cstring>

#include "datafile/format/record_access.h"

namespace tvor {

StreamWriter::~StreamWriter() {
  behind_.finish();
  stop_direct();
}

void StreamWriter::stop_direct() {
  if (alignment_ != 0) direct_transfers(handle_, false);
  alignment_ = 0;
}

int StreamWriter::start(FileHandle handle, int64_t offset, Route route, uint32_t buffer_bytes) {
  behind_.finish();
  stop_direct();
  handle_ = handle;
  next_ = offset;
  held_ = 0;
  buffer_ = nullptr;
  if (route == Route::through_cache) return 0;
  // Whole aligned blocks from the one the region starts in.
  buffer_at_ = offset / static_cast<int64_t>(DIRECT_ALIGNMENT) * DIRECT_ALIGNMENT;
  const uint32_t head = static_cast<uint32_t>(offset - buffer_at_);
  buffer_bytes_ = static_cast<uint32_t>(
      (std::max<size_t>(buffer_bytes, 2 * DIRECT_ALIGNMENT) + DIRECT_ALIGNMENT - 1) /
      DIRECT_ALIGNMENT * DIRECT_ALIGNMENT);
  if (behind_.start(handle, STREAM_BUFFERS, buffer_bytes_) != 0) return 0;  // plain writes
  buffer_ = behind_.acquire();
  if (buffer_ == nullptr) return -1;
  if (head > 0 && read_fully(handle, buffer_, head, buffer_at_) != head) return -1;
  const int alignment = direct_transfers(handle, true);
  if (alignment > 0 && DIRECT_ALIGNMENT % static_cast<uint32_t>(alignment) == 0) {
    alignment_ = static_cast<uint32_t>(alignment);
    held_ = head;
    return 0;
  }
  if (alignment > 0) direct_transfers(handle, false);  // one the buffers do not keep
  behind_.finish();
  buffer_ = nullptr;
  return 0;
}

int StreamWriter::append(const uint8_t* bytes, uint32_t count) {
  if (alignment_ == 0) {
    if (count == 0) return 0;
    if (write_at(handle_, bytes, count, next_) != 0) return -1;
    // The disk gets the piece now rather than all of them at the flush.
    start_flush(handle_, next_, count);
    next_ += count;
    return 0;
  }
  while (count > 0) {
    const uint32_t n = std::min(count, buffer_bytes_ - held_);
    std::memcpy(buffer_ + held_, bytes, n);
    held_ += n;
    bytes += n;
    count -= n;
    if (held_ == buffer_bytes_) {
      behind_.submit(buffer_, buffer_bytes_, buffer_at_);
      buffer_at_ += buffer_bytes_;
      held_ = 0;
      buffer_ = behind_.acquire();
      if (buffer_ == nullptr) return -1;  // a write has failed
    }
  }
  return 0;
}

int StreamWriter::finish() {
  if (alignment_ == 0) return 0;
  const uint32_t whole = held_ / alignment_ * alignment_;
  const uint32_t tail = held_ - whole;
  if (whole > 0) behind_.submit(buffer_, whole, buffer_at_);
  int result = behind_.finish();
  // The last, partial block goes through the cache (the buffer stays until
  // the next start).
  stop_direct();
  if (result == 0 && tail > 0 && write_at(handle_, buffer_ + whole, tail, buffer_at_ + whole) != 0)
    result = -1;
  held_ = 0;
  buffer_ = nullptr;
  return result;
}

}  // namespace tvor
