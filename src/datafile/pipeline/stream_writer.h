// Writing a region of a file front to back, as the records of a new data
// file are written block after block.
//
// Where the file's system has direct transfers, the bytes gather in aligned
// buffers that go to the disk whenever one is full, written behind on
// threads of their own (WriteBehind): no copy into the host's file cache, no
// pages of it to find and fill, no write-back left for the flush, and no
// wait for the disk on the thread that appends. The bytes before the
// region's start in its first aligned block (the header, written before)
// are read back into the first buffer, so that every transfer covers whole
// blocks; the last, partial block is written through the cache. Elsewhere
// each piece is written as it comes and its write-back started.
#pragma once

#include <cstdint>

#include "datafile/pipeline/write_behind.h"
#include "runtime/dos/file_services.h"

namespace tvor {

// Bytes a stream gathers before each transfer, and the buffers it may have
// filled and not yet seen written.
constexpr uint32_t STREAM_BUFFER_BYTES = 1u << 20;
constexpr uint32_t STREAM_BUFFERS = 4;

class StreamWriter {
 public:
  StreamWriter() = default;
  ~StreamWriter();  // direct transfers off, whatever was written
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  // How the bytes go: past the cache where the file system can (worth it
  // when the processors have other work than copying, as beside a key
  // collection), or through it (a plain copy, which the host's write-back
  // takes to the disk fastest, and read back from the cache after).
  enum class Route { direct_where_possible, through_cache };
  // Starts the region at `offset` of the file open at `handle`. 0, or -1
  // when the bytes before it cannot be read back.
  int start(FileHandle handle, int64_t offset, Route route,
            uint32_t buffer_bytes = STREAM_BUFFER_BYTES);
  // The next `count` bytes of the region. 0, or -1 when a write failed.
  int append(const uint8_t* bytes, uint32_t count);
  // Writes what is held and switches direct transfers off. 0 or -1.
  int finish();

  bool direct() const { return alignment_ != 0; }

 private:
  void stop_direct();

  FileHandle handle_ = NO_FILE;
  uint32_t alignment_ = 0;  // 0: plain writes
  WriteBehind behind_;
  uint8_t* buffer_ = nullptr;  // the one being filled
  uint32_t buffer_bytes_ = 0;
  uint32_t held_ = 0;      // bytes gathered in it
  int64_t buffer_at_ = 0;  // where the buffer's first byte goes
  int64_t next_ = 0;       // plain writes: where the next byte goes
};

}  // namespace tvor
