// The automatic field mapping: for every output field, the input field of the
// same name feeds it. A first pass compares the full names (prefix included);
// a second pass compares the names with each file's own prefix taken off, so a
// file whose prefix changed keeps its data. Names are compared byte for byte.
//
// Mapping line (46 characters): the output half then the input half, each
//   "  " + number right-justified in 3 (its last three digits; blanks for 0)
//   + "  " + displayed name padded with blanks to 16.
// Input field list: fixed-size list of 22-byte entries (a half without its
// leading blanks, zero-terminated): "(New Field)" first, then every input field.
#pragma once

#include <string>
#include <vector>

#include "datafile/convert/field_mapping.h"
#include "datafile/format/data_file_format.h"
#include "runtime/memory/record_list.h"

namespace tvor {

constexpr uint32_t INPUT_FIELD_ENTRY_SIZE = 22;
inline constexpr char NO_LABEL_TEXT[] = "(No Label)";
inline constexpr char NEW_FIELD_TEXT[] = "(New Field)";

// A field's name as shown: trailing blanks removed and, when it starts with a
// prefix and a colon and that prefix is the file's or the record's prefix,
// without them. Empty for a field without a name.
std::string displayed_field_name(const FieldDescriptor& field, const DataFileHeader& header);

// One half of a mapping line: number (0: none) and name.
std::string mapping_half(unsigned number, const std::string& name);

// Rebuilds `mapping` (one entry per output field) and `input_field_list`.
// 0, or -1 when the pool is exhausted (the lists then hold what was appended).
int automatic_mapping(const DataFileHeader& output_header,
                      const std::vector<FieldDescriptor>& output_fields,
                      const DataFileHeader& input_header,
                      const std::vector<FieldDescriptor>& input_fields, FixedList& mapping,
                      FixedList& input_field_list);

// The mapping screen's change of an entry's input field: `input_number` 0
// makes it a new field (its input type, length and offset keep their values);
// otherwise that input field's type, length and offset are copied. The line
// text is built again from both halves.
void change_input_field(FieldMappingEntry& entry, unsigned input_number,
                        const DataFileHeader& output_header,
                        const std::vector<FieldDescriptor>& output_fields,
                        const DataFileHeader& input_header,
                        const std::vector<FieldDescriptor>& input_fields);

}  // namespace tvor
