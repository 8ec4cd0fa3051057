/*
 * Decides what a conversion has to do by comparing an input layout with the output layout.
 * compare_layouts derives the encryption, memo and record flags from both headers, the owner keys
 * and the mapping. layout_verdict turns those flags into the message-line text. layout_up_to_date
 * checks an existing data file against the target header field by field and then compares the
 * descriptor areas.
 */
#include "session/steps/layout_compare.h"

#include <cstring>

#include "session/screens/message_line.h"

namespace tvor {
namespace {

bool has_owner_key(const DataFileHeader& header) {
  return (header.file_flags & FILE_OWNER) != 0;
}

bool same_array_shape(const LayoutSide& input, const FieldDescriptor& in, const LayoutSide& output,
                      const FieldDescriptor& out) {
  // Two scalar fields match; a scalar field and an array field never do.
  if (in.dim_index == 0 && out.dim_index == 0) return true;
  if (in.dim_index != out.dim_index) return false;
  // dim_index is a 1-based index into arrays; an index outside either side's list counts as a
  // different shape.
  size_t k = out.dim_index - 1u;
  if (k >= input.arrays.size() || k >= output.arrays.size()) return false;
  const ArrayDescriptor& a = input.arrays[k];
  const ArrayDescriptor& b = output.arrays[k];
  return a.own_dims == b.own_dims && a.array_bytes == b.array_bytes;
}

bool records_differ(const LayoutSide& input, const LayoutSide& output,
                    const std::vector<uint16_t>& mapping_inputs) {
  // A different record length or field count forces conversion before any field is examined.
  if (input.header.record_length != output.header.record_length) return true;
  if (input.header.field_count != output.header.field_count) return true;
  for (size_t i = 0; i < output.fields.size(); ++i) {
    // A mapping shorter than the field list counts its missing entries as new fields, and any new
    // field forces conversion.
    uint16_t source = i < mapping_inputs.size() ? mapping_inputs[i] : 0;
    if (source == 0 || source > input.fields.size()) return true;
    const FieldDescriptor& in = input.fields[source - 1u];
    const FieldDescriptor& out = output.fields[i];
    // Records can pass unchanged only when every output field is fed from an input field with the
    // same type, length, offset and array shape.
    if (in.field_type != out.field_type || in.field_length != out.field_length ||
        in.field_offset != out.field_offset || !same_array_shape(input, in, output, out))
      return true;
  }
  return false;
}

}  // namespace

LayoutFlags compare_layouts(const LayoutSide& input, const LayoutSide& output,
                            const std::vector<uint16_t>& mapping_inputs, bool same_file) {
  LayoutFlags flags;
  const DataFileHeader& in = input.header;
  const DataFileHeader& out = output.header;
  bool in_encrypt = (in.file_flags & FILE_ENCRYPT) != 0;
  bool out_encrypt = (out.file_flags & FILE_ENCRYPT) != 0;
  // A missing owner ID on either side makes the keys differ, so any encryption then marks the key
  // changed.
  bool same_key = has_owner_key(in) && has_owner_key(out) && input.owner_key == output.owner_key;
  flags.key_changed = (in_encrypt || out_encrypt) && !same_key;
  // Memo flags are set only when the output has memos; an input memo file alone leaves all three
  // false.
  if (out.file_flags & FILE_MEMO) {
    if (in.file_flags & FILE_MEMO) {
      // Example: both files have memo size 256, the same key and no encryption, so memos are not
      // converted; they are copied unless the files are the same.
      flags.memos_converted =
          in.memo_size != out.memo_size || flags.key_changed || in_encrypt != out_encrypt;
      flags.memos_copied = !flags.memos_converted && !same_file;
    } else {
      flags.new_memo_file = true;
    }
  }
  flags.records_converted = records_differ(input, output, mapping_inputs);
  return flags;
}

std::string_view layout_verdict(const LayoutFlags& flags) {
  // A changed key alone reports the records as converted.
  if (flags.records_converted || flags.key_changed)
    return flags.memos_converted ? session_text::RECORDS_AND_MEMOS_CONVERTED
                                 : session_text::RECORDS_CONVERTED;
  return flags.memos_converted ? session_text::MEMOS_CONVERTED : session_text::LAYOUT_UNCHANGED;
}

}  // namespace tvor

namespace tvor {

bool layout_up_to_date(const FileControl& input, FileControl& output) {
  // Duplicate pictures in output are merged before comparing, which changes output; a failed merge
  // reports not up to date.
  if (output.picture_list.count > 1 && merge_duplicate_pictures(output) != 0) return false;
  const DataFileHeader& a = input.header;
  const DataFileHeader& b = output.header;
  if (a.file_flags != b.file_flags || a.key_count != b.key_count ||
      a.field_count != b.field_count || a.picture_count != b.picture_count ||
      a.array_count != b.array_count || a.record_length != b.record_length ||
      a.memo_size != b.memo_size ||
      std::memcmp(a.record_label, b.record_label, sizeof a.record_label) != 0 ||
      std::memcmp(a.memo_label, b.memo_label, sizeof a.memo_label) != 0 ||
      std::memcmp(a.file_prefix, b.file_prefix, sizeof a.file_prefix) != 0 ||
      std::memcmp(a.record_prefix, b.record_prefix, sizeof a.record_prefix) != 0)
    return false;
  // The owner key checks the header (and scrambles the rest with
  // FILE_ENCRYPT): another owner ID is another file.
  if ((a.file_flags & (FILE_OWNER | FILE_ENCRYPT)) != 0 && input.owner_key != output.owner_key)
    return false;
  return descriptor_area(input) == descriptor_area(output);
}

}  // namespace tvor
