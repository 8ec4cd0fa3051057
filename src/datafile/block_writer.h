// Writing the converted blocks on a worker thread: while the conversion
// reads and converts the next block, the worker copies the last one into
// the data file, so the two halves of the host's copying run on two cores.
// Used when no key entries are collected from the blocks (the key collection
// has the second core to itself otherwise).
#pragma once

#include "datafile/block_worker.h"
#include "runtime/file_services.h"

namespace tvor {

class BackgroundBlockWriter {
 public:
  // Blocks of `record_length`-byte records go to `data_file` (open for
  // writing) at each block's offset.
  BackgroundBlockWriter(FileHandle data_file, uint32_t record_length)
      : worker_([data_file, record_length](const BlockPipe::Block& block) {
          return write_at(data_file, block.records, block.count * record_length, block.offset);
        }) {}

  // Starts the worker. 0, or -1 when no thread could be had.
  int start() { return worker_.start(); }
  BlockPipe& pipe() { return worker_.pipe(); }
  // Closes the pipe and waits for the worker: 0 when every block was
  // written, -1 when a write failed (or the worker never started).
  int finish() { return worker_.finish(); }

 private:
  BlockWorker worker_;
};

}  // namespace tvor
