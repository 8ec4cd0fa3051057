// The key sorter against a plain sort of the same entries: the radix
// partitioning, its comparison finish and the merge of spilled runs must all
// give the entries' byte order exactly.
#include "datafile/keys/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    KeySorter sorter(size, "SORT.KTP", c.area_limit ? c.area_limit : DEFAULT_SORT_AREA_LIMIT);
    if (c.background) sorter.spill_in_background();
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

}  // namespace
}  // namespace tvor
