#include "session/steps/layout_compare.h"

#include "session/screens/message_line.h"

namespace tvor {
namespace {

bool has_owner_key(const DataFileHeader& header) {
  return (header.file_flags & FILE_OWNER) != 0;
}

bool same_array_shape(const LayoutSide& input, const FieldDescriptor& in, const LayoutSide& output,
                      const FieldDescriptor& out) {
  if (in.dim_index == 0 && out.dim_index == 0) return true;
  if (in.dim_index != out.dim_index) return false;
  size_t k = out.dim_index - 1u;
  if (k >= input.arrays.size() || k >= output.arrays.size()) return false;
  const ArrayDescriptor& a = input.arrays[k];
  const ArrayDescriptor& b = output.arrays[k];
  return a.own_dims == b.own_dims && a.array_bytes == b.array_bytes;
}

bool records_differ(const LayoutSide& input, const LayoutSide& output,
                    const std::vector<uint16_t>& mapping_inputs) {
  if (input.header.record_length != output.header.record_length) return true;
  if (input.header.field_count != output.header.field_count) return true;
  for (size_t i = 0; i < output.fields.size(); ++i) {
    uint16_t source = i < mapping_inputs.size() ? mapping_inputs[i] : 0;
    if (source == 0 || source > input.fields.size()) return true;
    const FieldDescriptor& in = input.fields[source - 1u];
    const FieldDescriptor& out = output.fields[i];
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
  bool same_key = has_owner_key(in) && has_owner_key(out) && input.owner_key == output.owner_key;
  flags.key_changed = (in_encrypt || out_encrypt) && !same_key;
  if (out.file_flags & FILE_MEMO) {
    if (in.file_flags & FILE_MEMO) {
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
  if (flags.records_converted || flags.key_changed)
    return flags.memos_converted ? session_text::RECORDS_AND_MEMOS_CONVERTED
                                 : session_text::RECORDS_CONVERTED;
  return flags.memos_converted ? session_text::MEMOS_CONVERTED : session_text::LAYOUT_UNCHANGED;
}

}  // namespace tvor
