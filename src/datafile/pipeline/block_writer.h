// Writing the converted blocks on a worker thread: while the conversion
// reads and converts the next block, the worker copies the last one into
// the data file, so the two halves of the host's copying run on two cores.
// Used when no key entries are collected from the blocks (the key collection
// has the second core to itself otherwise).
#pragma once

#include "datafile/pipeline/block_worker.h"
#include "runtime/dos/file_services.h"

namespace tvor {

class BackgroundBlockWriter {
 public:
  // Blocks of `record_length`-byte records go to `data_file` (open for
  // writing) at each block's offset.
  BackgroundBlockWriter(FileHandle data_file, uint32_t record_length)
      : worker_([data_file, record_length](const BlockPipe::Block& block) {
          const uint32_t bytes = block.count * record_length;
          if (write_at(data_file, block.records, bytes, block.offset) != 0) return -1;
          // The disk gets the block now rather than all of them at the flush.
          start_flush(data_file, block.offset, bytes);
          return 0;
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
