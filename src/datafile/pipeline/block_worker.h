// A worker thread that takes the converted blocks of its pipe one by one
// (writing them, collecting key entries from them). After the first failure
// the pipe is failed, so the conversion stops at its next block, and the
// blocks still in the pipe are only given back.
#pragma once

#include <functional>
#include <thread>

#include "datafile/pipeline/block_pipe.h"

namespace tvor {

class BlockWorker {
 public:
  // 0 when the block was taken, -1 when it failed.
  using Take = std::function<int(const BlockPipe::Block& block)>;

  explicit BlockWorker(Take take) : take_(std::move(take)) {}
  ~BlockWorker() { finish(); }
  BlockWorker(const BlockWorker&) = delete;
  BlockWorker& operator=(const BlockWorker&) = delete;

  // Starts the worker. 0, or -1 when no thread could be had.
  int start();
  BlockPipe& pipe() { return pipe_; }
  // Closes the pipe and waits for the worker: 0 when every block was taken,
  // -1 when one failed (or the worker never started).
  int finish();

 private:
  void work();

  Take take_;
  BlockPipe pipe_;
  std::thread worker_;
  bool started_ = false;
  int result_ = -1;  // written by the worker, read after join
};

}  // namespace tvor
