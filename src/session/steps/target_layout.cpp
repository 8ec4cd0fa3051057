/*
 * Turns a compiler's DeclaredFile into an output FileControl's header and descriptor lists: header
 * values first, then each field with any array and picture it needs, then each key, whose parts
 * copy type, offset and length from the fields already built. data_offset starts at HEADER_SIZE
 * and grows by every descriptor's size, so it ends where the records begin.
 */
#include "session/steps/target_layout.h"

#include <algorithm>
#include <cstring>

namespace tvor {
namespace {

// Copies up to `width` characters of a declaration text into a blank-padded
// field; a zero byte ends the text.
void copy_padded(char* field, size_t width, const std::string& text) {
  // Blank-fills first, so a short name, or one cut at a zero byte, still leaves the whole width
  // padded.
  std::memset(field, ' ', width);
  for (size_t i = 0; i < width && i < text.size() && text[i] != '\0'; ++i) field[i] = text[i];
}

// The header's label and prefix fields carry the declaration's bytes as they
// stand: its blank-padded text, or the zero bytes it holds for a label or
// prefix that was not declared.
void copy_declared(char* field, size_t width, const std::string& declared) {
  std::memset(field, 0, width);
  std::memcpy(field, declared.data(), std::min(width, declared.size()));
}

}  // namespace

int build_target_layout(const DeclaredFile& declared, FileControl& output) {
  make_descriptor_lists(output);
  const FileDecl& file = declared.file;
  DataFileHeader h;
  h.signature = DATA_FILE_SIGNATURE;
  h.file_flags = file.file_flags;
  h.key_count = file.key_count;
  h.field_count = file.field_count;
  h.memo_size = file.memo_size;
  // A record_size of 120 gives a record_length of 125, kept in 16 bits.
  h.record_length = static_cast<uint16_t>(file.record_size + RECORD_PREFIX_SIZE);
  copy_declared(h.record_label, sizeof h.record_label, file.record_label);
  copy_declared(h.memo_label, sizeof h.memo_label, file.memo_label);
  copy_declared(h.file_prefix, sizeof h.file_prefix, file.file_prefix);
  copy_declared(h.record_prefix, sizeof h.record_prefix, file.record_prefix);
  stamp_creation(h);
  uint32_t data_offset = HEADER_SIZE;

  std::vector<FieldDescriptor> fields;
  fields.reserve(declared.fields.size());
  for (const FieldDecl& decl : declared.fields) {
    FieldDescriptor f;
    f.field_type = decl.field_type;
    f.field_offset = decl.field_offset;
    f.field_length = decl.field_length;
    f.int_digits = decl.int_digits;
    f.decimal_places = decl.decimal_places;
    f.dim_index = decl.dim_index;
    copy_padded(f.name, sizeof f.name, decl.name_text());
    // dim_index counts from 1 into declared.dims, and 0 means no array; an index past the end
    // fails with the same -3 as a full pool.
    if (decl.dim_index != 0) {
      if (decl.dim_index > declared.dims.size()) return -3;
      const DimDecl& dim = declared.dims[decl.dim_index - 1u];
      ArrayDescriptor a;
      a.own_dims = dim.own_dims;
      // Pairs beyond MAX_ARRAY_DIMS are dropped, and only the kept ones are copied and counted in
      // the size.
      a.total_dims = static_cast<uint16_t>(std::min<size_t>(dim.pairs.size(), MAX_ARRAY_DIMS));
      a.array_bytes = dim.array_bytes;
      for (uint16_t k = 0; k < a.total_dims; ++k)
        a.dims[k] = {dim.pairs[k].count, dim.pairs[k].stride};
      if (add_array(output, a) != 0) return -3;
      ++h.array_count;
      data_offset += array_descriptor_size(a.total_dims);
    }
    // Only the low four bits of field_type decide whether the field is a picture.
    if ((decl.field_type & 0x0F) == FT_PICTURE) {
      if (add_picture(output, decl.picture_text) != 0) return -3;
      ++h.picture_count;
      // Pictures are numbered from 1 in field order, so the first picture gets 1.
      f.picture_number = h.picture_count;
      // A picture text of 5 characters adds 5 + 1 + 2 = 8 bytes to the offset.
      data_offset += static_cast<uint32_t>(decl.picture_text.size()) + 1 + 2;
    }
    if (add_field(output, f) != 0) return -3;
    fields.push_back(f);
    data_offset += FIELD_DESCRIPTOR_SIZE;
  }

  for (const KeyDecl& decl : declared.keys) {
    KeyDescriptor k;
    k.part_count = static_cast<uint8_t>(decl.key_parts.size());
    std::memcpy(k.label, decl.label.data(), std::min(decl.label.size(), sizeof k.label));
    k.key_flags = decl.key_flags;
    k.key_length = static_cast<uint8_t>(decl.key_length & 0xFF);
    std::vector<KeyPart> parts;
    for (uint16_t number : decl.key_parts) {
      // Key parts name fields by their 1-based number; 0 or a number past the last field fails
      // with -3.
      if (number == 0 || number > fields.size()) return -3;
      const FieldDescriptor& f = fields[number - 1u];
      KeyPart p;
      p.field_type = f.field_type;
      p.field_number = number;
      p.field_offset = f.field_offset;
      p.field_length = static_cast<uint8_t>(f.field_length & 0xFF);
      parts.push_back(p);
    }
    if (add_key(output, k, parts) != 0) return -3;
    data_offset += KEY_DESCRIPTOR_SIZE + KEY_PART_SIZE * static_cast<uint32_t>(parts.size());
  }
  h.data_offset = data_offset;
  // The header reaches output only here, so a -3 return leaves output.header untouched, while the
  // entries that earlier add_ calls put in output stay.
  output.header = h;
  return 0;
}

}  // namespace tvor
