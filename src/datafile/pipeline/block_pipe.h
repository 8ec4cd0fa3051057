// Blocks of written records handed from the conversion to a worker thread.
//
// The conversion (the producer) takes a free block, fills it with output
// records and publishes it (written to the data file already, or to be
// written there by the consumer); the worker (the consumer) takes the
// published blocks in order and gives each back when done with it. A fixed ring of blocks bounds
// the memory and lets the conversion run ahead of the worker by a few blocks. The blocks carry the
// records exactly as the data file holds them, so what the worker makes of them is what reading the
// file back would give.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace tvor {

class BlockPipe {
 public:
  struct Block {
    uint8_t* records = nullptr;
    uint32_t first = 0;  // record number of the first record
    uint32_t count = 0;
    int64_t offset = 0;  // where the records go in the data file
  };

  explicit BlockPipe(uint32_t blocks = 4);
  BlockPipe(const BlockPipe&) = delete;
  BlockPipe& operator=(const BlockPipe&) = delete;

  // Producer: a free block of at least `bytes`, waiting for the consumer to
  // give one back; nullptr once the consumer has failed (the conversion then
  // stops: its work would be thrown away).
  uint8_t* acquire(size_t bytes);
  // Producer: hands over a block taken with acquire.
  void publish(const Block& block);
  // Producer: no more blocks (also after a failure).
  void close();

  // Consumer: the next published block; false when the pipe is closed and
  // every block has been taken.
  bool next(Block& block);
  // Consumer: the block's records are no longer needed.
  void give_back(uint8_t* records);
  // Consumer: it has failed; the producer's next acquire returns nullptr.
  // The consumer still takes and gives back blocks until the pipe closes.
  void fail();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> storage_;
  std::vector<size_t> free_;  // indices into storage_
  std::deque<Block> published_;
  bool closed_ = false;
  bool failed_ = false;
};

}  // namespace tvor
