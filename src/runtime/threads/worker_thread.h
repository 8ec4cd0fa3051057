// Starting a worker thread, the one way every part of the system does it.
//
// A worker cannot answer the critical-error dialog (the screen belongs to
// the main thread), so a device error on it fails the call at once. When no
// thread can be had the caller does the work itself: that is a slower run,
// not a failure, so the starter only says whether the thread runs.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

#include "runtime/dos/file_services.h"

namespace tvor {

// Starts `work` on `worker` (not running). 0, or -1 when no thread could be
// had (`worker` is then left not running and `work` is not called).
template <typename Work>
int start_worker(std::thread& worker, Work&& work) {
  try {
    worker = std::thread([work = std::forward<Work>(work)]() mutable {
      decline_critical_errors_on_this_thread();
      work();
    });
  } catch (const std::system_error&) {
    return -1;
  }
  return 0;
}

}  // namespace tvor
