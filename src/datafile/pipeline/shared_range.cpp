#include "datafile/pipeline/shared_range.h"

#include <algorithm>
#include <utility>

#include "runtime/threads/worker_thread.h"

namespace tvor {

SharedRange::~SharedRange() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (helper_.joinable()) helper_.join();
}

int SharedRange::start() {
  return start_worker(helper_, [this] { help(); });
}

void SharedRange::take_chunks(const Work& work, uint32_t count, unsigned worker) {
  for (;;) {
    const uint32_t from = next_.fetch_add(CHUNK, std::memory_order_relaxed);
    if (from >= count) return;
    work(from, std::min(count, from + CHUNK), worker);
  }
}

void SharedRange::run(uint32_t count, const Work& work) {
  if (!helper_.joinable()) {
    if (count > 0) work(0, count, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    ++generation_;
    open_ = true;
    helper_error_ = nullptr;
  }
  changed_.notify_one();
  {
    const RangeEnd end(*this);
    take_chunks(work, count, 0);
  }
  // Read after the helper left the range (end_range waited for it).
  if (helper_error_) std::rethrow_exception(std::exchange(helper_error_, nullptr));
}

void SharedRange::end_range() {
  // After a throw the chunks left are not taken; the helper sees that at its
  // next chunk.
  next_.store(count_, std::memory_order_relaxed);
  // A helper that has not joined in by now has nothing left to take; one
  // that has is waited for, at most the chunk it is working on.
  std::unique_lock<std::mutex> lock(mutex_);
  open_ = false;
  changed_.wait(lock, [this] { return !helper_busy_; });
  work_ = nullptr;
}

void SharedRange::help() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || (open_ && generation_ != seen); });
    if (stop_) return;
    seen = generation_;
    helper_busy_ = true;
    const Work& work = *work_;
    const uint32_t count = count_;
    lock.unlock();
    std::exception_ptr error;
    try {
      take_chunks(work, count, 1);
    } catch (...) {
      // Thrown on to the caller of run(); the calling thread takes no
      // further chunk either.
      error = std::current_exception();
      next_.store(count, std::memory_order_relaxed);
    }
    lock.lock();
    helper_error_ = error;
    helper_busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace tvor
