// TVOR.HLP, the help file: prepared help screens ("topics") with hotspots
// that lead to other topics. All numbers little-endian.
//
// File header (6 bytes at offset 0):
//   offset  size  content
//   0       2     signature: 0x49DE screens of two-byte cells, 0x49E0 one-byte cells
//   2       4     offset of the topic index; at least 7
//
// Topic index: from its offset to the end of the file, 12-byte entries in
// ascending byte order of their names (the lookup is a binary search):
//   offset  size  content
//   0       8     topic name, upper case, blank-padded
//   8       4     offset of the topic's screen record
//
// Screen record, at the offset given by the index:
//   offset  size  content
//   0       2     length of the first compressed stream
//   2       2     length of the second compressed stream
//   4       2     not used
//   6       1     window height in rows
//   7       1     window width in columns
//   8       1     bit 7 set: fixed placement, the low seven bits the window's top row
//   9       1     with fixed placement: the window's left column
//   10      1     hotspot code h: 0 no hotspots; 1 one link record follows;
//                 h >= 2: h - 1 hotspot records follow
// then the link or hotspot records, the first stream, the second stream.
//
// Hotspot record (14 bytes; row and column relative to the window's top left
// corner, counted from 1):
//   offset  size  content
//   0       1     row
//   1       1     column
//   2       1     length in characters
//   3       1     attribute when selected; with bit 0 clear it is derived from
//                 the normal one: 0x04 intensity, 0x08 blink, 0x02 exchange
//                 foreground and background
//   4       1     normal attribute (the screen's attribute replaces it on display)
//   5       1     hot letter; a blank: the first non-blank character of the text
//   6       8     topic the hotspot leads to
//
// Link record (10 bytes): bytes 4 to 13 of a hotspot record; the topic Enter
// and PgDn lead to on a screen without hotspots.
//
// Compressed streams (help_streams.h): for a window of w x h cells the first
// stream holds w x h (character, attribute) pairs (two-byte cells) or w x h
// characters followed by w x h attributes (one-byte cells); the second one
// flag byte per cell (help_window.h tells what the flags do).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvor {

constexpr uint16_t HELP_SIGNATURE_TWO_BYTE = 0x49DE;
constexpr uint16_t HELP_SIGNATURE_ONE_BYTE = 0x49E0;

constexpr size_t HELP_HEADER_SIZE = 6;
constexpr uint32_t HELP_MIN_INDEX_OFFSET = 7;
constexpr size_t HELP_INDEX_ENTRY_SIZE = 12;
constexpr size_t HELP_SCREEN_HEADER_SIZE = 11;
constexpr size_t HELP_HOTSPOT_SIZE = 14;
constexpr size_t HELP_LINK_SIZE = 10;
constexpr size_t HELP_TOPIC_NAME_SIZE = 8;

constexpr uint8_t HELP_FIXED_PLACEMENT = 0x80;

// Hotspot codes.
constexpr uint8_t HELP_NO_HOTSPOTS = 0;
constexpr uint8_t HELP_ONE_LINK = 1;

// A selected attribute with bit 0 set is used as it is.
constexpr uint8_t HELP_SELECT_LITERAL = 0x01;

// Bits of a cell's flag byte. The last three also say how a selected
// attribute whose bit 0 is clear derives from the normal attribute.
constexpr uint8_t HELP_FLAG_TRANSPARENT = 0x20;
constexpr uint8_t HELP_FLAG_OWN_ATTRIBUTE = 0x40;
constexpr uint8_t HELP_FLAG_UNDERLINE = 0x01;
constexpr uint8_t HELP_FLAG_SWAP = 0x02;
constexpr uint8_t HELP_FLAG_BRIGHT = 0x04;
constexpr uint8_t HELP_FLAG_BLINK = 0x08;

struct HelpFileHeader {
  uint16_t signature = 0;
  uint32_t index_offset = 0;
};

struct HelpIndexEntry {
  char name[HELP_TOPIC_NAME_SIZE] = {};
  uint32_t offset = 0;
  uint8_t last_hotspot = 1;  // in memory only: the hotspot last chosen on this screen
};

struct HelpScreenHeader {
  uint16_t first_length = 0;
  uint16_t second_length = 0;
  uint8_t height = 0;
  uint8_t width = 0;
  uint8_t placement = 0;  // HELP_FIXED_PLACEMENT | top row, or 0
  uint8_t left = 0;
  uint8_t hotspot_code = 0;
};

struct HelpHotspotRecord {
  uint8_t row = 0;
  uint8_t column = 0;
  uint8_t length = 0;
  uint8_t selected = 0;
  uint8_t normal = 0;
  uint8_t hot_letter = ' ';
  char topic[HELP_TOPIC_NAME_SIZE] = {};
};

void decode_help_header(const uint8_t* p, HelpFileHeader& out);
void encode_help_header(const HelpFileHeader& in, uint8_t* p);

void decode_help_index_entry(const uint8_t* p, HelpIndexEntry& out);
void encode_help_index_entry(const HelpIndexEntry& in, uint8_t* p);

void decode_help_screen_header(const uint8_t* p, HelpScreenHeader& out);
void encode_help_screen_header(const HelpScreenHeader& in, uint8_t* p);

void decode_help_hotspot(const uint8_t* p, HelpHotspotRecord& out);
void encode_help_hotspot(const HelpHotspotRecord& in, uint8_t* p);
// A link record fills the normal attribute, hot letter and topic.
void decode_help_link(const uint8_t* p, HelpHotspotRecord& out);
void encode_help_link(const HelpHotspotRecord& in, uint8_t* p);

// A topic name as the index holds it: upper case (ASCII letters), cut or
// blank-padded to 8 characters.
void make_help_topic_name(const char* text, size_t length, char out[HELP_TOPIC_NAME_SIZE]);

}  // namespace tvor
