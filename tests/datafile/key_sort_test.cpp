// The key sorter against a plain sort of the same entries: the radix sort of
// packed bits, its comparison finish, the stored runs (in memory, in the
// sort file, as they are or against each other) and their merge must all
// give the entries' byte order exactly.
#include "datafile/keys/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <random>
#include <string>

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
    int64_t run_memory = -1;  // >= 0: runs go to a shared sort file with this much memory
    // Record numbers as the records come (the sort may then leave their bits
    // alone), or so with one pair swapped (it may not); otherwise shuffled.
    enum { SHUFFLED, ASCENDING, ONE_PAIR_SWAPPED } order = SHUFFLED;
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
      // Groups of equal packed numbers too large for a comparison sort go on
      // to the next bits: 40 bytes of two values take several numbers.
      {"40-byte key of two values, spilled", 40, 20000, 2, 124 * 3300},
      {"20-byte key, runs kept in memory", 20, 30000, 5000, 500 * 84, true, 1 << 20},
      {"20-byte key, runs partly in memory", 20, 30000, 5000, 500 * 84, false, 30000},
      {"LONG key, compact, runs partly in memory", 4, 20000, 300, 1000 * 24, true, 4000},
      // Room for two entries a run: one half, every run written.
      {"23-byte key, runs of two", 23, 500, 40, 3 * (27 + 24)},
      {"3-byte key, runs of three", 3, 500, 40, 3 * 8 + 8},
      // A last half of one entry, after runs and alone: its slot is its own.
      {"20-byte key, one entry after three runs", 20, 301, 40, 100 * 84 + 16},
      {"20-byte key, one entry in all", 20, 1, 1, 0},
      {"LONG key, compact, record order", 4, 20000, 300, 0, false, -1, Case::ASCENDING},
      {"LONG key, compact, record order but one pair", 4, 20000, 300, 0, false, -1,
       Case::ONE_PAIR_SWAPPED},
      {"6-byte key, compact, record order, spilled", 2, 20000, 300, 1500 * 8, false, -1,
       Case::ASCENDING},
      {"20-byte key, record order, spilled", 20, 30000, 5000, 500 * 40, false, -1,
       Case::ASCENDING},
      {"20-byte key, record order but one pair", 20, 30000, 5000, 0, false, -1,
       Case::ONE_PAIR_SWAPPED},
      {"40-byte key of two values, record order", 40, 20000, 2, 0, false, -1, Case::ASCENDING},
      {"40-byte key of two values, record order but one pair", 40, 20000, 2, 0, false, -1,
       Case::ONE_PAIR_SWAPPED},
      {"4-byte entries of nothing but record numbers, in order", 0, 5000, 1, 0, false, -1,
       Case::ASCENDING},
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
    SpillFile shared;
    std::vector<uint8_t> memory(c.run_memory > 0 ? static_cast<size_t>(c.run_memory) : 0);
    if (c.run_memory >= 0) {
      shared.file.reset(create_file("SHARED.KTP", 0));
      ASSERT_TRUE(shared.file.is_open()) << c.what;
      shared.memory = memory.data();
      shared.memory_bytes = c.run_memory;
    }
    KeySorter sorter(size, "SORT.KTP",
                     {.area_limit = c.area_limit ? c.area_limit : DEFAULT_SORT_AREA_LIMIT,
                      .shared_spill = c.run_memory >= 0 ? &shared : nullptr,
                      .spill_in_background = c.background});
    ASSERT_EQ(sorter.start(), 0) << c.what;
    for (uint32_t n = 1; n <= c.entries; ++n) {
      std::vector<uint8_t> e = values[random() % c.distinct];
      // Record numbers in shuffled order, so equal keys arrive out of order.
      uint32_t number = (n * 7919u) % 1000003u;
      if (c.order != Case::SHUFFLED) number = n;
      if (c.order == Case::ONE_PAIR_SWAPPED && (n == 1500 || n == 1501)) number = 3001 - n;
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
    if (c.run_memory >= (int64_t{1} << 20)) {
      EXPECT_EQ(shared.end, 0) << c.what << ": every run stayed in memory";
    } else if (c.run_memory >= 0) {
      EXPECT_GT(shared.end, 0) << c.what << ": the runs past the memory went to the file";
      EXPECT_GT(shared.memory_used, 0) << c.what << ": the memory was used first";
    }
    sorter.release();
    EXPECT_FALSE(exists("SORT.KTP")) << c.what;
    if (shared.file.is_open()) {
      shared.file.reset();
      delete_file("SHARED.KTP");
    }
  }
}

// The room a plan sets aside for a key build's sort file: the halves of
// entries with their slots that fill before the last entry, unless the runs
// are too many for their read buffers in half the area (then all entries).
TEST_F(KeySort, SortFileEstimate) {
  struct Case {
    const char* what;
    uint32_t key_length;
    uint32_t entries;
    uint32_t area_limit;
    uint64_t bytes;  // worked out by hand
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
  for (const Case& c : cases)
    EXPECT_EQ(sort_file_bytes(c.key_length + 4, c.entries, c.area_limit), c.bytes) << c.what;
}

// Stored runs take fewer bytes than their entries when sorted entries share
// most of their bytes, and never more than the entries as they are.
TEST_F(KeySort, RunsTakeNoMoreThanTheirEntries) {
  struct Case {
    const char* what;
    uint32_t key_length;
    bool similar;      // texts of one pattern, as names and codes are
    double at_most;    // of the entries' own bytes in the file
  } cases[] = {
      {"names padded with blanks", 20, true, 0.5},
      {"random bytes", 20, false, 1.0},
      {"LONG keys, compact", 4, true, 0.75},
      {"random compact entries", 4, false, 1.0},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    const uint32_t size = c.key_length + 4;
    const uint32_t entries = 20000;
    KeySorter sorter(size, "SORT.KTP", {.area_limit = 400 * (2 * size + 36)});
    ASSERT_EQ(sorter.start(), 0) << c.what;
    std::vector<uint8_t> e(size);
    for (uint32_t n = 1; n <= entries; ++n) {
      if (c.similar && c.key_length == 4) {
        // A LONG key of small values, as its key bytes: top bit inverted.
        const uint32_t value = 0x80000000u + (n * 31u) % 3000u;
        for (int b = 0; b < 4; ++b) e[b] = static_cast<uint8_t>(value >> (24 - 8 * b));
      } else if (c.similar) {
        std::string text = "NAME " + std::to_string((n * 7919u) % 1000003u);
        text.resize(c.key_length, ' ');
        std::memcpy(e.data(), text.data(), c.key_length);
      } else {
        for (uint32_t i = 0; i < c.key_length; ++i) e[i] = static_cast<uint8_t>(random());
      }
      for (int b = 0; b < 4; ++b) e[c.key_length + b] = static_cast<uint8_t>(n >> (24 - 8 * b));
      ASSERT_EQ(sorter.add(e.data()), 0) << c.what;
    }
    ASSERT_EQ(sorter.finish(), 0) << c.what;
    ASSERT_GT(sorter.runs_written(), 5u) << c.what;
    const uint64_t written = std::filesystem::file_size(host("SORT.KTP"));
    EXPECT_EQ(written, sorter.bytes_written()) << c.what;
    EXPECT_GT(written, 0u) << c.what;
    EXPECT_LE(written, static_cast<uint64_t>(c.at_most * entries * size)) << c.what;
    sorter.release();
  }
}

}  // namespace
}  // namespace tvor
