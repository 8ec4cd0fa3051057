/*
 * Writes converted blocks on a worker thread. start launches the thread, which takes each block
 * from the pipe, writes it at its offset and gives its buffer back. finish closes the pipe, joins
 * the thread and returns the result.
 */
#include "datafile/block_writer.h"

#include <system_error>

namespace tvor {

BackgroundBlockWriter::~BackgroundBlockWriter() {
  finish();
}

int BackgroundBlockWriter::start() {
  try {
    worker_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    return -1;
  }
  started_ = true;
  return 0;
}

int BackgroundBlockWriter::finish() {
  pipe_.close();
  if (started_) {
    worker_.join();
    started_ = false;
  }
  return result_;
}

void BackgroundBlockWriter::work() {
  decline_critical_errors_on_this_thread();
  int result = 0;
  BlockPipe::Block block;
  while (pipe_.next(block)) {
    // After the first failed write, later blocks are still taken and given back so the producer is
    // not left waiting, but they are not written.
    if (result == 0 &&
        write_at(data_file_, block.records, block.count * record_length_, block.offset) != 0) {
      result = -1;
      pipe_.fail();
    }
    pipe_.give_back(block.records);
  }
  // finish reads this only after join.
  result_ = result;
}

}  // namespace tvor
