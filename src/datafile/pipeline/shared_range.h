// datafile/pipeline: Work on more than one thread: the block pipe, its worker
// and writer, and one range shared by two threads.
//
// A second thread sharing out the work of one range: both threads take
// chunks of the range from one counter until none is left, so that neither
// waits for the other however the cores are shared out. The work for each
// index must touch nothing another index touches.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tvor {

class SharedRange {
 public:
  // Indices taken at a time.
  static constexpr uint32_t CHUNK = 256;
  // `worker` is 0 on the calling thread, 1 on the helper: work that keeps
  // counts keeps one set per worker.
  using Work = std::function<void(uint32_t from, uint32_t to, unsigned worker)>;

  SharedRange() = default;
  ~SharedRange();  // stops the helper
  SharedRange(const SharedRange&) = delete;
  SharedRange& operator=(const SharedRange&) = delete;

  // Starts the helper. 0, or -1 when no thread could be had.
  int start();
  // Calls work(from, to, worker) for chunks covering [0, count) exactly once, on this
  // thread and on the helper (when it is free to join in); returns when every
  // chunk is done. Without a started helper everything runs here. When a
  // chunk's work throws (on either thread) no further chunk is started, and
  // the exception leaves run() once the helper is done with the range (this
  // thread's when both threw).
  void run(uint32_t count, const Work& work);

 private:
  // Ends the range of run(), however run() is left: no chunk is taken any
  // more, and the helper has left the range when it returns.
  class RangeEnd {
   public:
    explicit RangeEnd(SharedRange& range) : range_(range) {}
    ~RangeEnd() { range_.end_range(); }
    RangeEnd(const RangeEnd&) = delete;
    RangeEnd& operator=(const RangeEnd&) = delete;

   private:
    SharedRange& range_;
  };

  void take_chunks(const Work& work, uint32_t count, unsigned worker);
  void end_range();
  void help();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread helper_;
  const Work* work_ = nullptr;
  uint32_t count_ = 0;
  std::atomic<uint32_t> next_{0};
  uint64_t generation_ = 0;   // one more for every range handed out
  bool open_ = false;         // the helper may still join the current range
  bool helper_busy_ = false;  // it took chunks of the current range
  bool stop_ = false;
  std::exception_ptr helper_error_;  // what the helper's work threw in this range
};

}  // namespace tvor
