// Tasks run side by side on a few threads: the calling thread and up to
// jobs - 1 workers (started through start_worker) take the next task in turn
// from one counter, so a long task never holds up the short ones behind it.
// The first task that fails stops the handing out of tasks; those running
// may look at stopped() to give up early. The result names the first
// failure, which a later failure never replaces.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace tvor {

constexpr size_t NO_TASK_FAILED = static_cast<size_t>(-1);

class SideBySide {
 public:
  // Runs task(0) to task(count - 1), each once, at most `jobs` at a time
  // (at least one: the calling thread's). A task returns 0 or -1. Returns
  // when every task taken has ended: the index of the first task that
  // failed, or NO_TASK_FAILED.
  size_t run(size_t count, unsigned jobs, const std::function<int(size_t)>& task);

  // A task has failed: the rest need not go on.
  bool stopped() const { return failed_.load(std::memory_order_acquire) != NO_TASK_FAILED; }

  // The threads the last run had (1 when no worker could be started).
  unsigned threads() const { return threads_; }

 private:
  void take_tasks(size_t count, const std::function<int(size_t)>& task);

  std::atomic<size_t> next_{0};
  std::atomic<size_t> failed_{NO_TASK_FAILED};
  unsigned threads_ = 1;
};

}  // namespace tvor
