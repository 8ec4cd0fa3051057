// The field mapping: which input field feeds each output field. One entry per
// output field, in output field-number order, in a fixed-size record list of
// FIELD_MAPPING_ENTRY_SIZE-byte elements. The session's automatic mapping and
// mapping screen fill it; the layout comparison and the record conversion read it.
//
// FieldMappingEntry (95 bytes)
//   off  size  field
//   0    49    line_text      the text shown for the entry, zero-terminated
//   49   2     output_field   1-based number of the output field
//   51   1     output_type    its field_type
//   52   2     output_length  its field_length
//   54   2     output_offset  its field_offset
//   56   2     input_field    1-based number of the input field feeding it; 0: new field
//   58   1     input_type     that input field's field_type
//   59   2     input_length   its field_length
//   61   2     input_offset   its field_offset
//   63   32    reserved       zero
// When an entry becomes a new field, the input type, length and offset keep
// their old values; only input_field 0 counts.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/memory/record_list.h"

namespace tvor {

constexpr uint32_t FIELD_MAPPING_ENTRY_SIZE = 95;
constexpr uint32_t MAPPING_LINE_TEXT_SIZE = 49;

struct FieldMappingEntry {
  char line_text[MAPPING_LINE_TEXT_SIZE] = {};
  uint16_t output_field = 0;
  uint8_t output_type = 0;
  uint16_t output_length = 0;
  uint16_t output_offset = 0;
  uint16_t input_field = 0;
  uint8_t input_type = 0;
  uint16_t input_length = 0;
  uint16_t input_offset = 0;
};

void encode_mapping_entry(const FieldMappingEntry& entry, uint8_t* out);  // 95 bytes
FieldMappingEntry decode_mapping_entry(const uint8_t* in);

// Makes `mapping` an empty list of mapping entries (releasing what it held).
void make_field_mapping(FixedList& mapping);

// Appends an entry. 0, or -1 when the pool is full.
int append_mapping_entry(FixedList& mapping, const FieldMappingEntry& entry);

// The input field number of every entry, in list order (index i: output field i + 1).
std::vector<uint16_t> mapping_input_fields(const FixedList& mapping);

}  // namespace tvor
