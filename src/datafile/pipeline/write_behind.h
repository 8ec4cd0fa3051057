// Writing buffers to a file on threads of their own: the thread that fills
// them goes on while the disk takes them. With direct transfers a write
// waits for the disk itself, so without this the filling thread would wait
// with it; two writers keep two transfers at the disk at once, which it
// takes faster than one after the other. The buffers are aligned for direct
// transfers; the first write that fails fails every later call.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/aligned_buffer.h"
#include "runtime/dos/file_services.h"

namespace tvor {

class WriteBehind {
 public:
  WriteBehind() = default;
  ~WriteBehind();  // finish()
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // `count` buffers of `bytes` (rounded up to the alignment) for the file
  // open at `handle`, and the writers (without a thread to be had, every
  // write is made at once). 0, or -1 when the buffers cannot be had.
  int start(FileHandle handle, uint32_t count, uint32_t bytes);
  // A free buffer, waiting for a write to finish when none is; nullptr once
  // a write has failed.
  uint8_t* acquire();
  // Writes `bytes` of a buffer from acquire() at `offset`; the buffer is
  // free again once written.
  void submit(uint8_t* buffer, uint32_t bytes, int64_t offset);
  // Waits for every write and stops the writers. 0, or -1 when one failed.
  int finish();

  // Writers at work on one file.
  static constexpr unsigned WRITERS = 2;

 private:
  struct Job {
    uint8_t* buffer;
    uint32_t bytes;
    int64_t offset;
  };
  void work();

  FileHandle handle_ = NO_FILE;
  std::vector<AlignedBuffer> buffers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint8_t*> free_;
  std::deque<Job> jobs_;
  std::vector<std::thread> writers_;
  bool stopping_ = false;
  bool failed_ = false;
};

}  // namespace tvor
