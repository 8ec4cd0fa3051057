/*
 * Tests the far memory pool through its free functions. Sizes are rounded up to a minimum block,
 * holes are chosen first fit in address order, a hole is split only if the remainder is at least a
 * minimum block, and freed neighbours merge. The pool is one shared state, so each test calls
 * init_far_pool first. A reference free list replays the same random work, and the pool's totals
 * must match it.
 */
#include "runtime/memory/far_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace tvor {
namespace {

// The free list as a plain address-ordered walk: the behaviour the pool must match.
struct ReferencePool {
  struct Block {
    uint32_t address, size;
  };
  std::vector<Block> blocks;

  explicit ReferencePool(uint32_t bytes) { blocks.push_back({0, bytes}); }

  // First fit by address: an exact fit is removed whole, otherwise the block must keep at least
  // MIN_BLOCK, so blocks 1 to MIN_BLOCK - 1 bytes larger are passed over; the request is cut from
  // the front.
  uint32_t allocate(uint32_t size) {
    size = std::max(size, MIN_BLOCK);
    for (size_t i = 0; i < blocks.size(); ++i) {
      Block& b = blocks[i];
      if (b.size == size) {
        uint32_t a = b.address;
        blocks.erase(blocks.begin() + static_cast<long>(i));
        return a;
      }
      if (b.size >= size + MIN_BLOCK) {
        uint32_t a = b.address;
        b.address += size;
        b.size -= size;
        return a;
      }
    }
    return NO_ADDRESS;
  }

  // Keeps the list sorted by address. The freed block goes before the first block above it,
  // merging if it ends where that one starts. A block ending at the freed address grows instead,
  // and also absorbs the next block if the two now touch.
  void free(uint32_t address, uint32_t size) {
    size = std::max(size, MIN_BLOCK);
    for (size_t i = 0; i < blocks.size(); ++i) {
      Block& b = blocks[i];
      if (b.address > address) {
        if (address + size == b.address) {
          b.address = address;
          b.size += size;
        } else {
          blocks.insert(blocks.begin() + static_cast<long>(i), Block{address, size});
        }
        return;
      }
      if (b.address + b.size == address) {
        b.size += size;
        if (i + 1 < blocks.size() && b.address + b.size == blocks[i + 1].address) {
          b.size += blocks[i + 1].size;
          blocks.erase(blocks.begin() + static_cast<long>(i) + 1);
        }
        return;
      }
    }
    blocks.push_back({address, size});
  }
};

// A 1-byte request takes 12 bytes from the front; freeing it with the same size merges it back
// into one 1000-byte block.
TEST(FarPool, SmallRequestsTakeTwelveBytes) {
  ASSERT_EQ(init_far_pool(1000), 0);
  FarAddress a = far_allocate(1);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(far_total_free(), 1000u - 12u);
  far_free(a, 1);
  EXPECT_EQ(far_total_free(), 1000u);
  EXPECT_EQ(far_largest_free(), 1000u);
}

TEST(FarPool, BlocksOneToElevenBytesLargerArePassedOver) {
  ASSERT_EQ(init_far_pool(1000), 0);
  FarAddress a = far_allocate(20);
  far_allocate(1);  // keeps the two holes apart
  FarAddress b = far_allocate(100);
  far_allocate(40);
  far_free(a, 20);  // a hole of 20 at the start
  // Layout: a at 0 (20 bytes), 12 bytes at 20, b at 32 (100), 40 bytes at 132, free from 172. The
  // 20-byte hole would leave only 5, so the 15 comes from 172.
  EXPECT_EQ(far_allocate(15), 20u + 12u + 100u + 40u) << "a hole 5 bytes larger is skipped";
  far_free(b, 100);
  // 100 >= 88 + 12, so b's hole is split and the 88 come from its front.
  EXPECT_EQ(far_allocate(88), b) << "a hole 12 bytes larger is split";
  EXPECT_EQ(far_allocate(20), a) << "an exact fit is taken whole";
}

TEST(FarPool, AdjacentBlocksCoalesceInAnyOrder) {
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& order : orders) {
    ASSERT_EQ(init_far_pool(300), 0);
    FarAddress blocks[3] = {far_allocate(50), far_allocate(50), far_allocate(50)};
    // The guard at 150 keeps the three blocks apart from the free tail at 200, so the largest hole
    // is exactly the three merged.
    FarAddress guard = far_allocate(50);
    for (int i : order) far_free(blocks[i], 50);
    EXPECT_EQ(far_largest_free(), 150u) << order[0] << order[1] << order[2];
    EXPECT_EQ(far_allocate(150), 0u);
    far_free(guard, 50);
  }
}

TEST(FarPool, CountThatFitSetsTheReserveAsideBlockByBlock) {
  ASSERT_EQ(init_far_pool(1000), 0);
  FarAddress a = far_allocate(100);
  FarAddress b = far_allocate(100);
  far_allocate(100);
  far_free(a, 100);
  far_free(b, 0 + 100);  // one free block of 200 at 0, one of 700 at 300
  // Counted block by block: 200 / 100 = 2 and 700 / 100 = 7.
  EXPECT_EQ(far_count_that_fit(100, 0), 2u + 7u);
  EXPECT_EQ(far_count_that_fit(100, 250), 0u + 6u);  // 250 eats the 200 block and 50 of the next
  // A 1-byte request counts as 12 bytes: 16 fit in the 200 block and 58 in the 700.
  EXPECT_EQ(far_count_that_fit(1, 0), 200u / 12u + 700u / 12u);
}

TEST(FarPool, ExhaustionReportsNoAddressAndCallsTheHandler) {
  ASSERT_EQ(init_far_pool(100), 0);
  static int calls = 0;
  calls = 0;
  set_out_of_memory_handler([](uint32_t) {
    ++calls;
    // The pool calls the handler again while it returns 0 and stops at -1, so the count reaches 3.
    return calls < 3 ? 0 : -1;
  });
  EXPECT_EQ(far_allocate(200), NO_ADDRESS);
  EXPECT_EQ(calls, 3);
  set_out_of_memory_handler(nullptr);
  // Without a handler, 100 bytes fill the whole pool, leaving nothing for the next byte.
  EXPECT_NE(far_allocate(100), NO_ADDRESS);
  EXPECT_EQ(far_allocate(1), NO_ADDRESS);
}

TEST(FarPool, MatchesTheAddressOrderedWalkOnRandomWork) {
  const uint32_t bytes = 1 << 16;
  ASSERT_EQ(init_far_pool(bytes), 0);
  ReferencePool reference(bytes);
  // The fixed seed makes every run replay the same work.
  std::mt19937 rng(7);
  struct Held {
    uint32_t address, size;
  };
  std::vector<Held> held;
  for (int step = 0; step < 20000; ++step) {
    if (held.empty() || rng() % 100 < 55) {
      // Sizes are mostly 1 to 40, and about one draw in eight allows up to 2000.
      uint32_t size = 1 + rng() % (rng() % 8 == 0 ? 2000 : 40);
      FarAddress got = far_allocate(size);
      ASSERT_EQ(got, reference.allocate(size)) << "step " << step << " size " << size;
      if (got != NO_ADDRESS) held.push_back({got, size});
    } else {
      size_t i = rng() % held.size();
      far_free(held[i].address, held[i].size);
      reference.free(held[i].address, held[i].size);
      held.erase(held.begin() + static_cast<long>(i));
    }
    // Every 1000 steps, the pool's free total and largest hole must equal those summed from the
    // reference list.
    if (step % 1000 == 0) {
      uint32_t total = 0, largest = 0;
      for (auto& b : reference.blocks) {
        total += b.size;
        largest = std::max(largest, b.size);
      }
      ASSERT_EQ(far_total_free(), total);
      ASSERT_EQ(far_largest_free(), largest);
    }
  }
}

}  // namespace
}  // namespace tvor
