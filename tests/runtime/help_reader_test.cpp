// The help file reader: streams, index and topics from bytes, and damaged
// files refused or cut to their window.
#include "runtime/help/help_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help_files.h"
#include "runtime/help/help_streams.h"

namespace tvor {
namespace {

using Bytes = std::vector<uint8_t>;

// expand_help_stream returns 0 once `wanted` bytes are produced and -1 when the stream ends first.
// Even on failure, out keeps the bytes made before the end.
TEST(HelpStreams, ExpandCases) {
  struct Case {
    const char* name;
    Bytes stream;
    int cell_size;
    size_t wanted;
    int result;
    Bytes expect;
  };
  // In two-byte streams 0xFF starts a run of one cell repeated `count` times. Here 'A',0x1F is one
  // literal cell and three (' ',0x1E) cells follow, which gives 8 bytes. One-byte streams start
  // with a mode byte: 0 means no runs, so a later 0 is a literal; 1 means a 0 marks a run of value
  // and count.
  const Case cases[] = {
      {"two-byte literals and a run",
       {'A', 0x1F, 0xFF, ' ', 0x1E, 3},
       2,
       8,
       0,
       {'A', 0x1F, ' ', 0x1E, ' ', 0x1E, ' ', 0x1E}},
      {"two-byte run longer than the window is cut",
       {0xFF, '-', 0x07, 200},
       2,
       4,
       0,
       {'-', 0x07, '-', 0x07}},
      {"two-byte stream cut inside a run", {'A', 0x1F, 0xFF, ' '}, 2, 4, -1, {'A', 0x1F}},
      {"two-byte stream too short", {'A', 0x1F}, 2, 4, -1, {'A', 0x1F}},
      {"one-byte without runs keeps zero as a literal", {0, 'A', 0, 'B'}, 1, 3, 0, {'A', 0, 'B'}},
      {"one-byte with runs", {1, 'A', 0, 'x', 3}, 1, 4, 0, {'A', 'x', 'x', 'x'}},
      {"one-byte run cut short", {1, 'A', 0, 'x'}, 1, 4, -1, {'A'}},
      {"one-byte empty stream", {}, 1, 1, -1, {}},
      {"nothing wanted", {}, 1, 0, 0, {}},
  };
  // Each case checks both the result code and the bytes produced, labelled with the case name.
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_EQ(expand_help_stream(c.stream.data(), c.stream.size(), c.cell_size, c.wanted, out),
              c.result)
        << c.name;
    EXPECT_EQ(out, c.expect) << c.name;
  }
}

// Each byte vector is compressed and then expanded with exactly its own length, which must give it
// back unchanged.
TEST(HelpStreams, CompressedStreamsExpandToTheirBytes) {
  // Cells that can only be runs (0xFF in two-byte cells, 0 in one-byte
  // cells), long runs, and an odd byte count for a two-byte flag stream.
  Bytes two = {0xFF, 0x1F, 'a', 0x1F, 'a', 0x1F, 'a', 0x1F, 'b', 0x07};
  // That adds 300 blank cells, 600 bytes. A run holds at most 255 cells, so they take two runs,
  // and 610 bytes shrink below 152.
  for (int i = 0; i < 300; ++i) two.insert(two.end(), {' ', 0x1F});
  // The literal 0 can only be written as a run, which forces run mode. The five 'y' bytes form one
  // run.
  Bytes one = {'x', 0, 'y', 'y', 'y', 'y', 'y', 'z'};
  Bytes plain = {'p', 'l', 'a', 'i', 'n'};
  // Five bytes with two-byte cells end in half a cell.
  Bytes odd_flags = {0x20, 0x20, 0x20, 0x20, 0x20};
  struct Case {
    Bytes bytes;
    int cell_size;
  } cases[] = {{two, 2}, {one, 1}, {plain, 1}, {odd_flags, 2}};
  for (const Case& c : cases) {
    Bytes stream = compress_help_stream(c.bytes, c.cell_size);
    Bytes out;
    EXPECT_EQ(expand_help_stream(stream.data(), stream.size(), c.cell_size, c.bytes.size(), out),
              0);
    EXPECT_EQ(out, c.bytes);
  }
  EXPECT_LT(compress_help_stream(two, 2).size(), two.size() / 4)
      << "the blanks are one run of 255 and one of 45";
  // plain has no repeats and no zero, so the mode byte says there are no runs.
  EXPECT_EQ(compress_help_stream(plain, 1)[0], 0) << "a stream without runs says so";
}

// A two-byte-cell file written by hand from the layout: one topic "X" of
// 1 x 3 cells, "A" and a run of two blanks, flags as a run cut to 3.
Bytes hand_made_two_byte() {
  // The 6-byte header holds the signature and the little-endian offset 27. It is followed by the
  // 11-byte record at 6, six plus four stream bytes (6 + 11 + 6 + 4 = 27), and one index entry of
  // an 8-byte name and offset 6.
  return {0xDE, 0x49, 27, 0, 0, 0,          // signature, index offset 27
          6, 0, 4, 0, 0, 0, 1, 3, 0, 0, 0,  // record: streams 6 and 4, 1 x 3,
                                            // no hotspots
          'A', 0x1F, 0xFF, ' ', 0x1E, 2,    // first stream
          0xFF, 0x00, 0x00, 2,              // second stream
          'X', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 6, 0, 0, 0};
}

TEST(HelpReader, ReadsAHandMadeTwoByteFile) {
  Bytes file = hand_made_two_byte();
  MemoryHelpBytes bytes(file.data(), file.size());
  HelpIndex index;
  ASSERT_EQ(load_help_index(bytes, index), 0);
  EXPECT_EQ(index.cell_size, 2);
  ASSERT_EQ(index.entries.size(), 1u);
  EXPECT_EQ(index.entries[0].last_hotspot, 1);
  // Topic names are compared as 8 bytes padded with blanks.
  EXPECT_EQ(find_help_topic(index, "X       "), 0);
  EXPECT_EQ(find_help_topic(index, "Y       "), -1);
  HelpTopic topic;
  ASSERT_EQ(read_help_topic(bytes, index.cell_size, index.entries[0].offset, topic), 0);
  EXPECT_EQ(topic.height, 1);
  EXPECT_EQ(topic.width, 3);
  EXPECT_FALSE(topic.fixed);
  EXPECT_EQ(topic.characters, (Bytes{'A', ' ', ' '}));
  // Attributes come from the second byte of each cell; the run gives both blanks 0x1E.
  EXPECT_EQ(topic.attributes, (Bytes{0x1F, 0x1E, 0x1E}));
  // The flag run of two (0,0) cells makes 4 bytes, cut to the window's 3 cells.
  EXPECT_EQ(topic.flags, (Bytes{0, 0, 0}));
}

TEST(HelpReader, ReadsAOneByteFileWhoseStreamHasNoRuns) {
  // The layout is 6 + 11 + 9 + 4 = 30. The first stream is the mode byte 0 followed by four
  // characters and four attributes. The second uses runs: 0 marks a run of 0x20 repeated 4 times.
  Bytes file = {
      0xE0, 0x49, 30,   0,   0,   0,                             // one-byte cells, index at 30
      9,    0,    4,    0,   0,   0,    1,    4,    0x85, 7, 0,  // 1 x 4, fixed at row 5, column 7
      0,    'A',  'B',  0,   'C', 0x1F, 0x1F, 0x4E, 0x1F,        // no runs: the zero is a character
      1,    0,    0x20, 4,                                       // runs: four transparent flags
      'T',  'O',  'P',  ' ', ' ', ' ',  ' ',  ' ',  6,    0, 0, 0};
  MemoryHelpBytes bytes(file.data(), file.size());
  HelpIndex index;
  ASSERT_EQ(load_help_index(bytes, index), 0);
  EXPECT_EQ(index.cell_size, 1);
  HelpTopic topic;
  // Topic offset 6 is passed directly, right after the 6-byte header.
  ASSERT_EQ(read_help_topic(bytes, 1, 6, topic), 0);
  // The placement byte 0x85 gives the fixed row, and the byte after it gives the left column.
  EXPECT_TRUE(topic.fixed);
  EXPECT_EQ(topic.top, 5);
  EXPECT_EQ(topic.left, 7);
  EXPECT_EQ(topic.characters, (Bytes{'A', 'B', 0, 'C'}));
  EXPECT_EQ(topic.attributes, (Bytes{0x1F, 0x1F, 0x4E, 0x1F}));
  EXPECT_EQ(topic.flags, (Bytes{0x20, 0x20, 0x20, 0x20}));
}

// load_help_index must return -1 for each case and leave the entries empty. The hand-made file is
// 39 bytes, so an offset equal to 39 leaves no index entry. Dropping the last byte leaves an entry
// one byte short.
TEST(HelpReader, RefusesFilesThatAreNoHelpFiles) {
  Bytes good = hand_made_two_byte();
  // Copies the good file and changes one byte of it.
  auto with = [&](size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"header cut short", Bytes(good.begin(), good.begin() + 5)},
      {"wrong signature", with(0, 0xDF)},
      {"index offset below 7", with(2, 6)},
      {"index offset past the end", with(3, 0x10)},
      {"index offset at the end", with(2, static_cast<uint8_t>(good.size()))},
      {"no whole index entry", Bytes(good.begin(), good.end() - 1)},
  };
  for (const Case& c : cases) {
    MemoryHelpBytes bytes(c.file.data(), c.file.size());
    HelpIndex index;
    EXPECT_EQ(load_help_index(bytes, index), -1) << c.name;
    EXPECT_TRUE(index.entries.empty()) << c.name;
  }
}

// Bytes 12 and 13 are height and width, bytes 8 and 9 the second stream length, and byte 16 the
// hotspot code. A width of 4 needs 8 first-stream bytes, but the stream expands to only 6. Offset
// 34 leaves fewer than the 11 bytes of a screen header.
TEST(HelpReader, RefusesDamagedTopics) {
  Bytes good = hand_made_two_byte();
  auto with = [&](size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  struct Case {
    const char* name;
    Bytes file;
    uint32_t offset;
  } cases[] = {
      {"record past the end", good, 1000},
      {"record header cut short", good, static_cast<uint32_t>(good.size() - 5)},
      {"window of no height", with(12, 0), 6},
      {"window wider than the screen", with(13, 81), 6},
      {"window taller than the screen", with(12, 26), 6},
      {"first stream too short for the window", with(13, 4), 6},
      {"second stream length past the end", with(9, 0x40), 6},
      {"hotspot records past the end", with(16, 200), 6},
  };
  for (const Case& c : cases) {
    MemoryHelpBytes bytes(c.file.data(), c.file.size());
    HelpTopic topic;
    EXPECT_EQ(read_help_topic(bytes, 2, c.offset, topic), -1) << c.name;
  }
}

// The window is 2 x 10. Hotspot B starts at column 8 with length 9, so it is cut to columns 8 to
// 10, length 3. Column 11 and row 3 lie outside, row 0 is invalid, and length 0 is empty.
TEST(HelpReader, HotspotsAreCutToTheirWindow) {
  testing::TopicSpec t{"SPOTS", {"0123456789", "0123456789"}};
  t.hotspots = {{1, 1, 4, "A"},   // inside
                {2, 8, 9, "B"},   // reaches past the right edge: cut to 3
                {3, 1, 2, "C"},   // below the window: dropped
                {1, 11, 1, "D"},  // right of the window: dropped
                {0, 1, 1, "E"},   // row 0: dropped
                {2, 2, 0, "F"}};  // no length: dropped
  Bytes file = testing::make_help_file({t});
  MemoryHelpBytes bytes(file.data(), file.size());
  HelpIndex index;
  ASSERT_EQ(load_help_index(bytes, index), 0);
  HelpTopic topic;
  ASSERT_EQ(read_help_topic(bytes, 2, index.entries[0].offset, topic), 0);
  ASSERT_EQ(topic.hotspots.size(), 2u);
  // The names come back padded with blanks to 8 bytes.
  EXPECT_EQ(std::string(topic.hotspots[0].topic, 8), "A       ");
  EXPECT_EQ(topic.hotspots[0].length, 4);
  EXPECT_EQ(std::string(topic.hotspots[1].topic, 8), "B       ");
  EXPECT_EQ(topic.hotspots[1].length, 3);
}

TEST(HelpReader, LinkScreenAndBinarySearchOverManyTopics) {
  std::vector<testing::TopicSpec> topics;
  // The 26 topics TA to TZ are each 1 x 1, holding their own letter, so index position c - 'A' is
  // expected after sorting.
  for (char c = 'A'; c <= 'Z'; ++c) topics.push_back({std::string("T") + c, {std::string(1, c)}});
  // topics[3] is TD; the link name "tz" is stored upper-cased as "TZ      ".
  topics[3].link = "tz";
  Bytes file = testing::make_help_file(topics);
  MemoryHelpBytes bytes(file.data(), file.size());
  HelpIndex index;
  ASSERT_EQ(load_help_index(bytes, index), 0);
  ASSERT_EQ(index.entries.size(), 26u);
  for (char c = 'A'; c <= 'Z'; ++c) {
    char name[8];
    std::string n = std::string("T") + c;
    make_help_topic_name(n.data(), n.size(), name);
    int at = find_help_topic(index, name);
    ASSERT_EQ(at, c - 'A') << n;
    HelpTopic topic;
    ASSERT_EQ(read_help_topic(bytes, 2, index.entries[static_cast<size_t>(at)].offset, topic), 0);
    EXPECT_EQ(topic.characters[0], static_cast<uint8_t>(c));
    EXPECT_EQ(topic.has_link, c == 'D');
    if (topic.has_link) {
      EXPECT_EQ(std::string(topic.link.topic, 8), "TZ      ");
    }
  }
}

}  // namespace
}  // namespace tvor
