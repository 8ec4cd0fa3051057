/*
 * Converts between the help file's little-endian records and their structs, one decode and encode
 * pair per record kind. Each function reads or writes fixed offsets in a caller's buffer of at
 * least that record's size. Encoding writes the same fields decoding reads, so an encoded record
 * decodes back to equal file fields. A hotspot record embeds the link layout, so both kinds share
 * the link pair.
 */
#include "runtime/help/help_file_format.h"

#include <cstring>

#include "platform/ascii_case.h"
#include "platform/coding.h"

namespace tvor {

void decode_help_header(const uint8_t* p, HelpFileHeader& out) {
  out.signature = get_u16(p);
  out.index_offset = get_u32(p + 2);
}

void encode_help_header(const HelpFileHeader& in, uint8_t* p) {
  put_u16(p, in.signature);
  put_u32(p + 2, in.index_offset);
}

void decode_help_index_entry(const uint8_t* p, HelpIndexEntry& out) {
  std::memcpy(out.name, p, HELP_TOPIC_NAME_SIZE);
  out.offset = get_u32(p + 8);
  // last_hotspot lives only in memory; every decoded entry starts on the first hotspot.
  out.last_hotspot = 1;
}

void encode_help_index_entry(const HelpIndexEntry& in, uint8_t* p) {
  std::memcpy(p, in.name, HELP_TOPIC_NAME_SIZE);
  put_u32(p + 8, in.offset);
}

void decode_help_screen_header(const uint8_t* p, HelpScreenHeader& out) {
  out.first_length = get_u16(p);
  out.second_length = get_u16(p + 2);
  // Bytes 4 and 5 are skipped here and written as zero by the encoder.
  out.height = p[6];
  out.width = p[7];
  out.placement = p[8];
  out.left = p[9];
  out.hotspot_code = p[10];
}

void encode_help_screen_header(const HelpScreenHeader& in, uint8_t* p) {
  put_u16(p, in.first_length);
  put_u16(p + 2, in.second_length);
  p[4] = 0;
  p[5] = 0;
  p[6] = in.height;
  p[7] = in.width;
  p[8] = in.placement;
  p[9] = in.left;
  p[10] = in.hotspot_code;
}

void decode_help_hotspot(const uint8_t* p, HelpHotspotRecord& out) {
  out.row = p[0];
  out.column = p[1];
  out.length = p[2];
  out.selected = p[3];
  // Bytes 4 to 13 have the link record's layout, so one decoder serves both.
  decode_help_link(p + 4, out);
}

void encode_help_hotspot(const HelpHotspotRecord& in, uint8_t* p) {
  p[0] = in.row;
  p[1] = in.column;
  p[2] = in.length;
  p[3] = in.selected;
  encode_help_link(in, p + 4);
}

void decode_help_link(const uint8_t* p, HelpHotspotRecord& out) {
  out.normal = p[0];
  out.hot_letter = p[1];
  std::memcpy(out.topic, p + 2, HELP_TOPIC_NAME_SIZE);
}

void encode_help_link(const HelpHotspotRecord& in, uint8_t* p) {
  p[0] = in.normal;
  p[1] = in.hot_letter;
  std::memcpy(p + 2, in.topic, HELP_TOPIC_NAME_SIZE);
}

void make_help_topic_name(const char* text, size_t length, char out[HELP_TOPIC_NAME_SIZE]) {
  for (size_t i = 0; i < HELP_TOPIC_NAME_SIZE; ++i) {
    char c = i < length ? text[i] : ' ';
    // A NUL ends the name: it and every later position become blanks. E.g. "ab", NUL, "cd" with
    // length 5 gives "AB" and six blanks.
    if (c == '\0') {
      length = i;  // a terminator ends the name early
      c = ' ';
    }
    c = upper_ascii(c);
    out[i] = c;
  }
}

}  // namespace tvor
