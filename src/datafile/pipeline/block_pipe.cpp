/*
 * Implements the ring of reusable record blocks: acquire takes an index from free_, the producer
 * fills it and publishes a Block, next hands the Blocks to the consumer in publication order, and
 * give_back frees the storage by matching its address. One mutex guards every list and flag, and
 * one condition variable wakes both sides on any change.
 */
#include "datafile/pipeline/block_pipe.h"

namespace tvor {

// A count of zero still gets one block, so acquire has a block to wait for.
BlockPipe::BlockPipe(uint32_t blocks) : storage_(blocks == 0 ? 1 : blocks) {
  for (size_t i = 0; i < storage_.size(); ++i) free_.push_back(i);
}

uint8_t* BlockPipe::acquire(size_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return failed_ || !free_.empty(); });
  if (failed_) return nullptr;
  std::vector<uint8_t>& b = storage_[free_.back()];
  free_.pop_back();
  // Grown under the lock: give_back compares the blocks' addresses.
  if (b.size() < bytes) b.resize(bytes);
  return b.data();
}

void BlockPipe::publish(const Block& block) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    published_.push_back(block);
  }
  changed_.notify_all();
}

void BlockPipe::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool BlockPipe::next(Block& block) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || !published_.empty(); });
  // Closed but with Blocks still queued: those are handed out first.
  if (published_.empty()) return false;
  block = published_.front();
  published_.pop_front();
  return true;
}

void BlockPipe::give_back(uint8_t* records) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < storage_.size(); ++i)
      if (storage_[i].data() == records) free_.push_back(i);
  }
  changed_.notify_all();
}

void BlockPipe::fail() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
  }
  changed_.notify_all();
}

}  // namespace tvor
