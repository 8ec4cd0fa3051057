/*
 * Builds the automatic field mapping, the text of its lines and the pick list of input fields.
 * automatic_mapping precomputes each input field's full and displayed names, then pairs every
 * output field with an input field. A full-name match is tried first, then a displayed-name match.
 * It builds each line from two mapping_half calls and refills both lists from scratch.
 * change_input_field later rewrites a single entry in the same format, using the input numbering
 * the pick list establishes.
 */
#include "session/steps/field_mapping_auto.h"

#include <algorithm>
#include <cstring>

#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

// Reads the whole fixed-width name buffer through fixed_text; these results are what the full-name
// pass compares.
std::string trimmed_name(const FieldDescriptor& field) {
  return fixed_text(field.name, sizeof field.name);
}

std::string prefix_text(const char* prefix) {
  // Always reads three bytes of the prefix, whatever the header array holds beyond them.
  return fixed_text(prefix, 3);
}

}  // namespace

std::string displayed_field_name(const FieldDescriptor& field, const DataFileHeader& header) {
  std::string name = trimmed_name(field);
  size_t colon = name.find(':');
  // With no colon, or a colon in first place (":NAME" stays ":NAME"), the name is shown whole.
  if (colon == std::string::npos || colon == 0) return name;
  std::string prefix = name.substr(0, colon);
  // Only the file's or the record's own prefix is removed; "ABC:NAME" keeps "ABC:" when neither
  // prefix reads ABC.
  if (prefix == prefix_text(header.file_prefix) || prefix == prefix_text(header.record_prefix))
    return name.substr(colon + 1);
  return name;
}

std::string mapping_half(unsigned number, const std::string& name) {
  // Example: 7 gives "  " + "  7" + "  " + name padded to 16, 23 characters; 1234 keeps "234"; 0
  // gives three blanks.
  std::string digits = number == 0 ? std::string() : std::to_string(number);
  if (digits.size() > 3) digits = digits.substr(digits.size() - 3);
  return "  " + std::string(3 - digits.size(), ' ') + digits + "  " + padded(name, 16);
}

int automatic_mapping(const DataFileHeader& output_header,
                      const std::vector<FieldDescriptor>& output_fields,
                      const DataFileHeader& input_header,
                      const std::vector<FieldDescriptor>& input_fields, FixedList& mapping,
                      FixedList& input_field_list) {
  // Both lists are emptied and reinitialized, so a second call never appends to an earlier
  // mapping.
  make_field_mapping(mapping);
  list_release(input_field_list);
  list_init(input_field_list, INPUT_FIELD_ENTRY_SIZE);

  // Names are computed once here rather than once per output field inside the search loops.
  std::vector<std::string> input_full(input_fields.size());
  std::vector<std::string> input_shown(input_fields.size());
  for (size_t j = 0; j < input_fields.size(); ++j) {
    input_full[j] = trimmed_name(input_fields[j]);
    input_shown[j] = displayed_field_name(input_fields[j], input_header);
  }

  for (size_t i = 0; i < output_fields.size(); ++i) {
    const FieldDescriptor& out = output_fields[i];
    FieldMappingEntry entry;
    // Field numbers are 1-based; 0 is kept to mean no field.
    entry.output_field = static_cast<uint16_t>(i + 1);
    entry.output_type = out.field_type;
    entry.output_length = out.field_length;
    entry.output_offset = out.field_offset;
    std::string full = trimmed_name(out);
    std::string shown = displayed_field_name(out, output_header);
    // input_fields.size() serves as the "not found" value; each loop stops at its first match, so
    // the earliest input field wins.
    size_t found = input_fields.size();
    // A nameless output field is never matched: it shows NO_LABEL_TEXT and becomes a new field.
    if (!full.empty()) {
      // The full-name pass runs over all inputs first, so an exact match beats a displayed-name
      // match that appears earlier in the list.
      for (size_t j = 0; j < input_fields.size() && found == input_fields.size(); ++j)
        if (input_full[j] == full) found = j;
      // Empty displayed names are skipped, so a name that is only a stripped prefix matches
      // nothing.
      for (size_t j = 0; j < input_fields.size() && found == input_fields.size(); ++j)
        if (!input_shown[j].empty() && input_shown[j] == shown) found = j;
    }
    std::string line = mapping_half(entry.output_field, full.empty() ? NO_LABEL_TEXT : shown);
    if (found < input_fields.size()) {
      const FieldDescriptor& in = input_fields[found];
      entry.input_field = static_cast<uint16_t>(found + 1);
      entry.input_type = in.field_type;
      entry.input_length = in.field_length;
      entry.input_offset = in.field_offset;
      line += mapping_half(entry.input_field,
                           input_shown[found].empty() ? NO_LABEL_TEXT : input_shown[found]);
    } else {
      line += mapping_half(0, NEW_FIELD_TEXT);
    }
    // At most sizeof line_text - 1 bytes are copied, leaving the last byte untouched.
    std::memcpy(entry.line_text, line.data(), std::min(line.size(), sizeof entry.line_text - 1));
    // On failure the entries appended so far stay in the list.
    if (append_mapping_entry(mapping, entry) != 0) return -1;
  }

  auto append_input = [&](unsigned number, const std::string& name) {
    // Dropping the two leading blanks leaves 3 + 2 + 16 = 21 characters, which fit the 22-byte
    // entry with a zero after them.
    std::string half = mapping_half(number, name).substr(2);
    uint8_t element[INPUT_FIELD_ENTRY_SIZE] = {};
    std::memcpy(element, half.data(), std::min<size_t>(half.size(), INPUT_FIELD_ENTRY_SIZE - 1));
    return list_append(input_field_list, element) == NO_NODE ? -1 : 0;
  };
  // "(New Field)" sits at position 0, so list position k is input field k, the numbering
  // change_input_field takes.
  if (append_input(0, NEW_FIELD_TEXT) != 0) return -1;
  for (size_t j = 0; j < input_fields.size(); ++j)
    if (append_input(static_cast<unsigned>(j + 1),
                     input_shown[j].empty() ? NO_LABEL_TEXT : input_shown[j]) != 0)
      return -1;
  return 0;
}

void change_input_field(FieldMappingEntry& entry, unsigned input_number,
                        const DataFileHeader& output_header,
                        const std::vector<FieldDescriptor>& output_fields,
                        const DataFileHeader& input_header,
                        const std::vector<FieldDescriptor>& input_fields) {
  std::string output_name;
  // An output number out of range leaves the name empty, shown as NO_LABEL_TEXT.
  if (entry.output_field >= 1 && entry.output_field <= output_fields.size())
    output_name = displayed_field_name(output_fields[entry.output_field - 1u], output_header);
  std::string line =
      mapping_half(entry.output_field, output_name.empty() ? NO_LABEL_TEXT : output_name);
  // Both 0 and a number past the input count make a new field.
  if (input_number == 0 || input_number > input_fields.size()) {
    entry.input_field = 0;
    line += mapping_half(0, NEW_FIELD_TEXT);
  } else {
    const FieldDescriptor& in = input_fields[input_number - 1];
    entry.input_field = static_cast<uint16_t>(input_number);
    entry.input_type = in.field_type;
    entry.input_length = in.field_length;
    entry.input_offset = in.field_offset;
    std::string input_name = displayed_field_name(in, input_header);
    line += mapping_half(input_number, input_name.empty() ? NO_LABEL_TEXT : input_name);
  }
  // Clearing first keeps a shorter new line from leaving a tail of the old text.
  std::memset(entry.line_text, 0, sizeof entry.line_text);
  std::memcpy(entry.line_text, line.data(), std::min(line.size(), sizeof entry.line_text - 1));
}

}  // namespace tvor
