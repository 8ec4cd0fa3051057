#include "datafile/pipeline/block_worker.h"

#include <system_error>

#include "runtime/dos/file_services.h"

namespace tvor {

int BlockWorker::start() {
  try {
    worker_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    return -1;
  }
  started_ = true;
  return 0;
}

int BlockWorker::finish() {
  pipe_.close();
  if (started_) {
    worker_.join();
    started_ = false;
  }
  return result_;
}

void BlockWorker::work() {
  // No dialog can be answered from here: a device error fails the call.
  decline_critical_errors_on_this_thread();
  int result = 0;
  BlockPipe::Block block;
  while (pipe_.next(block)) {
    if (result == 0 && take_(block) != 0) {
      result = -1;
      pipe_.fail();
    }
    pipe_.give_back(block.records);
  }
  result_ = result;
}

}  // namespace tvor
