/*
 * Numbered tasks run on the calling thread and on started workers. Every thread draws indices from
 * the shared atomic next_ until the counter passes count or failed_ records a failure. run resets
 * both atomics before any worker starts, so a run that overlapped another would disturb the first
 * one's counters.
 */
#include "runtime/threads/side_by_side.h"

#include <thread>
#include <vector>

#include "runtime/threads/worker_thread.h"

namespace tvor {

void SideBySide::take_tasks(size_t count, const std::function<int(size_t)>& task) {
  while (!stopped()) {
    // Relaxed ordering is enough here because each index only has to go to one thread. The index
    // values themselves carry no data between threads.
    const size_t index = next_.fetch_add(1, std::memory_order_relaxed);
    if (index >= count) return;
    if (task(index) != 0) {
      size_t none = NO_TASK_FAILED;
      // The exchange succeeds only while failed_ still holds NO_TASK_FAILED, so the failure
      // recorded first stays.
      failed_.compare_exchange_strong(none, index, std::memory_order_acq_rel);
    }
  }
}

size_t SideBySide::run(size_t count, unsigned jobs, const std::function<int(size_t)>& task) {
  next_.store(0);
  failed_.store(NO_TASK_FAILED);
  // Count 10 with jobs 4 gives four threads, count 2 with jobs 8 gives two, and jobs 0 gives one.
  // With count 0 no worker starts and take_tasks returns at once.
  const size_t wanted = jobs == 0 ? 1 : (jobs < count ? jobs : count);
  std::vector<std::thread> workers;
  for (size_t i = 1; i < wanted; ++i) {
    std::thread worker;
    // No thread to be had: the tasks are taken by fewer threads.
    if (start_worker(worker, [this, count, &task] { take_tasks(count, task); }) != 0) break;
    workers.push_back(std::move(worker));
  }
  threads_ = static_cast<unsigned>(workers.size() + 1);
  // The calling thread takes tasks too, and the joins follow, so run returns only after every
  // worker's last task has ended.
  take_tasks(count, task);
  for (std::thread& worker : workers) worker.join();
  return failed_.load();
}

}  // namespace tvor
