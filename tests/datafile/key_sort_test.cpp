// The key sorter against a plain sort of the same entries: the radix
// partitioning, its comparison finish and the merge of spilled runs must all
// give the entries' byte order exactly.
#include "datafile/keys/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "key_test_support.h"

namespace tvor {
namespace {

class KeySort : public keytest::KeyFolder {};

TEST_F(KeySort, HandsOutEntriesInByteOrder) {
  struct Case {
    const char* what;
    uint32_t key_length;  // the entry adds a 4-byte record number
    uint32_t entries;
    uint32_t distinct;        // key values drawn from this many
    uint32_t area_limit;      // 0: default (all in memory)
    bool background = false;  // full halves sorted and written on their own thread
  } cases[] = {
      {"LONG key, compact, in memory", 4, 20000, 300, 0},
      {"LONG key, compact, spilled", 4, 20000, 300, 1000 * 8},
      {"LONG key, compact, spilled in the background", 4, 20000, 300, 1000 * 8, true},
      {"1-byte key, compact", 1, 5000, 3, 0},
      {"12-byte key sharing its first 8 bytes, in memory", 12, 20000, 50, 0},
      {"12-byte key sharing its first 8 bytes, spilled", 12, 20000, 50, 700 * 32},
      {"20-byte key, spilled into many runs", 20, 30000, 5000, 500 * 40},
      {"20-byte key, spilled in the background", 20, 30000, 5000, 500 * 40, true},
      {"5-byte key, all equal: record numbers decide", 5, 3000, 1, 0},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    const uint32_t size = c.key_length + 4;
    std::vector<std::vector<uint8_t>> values(c.distinct);
    for (auto& v : values) {
      v.assign(c.key_length, 'K');  // a common head (the first 8 bytes of longer keys)
      for (uint32_t i = c.key_length > 8 ? 8 : c.key_length - 1; i < c.key_length; ++i) {
        v[i] = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
      }
    }
    std::vector<std::vector<uint8_t>> expected;
    KeySorter sorter(size, "SORT.KTP",
                     {.area_limit = c.area_limit ? c.area_limit : DEFAULT_SORT_AREA_LIMIT,
                      .spill_in_background = c.background});
    ASSERT_EQ(sorter.start(), 0) << c.what;
    for (uint32_t n = 1; n <= c.entries; ++n) {
      std::vector<uint8_t> e = values[random() % c.distinct];
      // Record numbers in shuffled order, so equal keys arrive out of order.
      const uint32_t number = (n * 7919u) % 1000003u;
      for (int s = 24; s >= 0; s -= 8) e.push_back(static_cast<uint8_t>(number >> s));
      ASSERT_EQ(sorter.add(e.data()), 0) << c.what;
      expected.push_back(std::move(e));
    }
    ASSERT_EQ(sorter.finish(), 0) << c.what;
    EXPECT_EQ(sorter.runs_written() > 1, c.area_limit != 0) << c.what;
    std::sort(expected.begin(), expected.end());
    std::vector<std::vector<uint8_t>> got;
    const uint8_t* entry = nullptr;
    int r;
    while ((r = sorter.next(entry)) == 1) got.emplace_back(entry, entry + size);
    EXPECT_EQ(r, 0) << c.what;
    EXPECT_TRUE(got == expected) << c.what;
    sorter.release();
    EXPECT_FALSE(exists("SORT.KTP")) << c.what;
  }
}

// The sort file the plan expects is the one the sorter writes: halves that
// fill before the last entry go to disk, the last stays in memory, unless
// the runs are too many for their read buffers (then all are written).
TEST_F(KeySort, WritesTheSortFileItsEstimateGives) {
  struct Case {
    const char* what;
    uint32_t key_length;
    uint32_t entries;
    uint32_t area_limit;
    uint64_t bytes;  // written, worked out by hand
  } cases[] = {
      {"fits one half: nothing written", 4, 400, 1000 * 8, 0},
      {"exactly one half: nothing written", 4, 500, 1000 * 8, 0},
      {"one entry past a half: one run", 4, 501, 1000 * 8, 500 * 8},
      {"compact entries, several runs", 4, 20000, 1000 * 8, 39 * 500 * 8},
      // 24-byte entries take 36 bytes: 250 to a half.
      {"full entries, several runs", 20, 30000, 500 * 36, 119 * 250 * 24},
      // 8 to a half, whose 288 bytes hold one 24-byte read buffer each for at
      // most 12 runs; 200 entries make 24.
      {"more runs than read buffers in a half: all written", 20, 200, 16 * 36, 200 * 24},
      {"too small for two halves: all written", 20, 50, 3 * 36, 50 * 24},
  };
  for (const Case& c : cases) {
    const uint32_t size = c.key_length + 4;
    KeySorter sorter(size, "SORT.KTP", {.area_limit = c.area_limit});
    ASSERT_EQ(sorter.start(), 0) << c.what;
    std::vector<uint8_t> e(size);
    for (uint32_t n = 1; n <= c.entries; ++n) {
      for (uint32_t i = 0; i < size; ++i)
        e[i] = static_cast<uint8_t>((n * 2654435761u) >> (i % 4 * 8));
      ASSERT_EQ(sorter.add(e.data()), 0) << c.what;
    }
    ASSERT_EQ(sorter.finish(), 0) << c.what;
    const uint64_t written = exists("SORT.KTP") ? std::filesystem::file_size(host("SORT.KTP")) : 0;
    EXPECT_EQ(written, c.bytes) << c.what;
    EXPECT_EQ(sort_file_bytes(size, c.entries, c.area_limit), c.bytes) << c.what;
    sorter.release();
  }
}

}  // namespace
}  // namespace tvor
