/*
 * Runs take_ over every Block of the pipe on one thread, keeping the first failure and still
 * giving each Block back, so a producer waiting in acquire is woken.
 */
#include "datafile/pipeline/block_worker.h"

#include "runtime/threads/worker_thread.h"

namespace tvor {

int BlockWorker::start() {
  if (start_worker(worker_, [this] { work(); }) != 0) return -1;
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
