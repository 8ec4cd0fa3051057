/*
 * Converts the four declaration records to and from their fixed little-endian byte layouts, and
 * reads a finished DeclarationTables back into a DeclaredFile. Each encoder builds a zero-filled
 * vector of the record's size and writes its fields at fixed offsets. Each decoder first checks
 * the byte count, then reads the same offsets back. read_declared_file walks decl_list in its
 * stored order: the FileDecl, then field_count FieldDecls, then key_count KeyDecls, and after that
 * every DimDecl of dim_list.
 */
#include "compiler/decl_tables.h"

#include <algorithm>
#include <cstring>

#include "platform/coding.h"

namespace tvor {
namespace {

// Copies exactly `width` bytes of a fixed field (the text is padded with `pad`).
void put_fixed(uint8_t* at, const std::string& text, size_t width, char pad) {
  // Text longer than width is cut at width, and shorter text is padded. For example, "AB" with
  // width 4 and pad ' ' becomes "AB  ". No terminator is added beyond the padding.
  for (size_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(i < text.size() ? text[i] : pad);
}
std::string get_fixed(const uint8_t* at, size_t width) {
  // Returns all width bytes, padding and NULs included, so a decoded string keeps the exact size
  // its encoder writes back, such as 78 bytes for file_name.
  return std::string(reinterpret_cast<const char*>(at), width);
}

}  // namespace

std::string FieldDecl::name_text() const {
  // Going through c_str stops the copy at the first NUL, so "PRE:NAME" followed by NULs gives
  // "PRE:NAME". An unlabelled name of 16 blanks has no NUL and comes back as all 16 blanks.
  return std::string(name.c_str());
}

std::vector<uint8_t> encode_file_decl(const FileDecl& d) {
  // The zero fill is what leaves byte 78, between file_name and record_label, zero, because no
  // field writes it.
  std::vector<uint8_t> r(FILE_DECL_SIZE, 0);
  put_fixed(&r[0], d.file_name, 78, ' ');
  put_fixed(&r[79], d.record_label, 16, '\0');
  put_fixed(&r[95], d.memo_label, 16, '\0');
  put_u16(&r[111], d.file_flags);
  put_u16(&r[113], d.record_size);
  r[115] = d.key_count;
  put_u16(&r[116], d.field_count);
  put_u16(&r[118], d.memo_size);
  put_fixed(&r[120], d.file_prefix, 3, '\0');
  put_fixed(&r[123], d.record_prefix, 3, '\0');
  put_fixed(&r[126], d.owner_id, 255, '\0');
  put_u16(&r[381], d.owner_len);
  return r;
}

bool decode_file_decl(const uint8_t* b, uint32_t size, FileDecl& d) {
  if (size < FILE_DECL_SIZE) return false;
  d.file_name = get_fixed(b, 78);
  d.record_label = get_fixed(b + 79, 16);
  d.memo_label = get_fixed(b + 95, 16);
  d.file_flags = get_u16(b + 111);
  d.record_size = get_u16(b + 113);
  d.key_count = b[115];
  d.field_count = get_u16(b + 116);
  d.memo_size = get_u16(b + 118);
  d.file_prefix = get_fixed(b + 120, 3);
  d.record_prefix = get_fixed(b + 123, 3);
  d.owner_id = get_fixed(b + 126, 255);
  d.owner_len = get_u16(b + 381);
  return true;
}

std::vector<uint8_t> encode_field_decl(const FieldDecl& d) {
  // The extra byte is the picture's terminator, which the vector's zero fill supplies. For
  // example, picture "N5" takes 3 bytes, giving a 29-byte record.
  uint32_t picture_bytes =
      d.field_type == FT_PICTURE ? static_cast<uint32_t>(d.picture_text.size()) + 1 : 0;
  std::vector<uint8_t> r(FIELD_DECL_BASE_SIZE + picture_bytes, 0);
  put_fixed(&r[0], d.name, 16, '\0');
  r[16] = d.field_type;
  put_u16(&r[17], d.field_offset);
  put_u16(&r[FIELD_DECL_LENGTH], d.field_length);
  r[21] = d.int_digits;
  r[22] = d.decimal_places;
  put_u16(&r[FIELD_DECL_DIM_INDEX], d.dim_index);
  if (picture_bytes) std::memcpy(&r[25], d.picture_text.data(), d.picture_text.size());
  return r;
}

bool decode_field_decl(const uint8_t* b, uint32_t size, FieldDecl& d) {
  if (size < FIELD_DECL_BASE_SIZE) return false;
  d.name = get_fixed(b, 16);
  d.field_type = b[16];
  d.field_offset = get_u16(b + 17);
  d.field_length = get_u16(b + FIELD_DECL_LENGTH);
  d.int_digits = b[21];
  d.decimal_places = b[22];
  d.dim_index = get_u16(b + FIELD_DECL_DIM_INDEX);
  const char* picture = reinterpret_cast<const char*>(b + 25);
  // The terminator search is limited to the bytes after offset 25, so a picture with no NUL cannot
  // run past the record. Because size is at least 26, the limit is at least 1. A non-picture
  // record has byte 25 zero, so its picture_text is "".
  d.picture_text.assign(picture, strnlen(picture, size - 25));
  return true;
}

std::vector<uint8_t> encode_key_decl(const KeyDecl& d) {
  std::vector<uint8_t> r(KEY_DECL_SIZE, 0);
  put_fixed(&r[0], d.label, 16, ' ');
  r[16] = d.key_flags;
  put_u16(&r[17], d.key_length);
  // Parts beyond MAX_KEY_PARTS are dropped, so the count byte always matches the slots written.
  // 245 parts need 20 + 490 = 510 bytes, which fits in 512.
  size_t parts = std::min<size_t>(d.key_parts.size(), MAX_KEY_PARTS);
  r[19] = static_cast<uint8_t>(parts);
  for (size_t i = 0; i < parts; ++i) put_u16(&r[20 + 2 * i], d.key_parts[i]);
  return r;
}

bool decode_key_decl(const uint8_t* b, uint32_t size, KeyDecl& d) {
  // The first test makes sure the 20-byte header exists before b[19] is read. The second makes
  // sure the part slots it claims are present; for example, a part_count of 3 needs at least 26
  // bytes.
  if (size < 20 || size < 20u + 2u * b[19]) return false;
  d.label = get_fixed(b, 16);
  d.key_flags = b[16];
  d.key_length = get_u16(b + 17);
  d.key_parts.clear();
  for (int i = 0; i < b[19]; ++i) d.key_parts.push_back(get_u16(b + 20 + 2 * i));
  return true;
}

std::vector<uint8_t> encode_dim_decl(const DimDecl& d) {
  // The record is 8 header bytes plus 4 per pair. Bytes 4 and 5, the reserved field, are left zero
  // by the fill.
  std::vector<uint8_t> r(8 + 4 * d.pairs.size(), 0);
  put_u16(&r[0], static_cast<uint16_t>(d.pairs.size()));
  put_u16(&r[2], d.own_dims);
  put_u16(&r[6], d.array_bytes);
  for (size_t i = 0; i < d.pairs.size(); ++i) {
    put_u16(&r[8 + 4 * i], d.pairs[i].count);
    put_u16(&r[10 + 4 * i], d.pairs[i].stride);
  }
  return r;
}

bool decode_dim_decl(const uint8_t* b, uint32_t size, DimDecl& d) {
  if (size < 8) return false;
  uint16_t total = get_u16(b);
  // Each pair takes 4 bytes, so a total of 2 needs at least 16 bytes.
  if (size < 8u + 4u * total) return false;
  d.own_dims = get_u16(b + 2);
  d.array_bytes = get_u16(b + 6);
  d.pairs.clear();
  for (uint16_t i = 0; i < total; ++i)
    d.pairs.push_back({get_u16(b + 8 + 4 * i), get_u16(b + 10 + 4 * i)});
  return true;
}

void DeclarationTables::init() {
  list_init(decl_list);
  list_init(dim_list);
  // The file labels are fixed 13-byte elements, while the other two lists hold records of varying
  // size.
  list_init(file_label_list, FILE_LABEL_SIZE);
}

void DeclarationTables::release() {
  list_release(decl_list);
  list_release(dim_list);
  list_release(file_label_list);
}

bool read_declared_file(const DeclarationTables& tables, DeclaredFile& out) {
  // Resets out so nothing from an earlier call remains. On a false return, out holds whatever was
  // decoded before the failure.
  out = DeclaredFile();
  ListNode node = tables.decl_list.first;
  if (!is_list_node(node)) return false;
  if (!decode_file_decl(list_element(tables.decl_list, node),
                        list_element_size(tables.decl_list, node), out.file))
    return false;
  node = list_next(tables.decl_list, node);
  // The node advances once per FieldDecl, so after this loop it rests on the first KeyDecl. A list
  // that ends early fails is_list_node and returns false.
  for (uint16_t i = 0; i < out.file.field_count; ++i, node = list_next(tables.decl_list, node)) {
    FieldDecl field;
    if (!is_list_node(node) || !decode_field_decl(list_element(tables.decl_list, node),
                                                  list_element_size(tables.decl_list, node), field))
      return false;
    out.fields.push_back(field);
  }
  for (uint8_t i = 0; i < out.file.key_count; ++i, node = list_next(tables.decl_list, node)) {
    KeyDecl key;
    if (!is_list_node(node) || !decode_key_decl(list_element(tables.decl_list, node),
                                                list_element_size(tables.decl_list, node), key))
      return false;
    out.keys.push_back(key);
  }
  // DimDecls are read from their own list. Their number is not checked against the fields'
  // dim_index values.
  for (ListNode d = tables.dim_list.first; is_list_node(d); d = list_next(tables.dim_list, d)) {
    DimDecl dim;
    if (!decode_dim_decl(list_element(tables.dim_list, d), list_element_size(tables.dim_list, d),
                         dim))
      return false;
    out.dims.push_back(dim);
  }
  return true;
}

std::vector<std::string> read_file_labels(const DeclarationTables& tables) {
  std::vector<std::string> labels;
  const FixedList& list = tables.file_label_list;
  for (ListNode n = list.first; is_list_node(n); n = list_next(list, n)) {
    const char* text = reinterpret_cast<const char*>(list_element(list, n));
    // strnlen caps the scan at 13 bytes, so an element with no terminator yields at most 13
    // characters.
    labels.emplace_back(text, strnlen(text, FILE_LABEL_SIZE));
  }
  return labels;
}

}  // namespace tvor
