// Handing converted blocks to a worker thread: the pipe gives the blocks in
// the order published, running ahead of the worker by its ring at most; the
// worker takes every block until one fails, after which the producer is
// refused new blocks and the rest are only given back; the write-behind
// writer puts each block at its offset and fails the same way on a write
// error.
#include "datafile/pipeline/block_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "data_file_fixture.h"
#include "datafile/pipeline/block_pipe.h"
#include "datafile/pipeline/block_writer.h"
#include "platform/host_io.h"
#include "ruled_host_io.h"
#include "runtime/dos/owned_file.h"

namespace tvor {
namespace {

constexpr uint32_t RECORD = 4;

// Publishes `blocks` blocks of `per_block` records, record n filled with
// the byte n; the block at i goes to offset i * per_block * RECORD. The
// number of blocks published (fewer when the pipe refused one).
uint32_t produce(BlockPipe& pipe, uint32_t blocks, uint32_t per_block) {
  uint32_t published = 0;
  for (uint32_t b = 0; b < blocks; ++b) {
    uint8_t* records = pipe.acquire(per_block * RECORD);
    if (records == nullptr) break;
    const uint32_t first = b * per_block + 1;
    for (uint32_t r = 0; r < per_block; ++r)
      std::fill_n(records + r * RECORD, RECORD, static_cast<uint8_t>(first + r));
    pipe.publish({records, first, per_block, int64_t{b} * per_block * RECORD});
    ++published;
  }
  pipe.close();
  return published;
}

TEST(BlockPipe, BlocksArriveInOrderThroughASmallRing) {
  for (const uint32_t ring : {1u, 2u, 4u}) {
    BlockPipe pipe(ring);
    std::thread producer([&] { EXPECT_EQ(produce(pipe, 20, 3), 20u); });
    uint32_t expected_first = 1;
    BlockPipe::Block block;
    while (pipe.next(block)) {
      EXPECT_EQ(block.first, expected_first) << "ring " << ring;
      ASSERT_EQ(block.count, 3u);
      for (uint32_t r = 0; r < block.count; ++r)
        EXPECT_EQ(block.records[r * RECORD], static_cast<uint8_t>(block.first + r));
      expected_first += block.count;
      pipe.give_back(block.records);
    }
    producer.join();
    EXPECT_EQ(expected_first, 61u) << "ring " << ring;
  }
}

TEST(BlockPipe, AFailedConsumerRefusesTheProducerButStillDrains) {
  BlockPipe pipe(2);
  uint8_t* a = pipe.acquire(RECORD);
  ASSERT_NE(a, nullptr);
  pipe.publish({a, 1, 1, 0});
  pipe.fail();
  EXPECT_EQ(pipe.acquire(RECORD), nullptr);
  pipe.close();
  BlockPipe::Block block;
  ASSERT_TRUE(pipe.next(block));
  EXPECT_EQ(block.records, a);
  pipe.give_back(block.records);
  EXPECT_FALSE(pipe.next(block));
}

TEST(BlockWorker, TakesEveryBlockInOrderOnItsThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<uint32_t> firsts;
  std::atomic<bool> elsewhere{true};
  BlockWorker worker([&](const BlockPipe::Block& block) {
    firsts.push_back(block.first);
    if (std::this_thread::get_id() == caller) elsewhere = false;
    return 0;
  });
  ASSERT_EQ(worker.start(), 0);
  EXPECT_EQ(produce(worker.pipe(), 10, 2), 10u);
  EXPECT_EQ(worker.finish(), 0);
  std::vector<uint32_t> expected;
  for (uint32_t b = 0; b < 10; ++b) expected.push_back(b * 2 + 1);
  EXPECT_EQ(firsts, expected);
  EXPECT_TRUE(elsewhere.load());
}

TEST(BlockWorker, AFailedBlockStopsTheTakingAndTheProducer) {
  std::vector<uint32_t> firsts;
  BlockWorker worker([&](const BlockPipe::Block& block) {
    firsts.push_back(block.first);
    return block.first == 5 ? -1 : 0;  // the third block
  });
  ASSERT_EQ(worker.start(), 0);
  // The producer is refused within a ring of the failure.
  EXPECT_LT(produce(worker.pipe(), 1000, 2), 1000u);
  EXPECT_EQ(worker.finish(), -1);
  EXPECT_EQ(firsts, (std::vector<uint32_t>{1, 3, 5}));
  EXPECT_EQ(worker.finish(), -1) << "the verdict stays";
}

TEST(BlockWorker, NeverStartedIsAFailure) {
  BlockWorker worker([](const BlockPipe::Block&) { return 0; });
  EXPECT_EQ(worker.finish(), -1);
}

class BackgroundBlockWriterTest : public testing::TempDrive {};

TEST_F(BackgroundBlockWriterTest, EveryBlockLandsAtItsOffset) {
  OwnedFile file(create_file("BLOCKS.DAT", 0));
  ASSERT_TRUE(file.is_open());
  BackgroundBlockWriter writer(file.get(), RECORD);
  ASSERT_EQ(writer.start(), 0);
  EXPECT_EQ(produce(writer.pipe(), 8, 5), 8u);
  EXPECT_EQ(writer.finish(), 0);
  file.close();
  std::vector<uint8_t> expected;
  for (uint32_t n = 1; n <= 40; ++n)
    expected.insert(expected.end(), RECORD, static_cast<uint8_t>(n));
  EXPECT_EQ(bytes_of("BLOCKS.DAT"), expected);
}

TEST_F(BackgroundBlockWriterTest, AWriteErrorFailsTheWriterAndStopsTheProducer) {
  // The fourth block's write fails.
  testing::RuledHostIo rule([](const testing::RuledHostIo::Call& call) -> int64_t {
    if (call.write && testing::RuledHostIo::names(call.path, "BLOCKS.DAT") &&
        call.offset == 3 * 5 * RECORD)
      return -EIO;
    return static_cast<int64_t>(call.count);
  });
  ScopedHostIo scope(rule);
  OwnedFile file(create_file("BLOCKS.DAT", 0));
  ASSERT_TRUE(file.is_open());
  BackgroundBlockWriter writer(file.get(), RECORD);
  ASSERT_EQ(writer.start(), 0);
  EXPECT_LT(produce(writer.pipe(), 1000, 5), 1000u);
  EXPECT_EQ(writer.finish(), -1);
}

}  // namespace
}  // namespace tvor
