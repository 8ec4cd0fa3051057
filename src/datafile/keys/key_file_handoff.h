// Sharing the writing of a build's key files between this thread and one
// helper.
//
// This thread goes through the keys in key order, announcing each and
// writing every one the helper has not taken; the helper may take only the
// keys marked for it (those that write nothing to a shared report, so that
// the report keeps its sections in key order), from the last one back, and
// this thread waits for those it meets. The first key that fails, on either
// thread, stops both at their next key; a write in progress is handed the
// stop flag to look at between its pages.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tvor {

class KeyFileHandoff {
 public:
  struct Steps {
    // Writes key `key`: 0 or -1. `stop` is set once another key failed.
    std::function<int(size_t key, const std::atomic<bool>& stop)> write;
    // Checked on this thread before each key: true stops the build.
    std::function<bool()> stop_asked;
    // This thread, in key order: before the key, and after it was written.
    std::function<void(size_t key)> on_start;
    std::function<void(size_t key)> on_written;
    // Done first on the helper (while this thread starts on the keys): 0,
    // or -1, which stops the build. Not done when no helper can be had.
    std::function<int()> helper_first;
  };

  // `helper_may_take[i]`: the helper may write key i.
  explicit KeyFileHandoff(std::vector<bool> helper_may_take);
  KeyFileHandoff(const KeyFileHandoff&) = delete;
  KeyFileHandoff& operator=(const KeyFileHandoff&) = delete;

  // Writes the keys; returns when the helper is done. 0 when every key was
  // written (and helper_first did not fail), -1 otherwise.
  int run(const Steps& steps);
  // After run: 0 when key `key` was written, -1 when it failed or was never
  // begun.
  int written(size_t key) const { return written_[key]; }

 private:
  enum State : uint8_t { FREE, TAKEN, DONE };

  // Takes key i for the calling thread when nobody has.
  bool take(size_t i);
  void write_one(const Steps& steps, size_t i);
  void help(const Steps& steps);

  std::vector<bool> helper_may_take_;
  std::vector<State> state_;
  std::vector<int> written_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> stop_{false};
  bool helper_failed_ = false;  // helper_first failed (read after the join)
};

}  // namespace tvor
