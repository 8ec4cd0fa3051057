/*
 * Keeps a pool of aligned buffers and up to WRITERS threads that write queued buffers at their
 * offsets: acquire hands out a free buffer, submit queues it as a job, and a writer puts it back
 * on free_ once written. The buffers, the job queue and the failed_ and stopping_ flags are shared
 * under one mutex, and start calls finish first, so a pool can be started again.
 */
#include "datafile/pipeline/write_behind.h"

#include "runtime/threads/worker_thread.h"

namespace tvor {

WriteBehind::~WriteBehind() {
  finish();
}

int WriteBehind::start(FileHandle handle, uint32_t count, uint32_t bytes) {
  finish();
  handle_ = handle;
  failed_ = false;
  stopping_ = false;
  buffers_.clear();
  free_.clear();
  for (uint32_t i = 0; i < count; ++i) {
    buffers_.emplace_back(bytes);
    // A buffer of size zero could not be had; start then gives -1 before any writer is started.
    if (buffers_.back().size() == 0) {
      buffers_.clear();
      return -1;
    }
    free_.push_back(buffers_.back().data());
  }
  for (unsigned w = 0; w < WRITERS; ++w) {
    std::thread writer;
    // When a thread cannot be had the loop stops; with no writers at all, submit writes on the
    // calling thread.
    if (start_worker(writer, [this] { work(); }) != 0) break;
    writers_.push_back(std::move(writer));
  }
  return 0;
}

uint8_t* WriteBehind::acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return failed_ || !free_.empty(); });
  if (failed_) return nullptr;
  uint8_t* buffer = free_.back();
  free_.pop_back();
  return buffer;
}

void WriteBehind::submit(uint8_t* buffer, uint32_t bytes, int64_t offset) {
  if (writers_.empty()) {
    // No thread: the write is made here.
    const bool ok = write_at(handle_, buffer, bytes, offset) == 0;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ok) failed_ = true;
    free_.push_back(buffer);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back({buffer, bytes, offset});
  changed_.notify_all();
}

void WriteBehind::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    // Writers drain every queued job before leaving, so finish returns only after every submitted
    // write.
    if (jobs_.empty()) return;  // stopping, and nothing left to write
    const Job job = jobs_.front();
    jobs_.pop_front();
    // After a failure the rest is only given back: the file is lost anyway.
    const bool write = !failed_;
    lock.unlock();
    const bool ok = !write || write_at(handle_, job.buffer, job.bytes, job.offset) == 0;
    lock.lock();
    if (!ok) failed_ = true;
    free_.push_back(job.buffer);
    changed_.notify_all();
  }
}

int WriteBehind::finish() {
  if (!writers_.empty()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    for (std::thread& writer : writers_) writer.join();
    writers_.clear();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
  return failed_ ? -1 : 0;
}

}  // namespace tvor
