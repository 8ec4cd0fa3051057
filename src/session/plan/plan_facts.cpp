/*
 * Gathers the PlanFacts that plans and reports print. plan_conversion_facts runs the one pass over
 * the input through plan_conversion, then hands its counts to gather_plan_facts. gather_plan_facts
 * starts from an empty PlanFacts and builds one row per output field. For each row it takes the
 * input field from mapping_input_fields (1-based input numbers, 0 for a new field), describes the
 * type change with field_type_text and copies the pass's change count. Dropped input fields that
 * held values also yield hints naming new output fields that may be them renamed. In create mode
 * the input side is empty and no mapping lines, choices or input names are filled.
 */
#include "session/plan/plan_facts.h"

#include "datafile/family/family_leftovers.h"
#include "datafile/format/data_file_open.h"

#include "datafile/convert/field_convert.h"
#include "datafile/keys/key_build.h"
#include "platform/disk_space.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"
#include "session/steps/field_mapping_auto.h"
#include "session/steps/layout_compare.h"

namespace tvor {
namespace {

// Only the low four bits of field_type hold the type; string, picture and group values are text,
// so they are shown in quotes.
bool is_text_type(const FieldDescriptor& f) {
  const uint8_t t = f.field_type & 0x0F;
  return t == FT_STRING || t == FT_PICTURE || t == FT_GROUP;
}

// A field with no displayed name falls back to NO_LABEL_TEXT, so a row or hint never shows an
// empty name.
std::string name_of(const FieldDescriptor& field, const DataFileHeader& header) {
  std::string name = displayed_field_name(field, header);
  return name.empty() ? std::string(NO_LABEL_TEXT) : name;
}

// A new output field may be the input field renamed: the same type and size
// (an array as an array), or the same type at the same place in the record.
bool may_be_renamed(const FieldDescriptor& input, const FieldDescriptor& output) {
  // Example: STRING(20) at offset 4 against STRING(30) at offset 4 passes on the offset;
  // STRING(20) against LONG fails here whatever the size or place.
  if ((input.field_type & 0x0F) != (output.field_type & 0x0F)) return false;
  // A nonzero dim_index marks an array; both fields must be arrays or both plain.
  if ((input.dim_index != 0) != (output.dim_index != 0)) return false;
  return input.field_length == output.field_length || input.field_offset == output.field_offset;
}

}  // namespace

// Create mode emptying a file that held records counts as a change even though no value is
// converted.
bool PlanFacts::any_change() const {
  if (empties_records()) return true;
  for (const PlanFieldRow& f : fields)
    if (f.count.changed != 0) return true;
  for (const PlanDroppedRow& d : dropped)
    if (d.count.with_value != 0) return true;
  return memos.cut != 0 || memos.dropped != 0 || memos.unreadable != 0;
}

uint64_t PlanFacts::duplicate_values() const {
  uint64_t n = 0;
  for (const PlanKeyRow& k : keys) n += k.count.values;
  return n;
}

std::string field_type_text(const FieldDescriptor& field, const FileControl& file) {
  std::string text;
  // The low nibble selects the type; an unknown one is shown by its number.
  switch (field.field_type & 0x0F) {
    case FT_LONG:
      text = "LONG";
      break;
    case FT_REAL:
      text = "REAL";
      break;
    case FT_STRING:
      text = "STRING(" + std::to_string(field.field_length) + ")";
      break;
    case FT_PICTURE: {
      std::string picture;
      // picture_text reports whether the picture could be found; if not, the picture is shown by
      // its length instead, e.g. "PICTURE(12)".
      text = picture_text(file, field.picture_number, picture)
                 ? "PICTURE(@" + picture + ")"
                 : "PICTURE(" + std::to_string(field.field_length) + ")";
      break;
    }
    case FT_BYTE:
      text = "BYTE";
      break;
    case FT_SHORT:
      text = "SHORT";
      break;
    case FT_GROUP:
      text = "GROUP(" + std::to_string(field.field_length) + ")";
      break;
    case FT_DECIMAL:
      // The first figure is all digits, integer plus decimal: 7 integer digits and 2 places give
      // "DECIMAL(9,2)".
      text = "DECIMAL(" + std::to_string(field.int_digits + field.decimal_places) + "," +
             std::to_string(field.decimal_places) + ")";
      break;
    default:
      text = "TYPE " + std::to_string(field.field_type & 0x0F);
      break;
  }
  const std::vector<ArrayDescriptor> arrays = array_descriptors(file);
  // dim_index is 1-based into the file's array descriptors; an index past the list adds no DIM
  // part.
  if (field.dim_index != 0 && field.dim_index <= arrays.size()) {
    const ArrayDescriptor& a = arrays[field.dim_index - 1];
    text += ",DIM(";
    // At most MAX_ARRAY_DIMS counts are written, even if total_dims says more; dims 3 and 4 give
    // ",DIM(3,4)".
    for (uint16_t k = 0; k < a.total_dims && k < MAX_ARRAY_DIMS; ++k)
      text += (k ? "," : "") + std::to_string(a.dims[k].count);
    text += ")";
  }
  return text;
}

int64_t output_folder_free(const std::string& output_name) {
  std::string name = trimmed(output_name);
  std::string full;
  // Returns -1 when the trimmed name has no full path; otherwise the free bytes of its folder.
  if (full_path(name, full) != 0) return -1;
  return free_disk_bytes(dir_part(full));
}

int plan_conversion_facts(const FileSteps& files, const PlanMapping& mapping, const PlanPass& pass,
                          bool with_space, PlanFacts& facts) {
  PlanCounts counts;
  const int result = plan_conversion(files.input, files.output, *mapping.mapping, pass, counts);
  // Any other result leaves `facts` untouched, so callers must not read it unless PLAN_DONE came
  // back.
  if (result != PLAN_DONE) return result;
  gather_plan_facts(files, mapping, pass.flags, false, counts, facts);
  if (with_space) facts.free_bytes = output_folder_free(files.output_name);
  return PLAN_DONE;
}

void gather_plan_facts(const FileSteps& files, const PlanMapping& mapping, const LayoutFlags& flags,
                       bool create_mode, const PlanCounts& counts, PlanFacts& facts) {
  // Resetting first means no row, hint or line from an earlier call survives.
  facts = PlanFacts{};
  const FileControl& in = files.input;
  const FileControl& out = files.output;
  facts.create_mode = create_mode;
  facts.input = create_mode ? std::string() : trimmed(in.name);
  facts.output = trimmed(files.output_name);
  facts.input_host = facts.input.empty() ? std::string() : host_path_of(facts.input);
  facts.output_host = host_path_of(facts.output);
  facts.replaces = files.replace;
  // Only create mode over an existing output counts the records there; empties_records relies on
  // this count.
  if (create_mode && files.replace) facts.replaced_records = stored_live_records(facts.output);
  facts.records = counts.records;
  facts.live_records = counts.changes.live_records;
  facts.deleted_records = counts.changes.deleted_records;
  facts.flags = flags;
  facts.output_memos = (out.header.file_flags & FILE_MEMO) != 0;
  facts.input_memos = !create_mode && (in.header.file_flags & FILE_MEMO) != 0;
  // Memos are kept by link when both layouts have memos and the pass neither converts nor copies
  // them.
  facts.memos_kept_by_link =
      facts.input_memos && facts.output_memos && !flags.memos_converted && !flags.memos_copied;
  facts.layout_verdict = create_mode ? std::string() : std::string(layout_verdict(flags));
  facts.memos = counts.changes.memos;
  facts.space = counts.space;
  facts.left_in_place = family_members_left(facts.output, key_descriptors(out), facts.output_memos);

  const std::vector<FieldDescriptor> out_fields = field_descriptors(out);
  const std::vector<FieldDescriptor> in_fields =
      create_mode ? std::vector<FieldDescriptor>{} : field_descriptors(in);
  // With no sources, every output row below is treated as a new field.
  const std::vector<uint16_t> sources = create_mode || mapping.mapping == nullptr
                                            ? std::vector<uint16_t>{}
                                            : mapping_input_fields(*mapping.mapping);
  const MappingSide out_side{&out.header, &out_fields};
  const MappingSide in_side{&in.header, &in_fields};
  facts.label = mapping.label;
  facts.mapping_file = mapping.mapping_file;
  if (!create_mode) {
    const std::string section = mapping_section_text(mapping.label, sources, out_side, in_side);
    // Splits the section text at each LF; a final LF leaves no empty last line, and text without
    // one still yields its last line.
    for (size_t from = 0; from < section.size();) {
      const size_t end = section.find('\n', from);
      facts.mapping_lines.push_back(section.substr(from, end - from));
      from = end == std::string::npos ? section.size() : end + 1;
    }
  }
  for (size_t i = 0; i < out_fields.size(); ++i) {
    PlanFieldRow row;
    const FieldDescriptor& o = out_fields[i];
    row.output_name = name_of(o, out.header);
    row.output_text = is_text_type(o);
    // sources[i] is a 1-based input field number; 0 or a number past the input fields makes the
    // row a new field whose conversion text is only the output type.
    const uint16_t source = create_mode || i >= sources.size() ? 0 : sources[i];
    if (source != 0 && source <= in_fields.size()) {
      const FieldDescriptor& f = in_fields[source - 1];
      row.input_name = name_of(f, in.header);
      row.input_text = is_text_type(f);
      row.conversion = field_type_text(f, in) + " to " + field_type_text(o, out);
    } else {
      row.conversion = field_type_text(o, out);
    }
    // When the pass counted fewer fields, the row keeps a zero count and counted stays false.
    if (i < counts.changes.fields.size()) {
      row.count = counts.changes.fields[i];
      row.counted = row.count.counted;
    }
    if (!create_mode) {
      // A missing choice falls back to a default MappingChoice, so every row still gets a
      // chosen_by text.
      const MappingChoice choice =
          i < mapping.choices.size() ? mapping.choices[i] : MappingChoice{};
      row.chosen_by = choice_text(choice);
      if (choice.origin == MappingOrigin::mapping_file) row.mapping_line = choice.line;
    }
    facts.fields.push_back(std::move(row));
  }
  for (const DroppedFieldCount& d : counts.changes.dropped) {
    // Dropped field numbers are 1-based; 0 or one past the input fields is skipped without a row.
    if (d.input_field == 0 || d.input_field > in_fields.size()) continue;
    const FieldDescriptor& f = in_fields[d.input_field - 1];
    PlanDroppedRow row;
    row.input_name = name_of(f, in.header);
    row.type = field_type_text(f, in);
    row.text = is_text_type(f);
    row.count = d;
    facts.dropped.push_back(std::move(row));
    // A dropped field with no values gets its row but no hint.
    if (d.with_value == 0) continue;
    // A new field the mapping entries did not ask for, looking like this one.
    for (size_t i = 0; i < out_fields.size() && i < sources.size(); ++i) {
      // Only output fields without an input and left so by the by-name mapping are offered; fields
      // made new by --map, a mapping file or the screen are skipped. One dropped field can yield
      // several hints.
      if (sources[i] != 0) continue;
      if (i < mapping.choices.size() && mapping.choices[i].origin != MappingOrigin::by_name)
        continue;
      if (!may_be_renamed(f, out_fields[i])) continue;
      PlanHint hint;
      hint.output = mapping_field_token(static_cast<unsigned>(i + 1), out_side);
      hint.input = mapping_field_token(d.input_field, in_side);
      hint.text = hint.output + " may be " + hint.input + " renamed: --map " + hint.output + "=" +
                  hint.input;
      facts.hints.push_back(std::move(hint));
    }
  }
  for (const KeyDuplicateCount& k : counts.keys) {
    PlanKeyRow row;
    row.count = k;
    // Key file names derive from the output file name and the key number.
    row.key_file = key_file_name(facts.output, k.key_number);
    facts.keys.push_back(std::move(row));
  }
}

}  // namespace tvor
