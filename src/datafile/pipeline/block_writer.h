// Writing the converted blocks on a worker thread: while the conversion
// reads and converts the next block, the worker writes the last one into
// the data file (through a StreamWriter), so the two run on two cores.
// Used when no key entries are collected from the blocks (the key collection
// has the second core to itself otherwise).
#pragma once

#include "datafile/pipeline/stream_writer.h"
#include "datafile/pipeline/block_worker.h"
#include "runtime/dos/file_services.h"

namespace tvor {

class BackgroundBlockWriter {
 public:
  // Blocks of `record_length`-byte records go to `data_file` (open for
  // writing) at each block's offset, the blocks following one another.
  BackgroundBlockWriter(FileHandle data_file, uint32_t record_length)
      : worker_([this, data_file, record_length](const BlockPipe::Block& block) {
          if (!started_) {
            // A file without keys is copied at the disk's pace: the cache's
            // write-back takes it there fastest.
            if (stream_.start(data_file, block.offset, StreamWriter::Route::through_cache) != 0)
              return -1;
            started_ = true;
          }
          return stream_.append(block.records, block.count * record_length);
        }) {}

  // Starts the worker. 0, or -1 when no thread could be had.
  int start() { return worker_.start(); }
  BlockPipe& pipe() { return worker_.pipe(); }
  // Closes the pipe, waits for the worker and writes what its stream still
  // holds: 0 when every block was written, -1 when a write failed (or the
  // worker never started).
  int finish() {
    const int taken = worker_.finish();
    const int written = started_ ? stream_.finish() : 0;
    started_ = false;
    return taken == 0 && written == 0 ? 0 : -1;
  }

 private:
  // The worker's; this thread's again once the worker has finished.
  StreamWriter stream_;
  bool started_ = false;
  BlockWorker worker_;
};

}  // namespace tvor
