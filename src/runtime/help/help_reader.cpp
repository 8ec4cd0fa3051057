/*
 * Turns the bytes of a help file into a topic index and decoded topic screens, reading through
 * HelpBytes so that an open file and a memory buffer are handled alike. load_help_index must run
 * first: the header signature it checks sets the cell size, and that size must be passed to
 * read_help_topic. find_help_topic looks a name up in the loaded entries by binary search.
 * read_help_topic decodes a screen header, then either one link record or a list of hotspot
 * records, then two compressed streams that it expands into per-cell characters, attributes and
 * flags.
 */
#include "runtime/help/help_reader.h"

#include <algorithm>
#include <cstring>

#include "runtime/help/help_streams.h"
#include "runtime/screen/screen.h"

namespace tvor {

namespace {

// Reads exactly `count` bytes at `offset`; false when fewer are there.
bool read_exact(HelpBytes& bytes, uint64_t offset, uint8_t* buffer, uint32_t count) {
  // A source may return fewer bytes than asked for, so the loop keeps reading; a result of 0 (end
  // of data) or -1 (error) ends it as a failure.
  uint32_t done = 0;
  while (done < count) {
    int32_t n = bytes.read(offset + done, buffer + done, count - done);
    if (n <= 0) return false;
    done += static_cast<uint32_t>(n);
  }
  return true;
}

// Cuts a hotspot to the window; false when nothing of it is left inside.
bool fit_hotspot(HelpHotspotRecord& h, int height, int width) {
  if (h.row < 1 || h.row > height || h.column < 1 || h.column > width || h.length == 0)
    return false;
  // Cells from the hotspot's column to the right edge, counted inclusively: with width 40 and
  // column 35, room is 6, so a length of 10 is cut to 6.
  int room = width - h.column + 1;
  if (h.length > room) h.length = static_cast<uint8_t>(room);
  return true;
}

}  // namespace

int32_t MemoryHelpBytes::read(uint64_t offset, uint8_t* buffer, uint32_t count) {
  // An offset at or past the end reads nothing, which read_exact counts as a failure.
  if (offset >= size_) return 0;
  size_t n = std::min<size_t>(count, size_ - static_cast<size_t>(offset));
  std::memcpy(buffer, data_ + offset, n);
  return static_cast<int32_t>(n);
}

int32_t FileHelpBytes::read(uint64_t offset, uint8_t* buffer, uint32_t count) {
  return read_at(file_.get(), buffer, count, static_cast<int64_t>(offset));
}

int load_help_index(HelpBytes& bytes, HelpIndex& index) {
  // The index is reset first, so a failed load leaves it with no entries and a cell size of 0.
  index = HelpIndex{};
  uint8_t raw[HELP_HEADER_SIZE];
  if (!read_exact(bytes, 0, raw, sizeof raw)) return -1;
  HelpFileHeader header;
  decode_help_header(raw, header);
  int cell_size = 0;
  if (header.signature == HELP_SIGNATURE_TWO_BYTE)
    cell_size = 2;
  else if (header.signature == HELP_SIGNATURE_ONE_BYTE)
    cell_size = 1;
  else
    return -1;
  int64_t size = bytes.size();
  if (header.index_offset < HELP_MIN_INDEX_OFFSET || size < 0 ||
      static_cast<int64_t>(header.index_offset) >= size)
    return -1;
  // Only whole entries count, from the index offset up to the end of the data; bytes left after
  // the last whole entry are ignored.
  uint64_t count = static_cast<uint64_t>(size - header.index_offset) / HELP_INDEX_ENTRY_SIZE;
  // The index is read with one read_exact call, whose byte count is 32-bit.
  if (count == 0 || count * HELP_INDEX_ENTRY_SIZE > UINT32_MAX) return -1;
  std::vector<uint8_t> area(count * HELP_INDEX_ENTRY_SIZE);
  if (!read_exact(bytes, header.index_offset, area.data(), static_cast<uint32_t>(area.size())))
    return -1;
  index.entries.resize(count);
  for (uint64_t i = 0; i < count; ++i)
    decode_help_index_entry(area.data() + i * HELP_INDEX_ENTRY_SIZE, index.entries[i]);
  index.cell_size = cell_size;
  return 0;
}

int find_help_topic(const HelpIndex& index, const char name[HELP_TOPIC_NAME_SIZE]) {
  size_t low = 0;
  size_t high = index.entries.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    // Names are compared as fixed-width byte blocks rather than as C strings, so the search only
    // works if the entries are in ascending bytewise order of name.
    int c = std::memcmp(index.entries[middle].name, name, HELP_TOPIC_NAME_SIZE);
    if (c == 0) return static_cast<int>(middle);
    if (c < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return -1;
}

int read_help_topic(HelpBytes& bytes, int cell_size, uint32_t offset, HelpTopic& topic) {
  topic = HelpTopic{};
  uint8_t raw[HELP_SCREEN_HEADER_SIZE];
  if (!read_exact(bytes, offset, raw, sizeof raw)) return -1;
  HelpScreenHeader header;
  decode_help_screen_header(raw, header);
  if (header.height == 0 || header.width == 0 || header.height > SCREEN_ROWS ||
      header.width > SCREEN_COLUMNS)
    return -1;
  topic.cell_size = cell_size;
  topic.height = header.height;
  topic.width = header.width;
  // The flag bit marks a fixed place; the remaining low seven bits give the top row.
  topic.fixed = (header.placement & HELP_FIXED_PLACEMENT) != 0;
  if (topic.fixed) {
    topic.top = header.placement & 0x7F;
    topic.left = header.left;
  }

  uint64_t at = static_cast<uint64_t>(offset) + HELP_SCREEN_HEADER_SIZE;
  // A code equal to HELP_ONE_LINK means one link record; a higher code means that code minus one
  // hotspot records; any lower code means neither.
  if (header.hotspot_code == HELP_ONE_LINK) {
    uint8_t link[HELP_LINK_SIZE];
    if (!read_exact(bytes, at, link, sizeof link)) return -1;
    decode_help_link(link, topic.link);
    topic.has_link = true;
    at += HELP_LINK_SIZE;
  } else if (header.hotspot_code > HELP_ONE_LINK) {
    uint32_t count = header.hotspot_code - 1u;
    std::vector<uint8_t> records(count * HELP_HOTSPOT_SIZE);
    if (!read_exact(bytes, at, records.data(), static_cast<uint32_t>(records.size()))) return -1;
    for (uint32_t i = 0; i < count; ++i) {
      HelpHotspotRecord h;
      decode_help_hotspot(records.data() + i * HELP_HOTSPOT_SIZE, h);
      // Hotspots that start outside the window are dropped, and ones running past its right edge
      // are shortened.
      if (fit_hotspot(h, topic.height, topic.width)) topic.hotspots.push_back(h);
    }
    at += records.size();
  }

  // The two streams follow the link or hotspot part directly, first the cell image and then the
  // flags.
  std::vector<uint8_t> first(header.first_length);
  std::vector<uint8_t> second(header.second_length);
  if (!read_exact(bytes, at, first.data(), header.first_length)) return -1;
  if (!read_exact(bytes, at + header.first_length, second.data(), header.second_length)) return -1;
  const size_t cells = static_cast<size_t>(topic.width) * static_cast<size_t>(topic.height);
  std::vector<uint8_t> image;
  // The image stream must give two bytes per cell and the flag stream one byte per cell; a stream
  // that falls short makes the whole topic fail.
  if (expand_help_stream(first.data(), first.size(), cell_size, 2 * cells, image) != 0) return -1;
  if (expand_help_stream(second.data(), second.size(), cell_size, cells, topic.flags) != 0)
    return -1;
  topic.characters.resize(cells);
  topic.attributes.resize(cells);
  // For a window of two cells, two-byte files give c0 a0 c1 a1, pairs per cell, while one-byte
  // files give c0 c1 a0 a1, all characters and then all attributes.
  for (size_t i = 0; i < cells; ++i) {
    if (cell_size == 2) {
      topic.characters[i] = image[2 * i];
      topic.attributes[i] = image[2 * i + 1];
    } else {
      topic.characters[i] = image[i];
      topic.attributes[i] = image[cells + i];
    }
  }
  return 0;
}

}  // namespace tvor
