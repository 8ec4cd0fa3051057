// Small help files for the help tests, put together from plain topic
// descriptions: the window's text lines in one attribute, hotspots by place.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/help/help_file_format.h"
#include "runtime/help/help_streams.h"

namespace tvor::testing {

// One hotspot placed by window row and column, both counted from 1, and a length in cells. Target
// is the topic name that Enter on it leads to. The selected look defaults to HELP_FLAG_SWAP.
struct HotspotSpec {
  int row;
  int column;
  int length;
  std::string target;
  uint8_t selected = HELP_FLAG_SWAP;
  uint8_t hot_letter = ' ';
};

// One topic as plain text. Every cell gets the same attribute. Rows shorter than the longest are
// padded with blanks.
struct TopicSpec {
  std::string name;
  std::vector<std::string> lines;  // the whole window, padded to the longest line
  uint8_t attribute = 0x1F;
  std::vector<HotspotSpec> hotspots;
  std::string link;   // a link screen: where Enter and PgDn lead
  // Only a fixed_top above zero sets fixed placement; fixed_left is written only in that case.
  int fixed_top = 0;  // with fixed placement
  int fixed_left = 0;
  // Resized to width * height, so a short vector is padded with zeros and a long one is cut.
  std::vector<uint8_t> flags;  // per cell; all 0 when empty
};

// Lays out a file as a header, then each topic's screen header, records and two streams, then the
// index. The header is written last because it holds the index offset.
inline std::vector<uint8_t> make_help_file(std::vector<TopicSpec> topics, int cell_size = 2) {
  // Sorting by the 8-byte name makes the index come out in lookup order; the 26-topic reader test
  // looks topics up in that order.
  std::sort(topics.begin(), topics.end(), [](const TopicSpec& a, const TopicSpec& b) {
    char x[8], y[8];
    make_help_topic_name(a.name.data(), a.name.size(), x);
    make_help_topic_name(b.name.data(), b.name.size(), y);
    return std::string(x, 8) < std::string(y, 8);
  });
  // A zeroed placeholder; encode_help_header fills it once the index offset is known.
  std::vector<uint8_t> file(HELP_HEADER_SIZE, 0);
  std::vector<HelpIndexEntry> index;
  for (const TopicSpec& t : topics) {
    size_t width = 0;
    for (const auto& l : t.lines) width = std::max(width, l.size());
    size_t height = t.lines.size();
    // pairs interleaves character and attribute per cell for two-byte files. chars and attrs hold
    // the two separate planes for one-byte files.
    std::vector<uint8_t> chars, attrs, pairs;
    for (const auto& l : t.lines) {
      std::string row = l;
      row.resize(width, ' ');
      for (char c : row) {
        chars.push_back(static_cast<uint8_t>(c));
        attrs.push_back(t.attribute);
        pairs.push_back(static_cast<uint8_t>(c));
        pairs.push_back(t.attribute);
      }
    }
    std::vector<uint8_t> flags = t.flags;
    flags.resize(width * height, 0);
    std::vector<uint8_t> first;
    // For a 1 x 4 topic both layouts give 8 bytes. With two-byte cells they are C A C A C A C A;
    // with one-byte cells they are C C C C A A A A.
    if (cell_size == 2) {
      first = compress_help_stream(pairs, 2);
    } else {
      std::vector<uint8_t> both = chars;
      both.insert(both.end(), attrs.begin(), attrs.end());
      first = compress_help_stream(both, 1);
    }
    // The flags use the same cell size even when their count is odd; the reader tests show an odd
    // count expands back.
    std::vector<uint8_t> second = compress_help_stream(flags, cell_size);

    HelpIndexEntry entry;
    make_help_topic_name(t.name.data(), t.name.size(), entry.name);
    // The topic's offset is where its screen header starts, the file's size before anything is
    // appended.
    entry.offset = static_cast<uint32_t>(file.size());
    index.push_back(entry);

    HelpScreenHeader header;
    header.first_length = static_cast<uint16_t>(first.size());
    header.second_length = static_cast<uint16_t>(second.size());
    header.height = static_cast<uint8_t>(height);
    header.width = static_cast<uint8_t>(width);
    if (t.fixed_top > 0) {
      header.placement = static_cast<uint8_t>(HELP_FIXED_PLACEMENT | t.fixed_top);
      header.left = static_cast<uint8_t>(t.fixed_left);
    }
    std::vector<uint8_t> records;
    // A link takes precedence: when both are given, the hotspots are ignored and a single link
    // record is written.
    if (!t.link.empty()) {
      header.hotspot_code = HELP_ONE_LINK;
      HelpHotspotRecord r;
      make_help_topic_name(t.link.data(), t.link.size(), r.topic);
      records.resize(HELP_LINK_SIZE);
      encode_help_link(r, records.data());
    } else if (!t.hotspots.empty()) {
      // The code is the hotspot count plus one, so three hotspots give 4.
      header.hotspot_code = static_cast<uint8_t>(t.hotspots.size() + 1);
      for (const HotspotSpec& h : t.hotspots) {
        HelpHotspotRecord r;
        r.row = static_cast<uint8_t>(h.row);
        r.column = static_cast<uint8_t>(h.column);
        r.length = static_cast<uint8_t>(h.length);
        r.selected = h.selected;
        r.hot_letter = h.hot_letter;
        make_help_topic_name(h.target.data(), h.target.size(), r.topic);
        size_t at = records.size();
        records.resize(at + HELP_HOTSPOT_SIZE);
        encode_help_hotspot(r, records.data() + at);
      }
    }
    // The reader expects this order: screen header, records, first stream, second stream.
    size_t at = file.size();
    file.resize(at + HELP_SCREEN_HEADER_SIZE);
    encode_help_screen_header(header, file.data() + at);
    file.insert(file.end(), records.begin(), records.end());
    file.insert(file.end(), first.begin(), first.end());
    file.insert(file.end(), second.begin(), second.end());
  }
  HelpFileHeader header;
  header.signature = cell_size == 2 ? HELP_SIGNATURE_TWO_BYTE : HELP_SIGNATURE_ONE_BYTE;
  // The index begins right after the last topic's second stream.
  header.index_offset = static_cast<uint32_t>(file.size());
  encode_help_header(header, file.data());
  for (const HelpIndexEntry& e : index) {
    size_t at = file.size();
    file.resize(at + HELP_INDEX_ENTRY_SIZE);
    encode_help_index_entry(e, file.data() + at);
  }
  return file;
}

}  // namespace tvor::testing
