// A range shared with the helper thread: every index once, and an exception
// thrown by a chunk's work, on either thread, reaches the caller of run()
// only after the helper is done with the range, with no chunk started after
// it; the range can be shared again afterwards.
#include "datafile/pipeline/shared_range.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tvor {
namespace {

// Runs `count` indices and counts how often each was worked on.
std::vector<int> run_counting(SharedRange& range, uint32_t count) {
  std::vector<std::atomic<int>> seen(count);
  range.run(count, [&](uint32_t from, uint32_t to, unsigned) {
    for (uint32_t i = from; i < to; ++i) seen[i].fetch_add(1);
  });
  std::vector<int> out;
  for (const auto& n : seen) out.push_back(n.load());
  return out;
}

TEST(SharedRange, EveryIndexOnce) {
  SharedRange range;
  ASSERT_EQ(range.start(), 0);
  for (uint32_t count : {0u, 1u, SharedRange::CHUNK, SharedRange::CHUNK * 40 + 3})
    EXPECT_EQ(run_counting(range, count), std::vector<int>(count, 1)) << count;
}

TEST(SharedRange, AThrowingChunkWaitsForTheHelper) {
  for (unsigned thrower : {0u, 1u}) {
    SCOPED_TRACE(thrower == 0 ? "this thread throws" : "the helper throws");
    SharedRange range;
    ASSERT_EQ(range.start(), 0);
    std::atomic<bool> helper_in{false}, thrown{false}, returned{false};
    std::atomic<int> running{0}, after_return{0};
    bool caught = false;
    {
      // Both threads are inside a chunk when one of them throws; the other
      // finishes its chunk once it sees the throw, and many chunks are left.
      const SharedRange::Work work = [&](uint32_t, uint32_t, unsigned worker) {
        if (returned) ++after_return;
        ++running;
        const bool helpers_first = worker == 1 && !helper_in.exchange(true);
        const bool first_here = worker == 0 && !thrown;
        if (first_here)
          while (!helper_in) std::this_thread::yield();
        if ((thrower == 0 && first_here) || (thrower == 1 && helpers_first)) {
          thrown = true;
          --running;
          throw std::runtime_error("chunk");
        }
        if (helpers_first)
          while (!thrown) std::this_thread::yield();
        std::this_thread::yield();
        --running;
      };
      try {
        range.run(SharedRange::CHUNK * 4096, work);
      } catch (const std::runtime_error&) {
        caught = true;
      }
      EXPECT_EQ(running, 0) << "a chunk still running when run() gave the exception back";
      returned = true;
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(run_counting(range, SharedRange::CHUNK * 8),
              std::vector<int>(SharedRange::CHUNK * 8, 1));
    EXPECT_EQ(after_return, 0) << "chunks of the thrown range started after run() returned";
  }
}

}  // namespace
}  // namespace tvor
