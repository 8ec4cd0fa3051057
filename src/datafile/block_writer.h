// Writing the converted blocks on a worker thread: while the conversion
// reads and converts the next block, the worker copies the last one into
// the data file, so the two halves of the host's copying run on two cores.
// Used when no key entries are collected from the blocks (the key collection
// has the second core to itself otherwise).
#pragma once

#include <thread>

#include "datafile/block_pipe.h"
#include "runtime/file_services.h"

namespace tvor {

class BackgroundBlockWriter {
 public:
  // Blocks of `record_length`-byte records go to `data_file` (open for
  // writing) at each block's offset.
  BackgroundBlockWriter(FileHandle data_file, uint32_t record_length)
      : data_file_(data_file), record_length_(record_length) {}
  ~BackgroundBlockWriter();  // finish()
  BackgroundBlockWriter(const BackgroundBlockWriter&) = delete;
  BackgroundBlockWriter& operator=(const BackgroundBlockWriter&) = delete;

  // Starts the worker. 0, or -1 when no thread could be had.
  int start();
  BlockPipe& pipe() { return pipe_; }
  // Closes the pipe and waits for the worker: 0 when every block was
  // written, -1 when a write failed (or the worker never started).
  int finish();

 private:
  void work();

  FileHandle data_file_;
  uint32_t record_length_;
  BlockPipe pipe_;
  std::thread worker_;
  bool started_ = false;
  int result_ = -1;  // written by the worker, read after join
};

}  // namespace tvor
