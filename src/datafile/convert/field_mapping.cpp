/*
 * Turns mapping entries into their 95-byte list elements and back, and keeps them in a fixed-size
 * record list: callers build a FieldMappingEntry, append_mapping_entry encodes it, and readers
 * either decode whole elements or, like mapping_input_fields, read one field straight from its
 * offset.
 */
#include "datafile/convert/field_mapping.h"

#include <cstring>

#include "platform/coding.h"

namespace tvor {

void encode_mapping_entry(const FieldMappingEntry& entry, uint8_t* out) {
  // Zeroing the whole element first leaves the reserved bytes 63 to 94 zero.
  std::memset(out, 0, FIELD_MAPPING_ENTRY_SIZE);
  std::memcpy(out, entry.line_text, MAPPING_LINE_TEXT_SIZE);
  out[MAPPING_LINE_TEXT_SIZE - 1] = 0;  // always terminated
  put_u16(out + 49, entry.output_field);
  out[51] = entry.output_type;
  put_u16(out + 52, entry.output_length);
  put_u16(out + 54, entry.output_offset);
  put_u16(out + 56, entry.input_field);
  out[58] = entry.input_type;
  put_u16(out + 59, entry.input_length);
  put_u16(out + 61, entry.input_offset);
}

FieldMappingEntry decode_mapping_entry(const uint8_t* in) {
  FieldMappingEntry entry;
  std::memcpy(entry.line_text, in, MAPPING_LINE_TEXT_SIZE);
  entry.line_text[MAPPING_LINE_TEXT_SIZE - 1] = 0;
  entry.output_field = get_u16(in + 49);
  entry.output_type = in[51];
  entry.output_length = get_u16(in + 52);
  entry.output_offset = get_u16(in + 54);
  entry.input_field = get_u16(in + 56);
  entry.input_type = in[58];
  entry.input_length = get_u16(in + 59);
  entry.input_offset = get_u16(in + 61);
  return entry;
}

// Releasing before init lets a mapping be refilled without keeping the entries it held.
void make_field_mapping(FixedList& mapping) {
  list_release(mapping);
  list_init(mapping, FIELD_MAPPING_ENTRY_SIZE);
}

int append_mapping_entry(FixedList& mapping, const FieldMappingEntry& entry) {
  uint8_t bytes[FIELD_MAPPING_ENTRY_SIZE];
  encode_mapping_entry(entry, bytes);
  return list_append(mapping, bytes) == NO_NODE ? -1 : 0;
}

// Reads input_field at offset 56 of each element without decoding the rest; index i stands for
// output field i + 1 only while entries were appended in output-field order.
std::vector<uint16_t> mapping_input_fields(const FixedList& mapping) {
  std::vector<uint16_t> fields;
  fields.reserve(mapping.count);
  // list_next gives NO_NODE after the last node; an empty list's first is the header.
  for (ListNode node = mapping.first; is_list_node(node); node = list_next(mapping, node))
    fields.push_back(get_u16(list_element(mapping, node) + 56));
  return fields;
}

}  // namespace tvor
