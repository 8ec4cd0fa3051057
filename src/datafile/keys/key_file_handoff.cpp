/*
 * Splits the writing of key files between the calling thread and one helper, each key moving from
 * free to taken to done under one mutex. A thread claims a key with take before writing it;
 * write_one records the result, marks the key done and wakes the waiting thread. The calling
 * thread walks keys in order and waits for those the helper holds; any failure sets the shared
 * stop flag, which ends both loops at their next key.
 */
#include "datafile/keys/key_file_handoff.h"

#include <thread>

#include "runtime/threads/worker_thread.h"

namespace tvor {

KeyFileHandoff::KeyFileHandoff(std::vector<bool> helper_may_take)
    : helper_may_take_(std::move(helper_may_take)),
      state_(helper_may_take_.size(), FREE),
      written_(helper_may_take_.size(), -1) {}

bool KeyFileHandoff::take(size_t i) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_[i] != FREE) return false;
  state_[i] = TAKEN;
  return true;
}

void KeyFileHandoff::write_one(const Steps& steps, size_t i) {
  // Starting at -1 means a key skipped after a stop is recorded as failed, so written() and run
  // both report it.
  int r = -1;
  if (!stop_.load()) r = steps.write(i, stop_);
  if (r != 0) stop_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    written_[i] = r;
    state_[i] = DONE;
  }
  changed_.notify_all();
}

void KeyFileHandoff::help(const Steps& steps) {
  if (steps.helper_first && steps.helper_first() != 0) {
    helper_failed_ = true;
    stop_.store(true);
  }
  // Walking from the last key back keeps the helper away from this thread's forward walk until the
  // two meet.
  for (size_t i = state_.size(); i-- > 0 && !stop_.load();)
    if (helper_may_take_[i] && take(i)) write_one(steps, i);
}

int KeyFileHandoff::run(const Steps& steps) {
  std::thread helper;
  // Without a second thread every key is written here.
  start_worker(helper, [this, &steps] { help(steps); });
  for (size_t i = 0; i < state_.size(); ++i) {
    if (steps.stop_asked && steps.stop_asked()) {
      stop_.store(true);
      break;
    }
    if (steps.on_start) steps.on_start(i);
    if (take(i)) {
      write_one(steps, i);
    } else {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return state_[i] == DONE; });
    }
    if (written_[i] != 0) break;
    if (steps.on_written) steps.on_written(i);
  }
  // Gone before anything it uses is: a failure stopped it at its next key
  // or page.
  if (helper.joinable()) helper.join();
  return helper_failed_ || stop_.load() ? -1 : 0;
}

}  // namespace tvor
