// The help-file builder: the bytes it writes, checked against the file's
// layout, the file read back by the program's reader, the faults it
// refuses, and the shipped help source.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "helpbuild/help_source.h"
#include "runtime/help/help_reader.h"

namespace tvor {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads the low byte first. u32 likewise takes the low 16-bit word first.
uint16_t u16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t u32(const Bytes& b, size_t at) {
  return u16(b, at) | (static_cast<uint32_t>(u16(b, at + 2)) << 16);
}
// Returns exactly n raw bytes, with no trimming, so the padding is compared too.
std::string text(const Bytes& b, size_t at, size_t n) {
  return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

// The [*] line sets the attributes that FIRST uses as well. NEXT comes first in the source so the
// sorted index can be checked. "---" draws a separator row, and the backslashes make {x} print as
// literal text rather than a hotspot.
const char SMALL_SOURCE[] =
    "# two topics\n"
    "[*] text=30 frame=3F bold=3E hotspot=31 selected=swap+bright\n"
    "\n"
    "[next] title=\"Two\" at=3,10 link=return\n"
    "Bye\n"
    "\n"
    "[FIRST] title=\"One\"\n"
    "Go <b>on</b>: {there|next}\n"
    "---\n"
    "\\{x\\}\n"
    "\n";

// Any non-zero return fails the test, and each builder message is reported as its own failure.
Bytes build(const char* source, int cell_size = 2) {
  Bytes out;
  std::vector<std::string> errors;
  EXPECT_EQ(build_help_file(source, cell_size, out, errors), 0);
  for (const std::string& e : errors) ADD_FAILURE() << e;
  return out;
}

TEST(HelpBuilder, WritesTheFileLayout) {
  Bytes f = build(SMALL_SOURCE);
  ASSERT_GT(f.size(), 6u);
  // File header: signature of two-byte cells, index at the end, 12 bytes per topic.
  EXPECT_EQ(u16(f, 0), 0x49DE);
  uint32_t index = u32(f, 2);
  // Two topics at 12 bytes each take 24 bytes, so the index is the last thing in the file.
  ASSERT_EQ(f.size() - index, 24u);
  // Index: names upper case, blank-padded, in byte order.
  EXPECT_EQ(text(f, index, 8), "FIRST   ");
  EXPECT_EQ(text(f, index + 12, 8), "NEXT    ");
  // Each index entry holds an 8-byte name followed by a 4-byte topic offset at +8.
  uint32_t first = u32(f, index + 8);
  uint32_t next = u32(f, index + 20);

  // FIRST: "Go on: there" is 12 cells, the window 16 x 5, not fixed, one hotspot.
  EXPECT_EQ(u16(f, first + 4), 0) << "not used";
  // Height 5 covers the top frame, the text, the separator, {x} and the bottom frame. Width 16 is
  // the 12 text cells plus two blanks plus the two frame columns.
  EXPECT_EQ(f[first + 6], 5);
  EXPECT_EQ(f[first + 7], 16);
  EXPECT_EQ(f[first + 8], 0);
  EXPECT_EQ(f[first + 10], 2) << "one hotspot record";
  // The hotspot record starts 11 bytes into the topic and is 14 bytes long: six single bytes and
  // then the 8-byte topic name.
  size_t h = first + 11;
  EXPECT_EQ(f[h + 0], 2) << "row: the first text line";
  // Counting from 1, the frame is column 1, the blank is column 2 and "Go on: " takes columns 3 to
  // 9, so "there" starts at column 10. Its length of 5 is checked next.
  EXPECT_EQ(f[h + 1], 10) << "column: after the frame, a blank and \"Go on: \"";
  EXPECT_EQ(f[h + 2], 5);
  EXPECT_EQ(f[h + 3], 0x06) << "swap and bright";
  EXPECT_EQ(f[h + 4], 0x31);
  EXPECT_EQ(f[h + 5], ' ') << "hot letter from the text";
  EXPECT_EQ(text(f, h + 6, 8), "NEXT    ");
  uint16_t first_length = u16(f, first);
  uint16_t second_length = u16(f, first + 2);
  // The topic is laid out as 11 header bytes, then 14 bytes per hotspot, then two streams whose
  // lengths are stored at the topic's first two words.
  EXPECT_EQ(first + 11 + 14 + first_length + second_length, next)
      << "the streams follow the records";

  // NEXT: fixed at row 3, column 10, a link record to RETURN.
  EXPECT_EQ(f[next + 8], 0x80 | 3);
  EXPECT_EQ(f[next + 9], 10);
  EXPECT_EQ(f[next + 10], 1);
  EXPECT_EQ(f[next + 11], 0x30);
  EXPECT_EQ(text(f, next + 13, 8), "RETURN  ");
  // The 10-byte link record ends the record area, and the two streams reach exactly to the index.
  EXPECT_EQ(next + 11 + 10 + u16(f, next) + u16(f, next + 2), index);
}

TEST(HelpBuilder, TheReaderSeesTheScreenInBothCellSizes) {
  // Both cell sizes must give the same screen. Only the signature differs, and the reader is told
  // the cell size explicitly.
  for (int cell_size : {2, 1}) {
    Bytes f = build(SMALL_SOURCE, cell_size);
    EXPECT_EQ(u16(f, 0), cell_size == 2 ? 0x49DE : 0x49E0);
    MemoryHelpBytes bytes(f.data(), f.size());
    HelpIndex index;
    ASSERT_EQ(load_help_index(bytes, index), 0);
    HelpTopic t;
    // Entry 0 is FIRST because the index is sorted.
    ASSERT_EQ(read_help_topic(bytes, cell_size, index.entries[0].offset, t), 0);
    ASSERT_EQ(t.width, 16);
    auto row = [&](int r) {
      // Characters are stored row by row, 16 cells per row.
      return std::string(t.characters.begin() + r * 16, t.characters.begin() + (r + 1) * 16);
    };
    auto attribute = [&](int r, int c) { return t.attributes[static_cast<size_t>(r * 16 + c)]; };
    EXPECT_EQ(row(0), "\xC9\xCD\xCD\xCD\xCD One \xCD\xCD\xCD\xCD\xCD\xBB");
    EXPECT_EQ(row(1), "\xBA Go on: there \xBA");
    EXPECT_EQ(row(2), "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB6");
    EXPECT_EQ(row(3), "\xBA {x}          \xBA");
    EXPECT_EQ(row(4), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
    // Zero-based index 5 in row 1 is the "o" inside <b>, index 7 is the ":" after </b>, and index
    // 9 starts "there", which matches the hotspot's 1-based column 10.
    EXPECT_EQ(attribute(0, 0), 0x3F);
    EXPECT_EQ(attribute(1, 2), 0x30);
    EXPECT_EQ(attribute(1, 5), 0x3E) << "<b>";
    EXPECT_EQ(attribute(1, 7), 0x30) << "after </b>";
    EXPECT_EQ(attribute(1, 9), 0x31) << "hotspot";
    EXPECT_EQ(t.flags, Bytes(80, 0));
    ASSERT_EQ(t.hotspots.size(), 1u);
    EXPECT_EQ(t.hotspots[0].column, 10);
  }
}

// Every faulty source must return -1, leave the output empty and report a message that contains
// the given fragment.
TEST(HelpBuilder, RefusesFaultySources) {
  struct Case {
    const char* name;
    const char* source;
    const char* message;
  } cases[] = {
      {"hotspot to no topic", "[A]\n{go|NOWHERE}\n",
       "line 2: the hotspot leads to NOWHERE, which is no topic here"},
      {"link to no topic", "[A] link=B\nx\n", "line 1: the hotspot leads to B"},
      {"topic twice", "[A]\nx\n[a]\ny\n", "line 3: topic A is defined twice"},
      {"bad name", "[TOO_LONG_NAME]\nx\n", "line 1: a topic name is 1 to 8"},
      {"selected look invisible", "[A] selected=70\nx\n", "needs an odd foreground colour"},
      {"text wider than the size", "[A] size=10x5\nthis is too wide\n",
       "does not fit into size=10x5"},
      {"window off the screen", "[A] at=24,1\nx\ny\n", "at= puts the window off the screen"},
      {"unknown markup", "[A]\n<Enter> to go\n", "line 2: unknown markup <Enter>"},
      {"open hotspot", "[A]\n{go\n", "a hotspot is written {text|TOPIC}"},
      {"text before any topic", "hello\n[A]\nx\n", "line 1: text before the first topic header"},
      {"link and hotspots", "[A] link=A\n{x|A}\n", "link= is for screens without hotspots"},
      {"character off the code page", "[A]\n\xE2\x82\xAC\n", "U+20AC"},
      {"not UTF-8", "[A]\n\xC3\n", "not UTF-8"},
      {"no topics", "# nothing\n", "no topics"},
      {"backslash before a plain character", "[A]\nfolders end in \\)\n",
       "line 2: a \\ before a character that needs none"},
  };
  for (const Case& c : cases) {
    Bytes out;
    std::vector<std::string> errors;
    EXPECT_EQ(build_help_file(c.source, 2, out, errors), -1) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
    bool found = false;
    // A substring match is enough, so the expected message fragments can be shortened. [A] and [a]
    // count as the same topic name.
    for (const std::string& e : errors) found = found || e.find(c.message) != std::string::npos;
    EXPECT_TRUE(found) << c.name << ": " << (errors.empty() ? "(no message)" : errors[0]);
  }
}

TEST(HelpBuilder, TheShippedHelpIsCompleteAndEveryHotspotLeadsToATopic) {
  // The path is resolved relative to the TVOR_FIXTURES directory, and binary mode keeps the bytes
  // exactly as stored.
  std::ifstream in(TVOR_FIXTURES "/../../help/tvor_help.txt", std::ios::binary);
  ASSERT_TRUE(in) << "help/tvor_help.txt";
  std::string source((std::istreambuf_iterator<char>(in)), {});
  Bytes f = build(source.c_str());
  MemoryHelpBytes bytes(f.data(), f.size());
  HelpIndex index;
  ASSERT_EQ(load_help_index(bytes, index), 0);
  std::set<std::string> names;
  // Names are compared as raw 8-byte blank-padded fields, so the required names below carry their
  // padding.
  for (const HelpIndexEntry& e : index.entries) names.insert(std::string(e.name, 8));
  for (const char* needed :
       {"VOREN   ", "FILSEL  ", "LBLWIND ", "OWNER   ", "MAPPING ", "ERROR   "})
    EXPECT_TRUE(names.count(needed)) << needed;
  for (const HelpIndexEntry& e : index.entries) {
    HelpTopic t;
    ASSERT_EQ(read_help_topic(bytes, index.cell_size, e.offset, t), 0) << std::string(e.name, 8);
    // Every topic must be at most 20 rows high and have at least one hotspot.
    EXPECT_LE(t.height, 20) << std::string(e.name, 8) << " opens below a main form field";
    EXPECT_FALSE(t.hotspots.empty()) << std::string(e.name, 8) << " leads nowhere";
    // find_help_topic returns a negative value when a name is missing, so each hotspot's target
    // must exist in the index.
    for (const HelpHotspotRecord& h : t.hotspots)
      EXPECT_GE(find_help_topic(index, h.topic), 0)
          << std::string(e.name, 8) << " -> " << std::string(h.topic, 8);
  }
}

}  // namespace
}  // namespace tvor
