// The block reader every whole-file pass goes through, and the walk over the
// keys that have key files.
#include <gtest/gtest.h>

#include "data_file_fixture.h"
#include "datafile/keys/key_walk.h"
#include "runtime/dos/file_services.h"
#include "runtime/dos/owned_file.h"

namespace tvor {
namespace {

using testing::TempDrive;

class RecordBlocksTest : public TempDrive {
 protected:
  // Records of 4 bytes, each its own number in its first byte, after a
  // 3-byte lead-in; the file holds `present` of the `counted` records.
  RecordSpan write_records(OwnedFile& file, uint32_t counted, uint32_t present) {
    std::vector<uint8_t> bytes = {0xEE, 0xEE, 0xEE};
    for (uint32_t n = 1; n <= present; ++n)
      bytes.insert(bytes.end(), {static_cast<uint8_t>(n), 0, 0, 0});
    put_bytes("R.DAT", bytes);
    file.reset(open_file("R.DAT", OPEN_READ));
    return {file.get(), 3, 4, counted};
  }
};

TEST_F(RecordBlocksTest, BlocksCoverTheRecordsAndStopAtAShortFile) {
  struct Case {
    uint32_t counted, present, per_block, first;
    std::vector<uint32_t> block_sizes;  // records of each read
    bool ends_short;
  } cases[] = {
      {10, 10, 4, 1, {4, 4, 2}, false},
      {10, 10, 4, 7, {4}, false},
      {8, 8, 4, 1, {4, 4}, false},
      {10, 6, 4, 1, {4, 2}, true},  // the header counts more than the file holds
      {10, 8, 4, 1, {4, 4, 0}, true},
      {0, 0, 4, 1, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.counted << "/" << c.present << " from " << c.first);
    OwnedFile file;
    RecordBlocks blocks(write_records(file, c.counted, c.present), c.per_block, c.first);
    std::vector<uint8_t> block(c.per_block * 4);
    std::vector<uint32_t> sizes;
    uint32_t expect_first = c.first;
    while (blocks.more()) {
      const int64_t got = blocks.read(block.data());
      ASSERT_GE(got, 0);
      EXPECT_EQ(blocks.first(), expect_first);
      for (uint32_t i = 0; i < got; ++i) EXPECT_EQ(block[i * 4], expect_first + i);
      sizes.push_back(static_cast<uint32_t>(got));
      expect_first += static_cast<uint32_t>(got);
    }
    EXPECT_EQ(sizes, c.block_sizes);
    EXPECT_EQ(blocks.came_short(), c.ends_short);
    EXPECT_EQ(blocks.read(block.data()), 0);
  }
}

TEST_F(RecordBlocksTest, ReadErrorEndsThePass) {
  RecordBlocks blocks(RecordSpan{NO_FILE, 0, 4, 5}, 2);
  std::vector<uint8_t> block(8);
  EXPECT_EQ(blocks.read(block.data()), -1);
  EXPECT_FALSE(blocks.more());
}

TEST(KeyWalkTest, KeysWithFilesCarryTheirNumbersAndParts) {
  auto key = [](uint8_t kind, uint8_t parts) {
    KeyDescriptor k;
    k.key_flags = kind;
    k.part_count = parts;
    return k;
  };
  // KEY(2 parts), INDEX(1), KEY(1), INDEX(0), KEY(2): parts 0-1, 2, 3, -, 4-5.
  const std::vector<KeyDescriptor> keys = {key(0, 2), key(1, 1), key(0, 1), key(1, 0), key(0, 2)};
  std::vector<KeyPart> parts(6);
  const std::vector<FileKey> walked = file_keys(keys, parts);
  ASSERT_EQ(walked.size(), 3u);
  const unsigned numbers[] = {1, 3, 5};
  const size_t part_at[] = {0, 3, 4};
  for (size_t i = 0; i < walked.size(); ++i) {
    EXPECT_EQ(walked[i].number, numbers[i]);
    EXPECT_EQ(walked[i].descriptor, &keys[numbers[i] - 1]);
    EXPECT_EQ(walked[i].parts, parts.data() + part_at[i]);
    EXPECT_FALSE(walked[i].parts_past_list);
  }

  // A part list cut short: the last key's parts run past it.
  parts.resize(5);
  const std::vector<FileKey> damaged = file_keys(keys, parts);
  ASSERT_EQ(damaged.size(), 3u);
  EXPECT_FALSE(damaged[1].parts_past_list);
  EXPECT_TRUE(damaged[2].parts_past_list);
  EXPECT_EQ(damaged[2].parts, nullptr);

  const std::vector<FileKey> numbers_only = file_keys(keys);
  ASSERT_EQ(numbers_only.size(), 3u);
  EXPECT_EQ(numbers_only[2].number, 5u);
  EXPECT_EQ(numbers_only[2].parts, nullptr);
  EXPECT_FALSE(numbers_only[2].parts_past_list);
}

}  // namespace
}  // namespace tvor
