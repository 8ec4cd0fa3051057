/*
 * Converts the data file's fixed-layout structures between their in-memory structs and
 * little-endian byte images: the 85-byte header, field, key and key-part descriptors, array
 * descriptors and the 5-byte record prefix. Each encode/decode pair must use the same offsets, or
 * a written file will not read back. Alongside these are the header byte sum used for the owner
 * checksum, key file naming and the trimming of fixed text fields. The encoders write into a
 * caller buffer of the documented size, and only decode_array checks the size it is given.
 */
#include "datafile/format/data_file_format.h"

#include <cstring>

#include "platform/coding.h"
#include "runtime/text/text_ops.h"

namespace tvor {

void encode_header(const DataFileHeader& h, uint8_t* out) {
  // Zeroing the whole header first leaves the reserved bytes 69..74 at zero, since no field writes
  // to them.
  std::memset(out, 0, HEADER_SIZE);
  put_u16(out + 0, h.signature);
  put_u16(out + 2, h.file_flags);
  out[4] = h.key_count;
  put_u32(out + 5, h.record_count);
  put_u32(out + 9, h.deleted_count);
  put_u16(out + 13, h.field_count);
  put_u16(out + 15, h.picture_count);
  put_u16(out + 17, h.array_count);
  put_u16(out + 19, h.record_length);
  put_u32(out + 21, h.data_offset);
  put_u32(out + 25, h.last_live);
  put_u32(out + 29, h.first_live);
  put_u32(out + 33, h.deleted_head);
  std::memcpy(out + 37, h.record_label, 12);
  std::memcpy(out + 49, h.memo_label, 12);
  std::memcpy(out + 61, h.file_prefix, 3);
  std::memcpy(out + 64, h.record_prefix, 3);
  put_u16(out + 67, h.memo_size);
  // 69..74 reserved, zero
  put_u32(out + 75, h.created_time);
  put_u32(out + 79, h.created_date);
  put_u16(out + 83, h.header_checksum);
}

DataFileHeader decode_header(const uint8_t* in) {
  DataFileHeader h;
  h.signature = get_u16(in + 0);
  h.file_flags = get_u16(in + 2);
  h.key_count = in[4];
  h.record_count = get_u32(in + 5);
  h.deleted_count = get_u32(in + 9);
  h.field_count = get_u16(in + 13);
  h.picture_count = get_u16(in + 15);
  h.array_count = get_u16(in + 17);
  h.record_length = get_u16(in + 19);
  h.data_offset = get_u32(in + 21);
  h.last_live = get_u32(in + 25);
  h.first_live = get_u32(in + 29);
  h.deleted_head = get_u32(in + 33);
  std::memcpy(h.record_label, in + 37, 12);
  std::memcpy(h.memo_label, in + 49, 12);
  std::memcpy(h.file_prefix, in + 61, 3);
  std::memcpy(h.record_prefix, in + 64, 3);
  h.memo_size = get_u16(in + 67);
  // Bytes 69..74 are skipped because the reserved span has no field in the struct.
  h.created_time = get_u32(in + 75);
  h.created_date = get_u32(in + 79);
  h.header_checksum = get_u16(in + 83);
  return h;
}

uint16_t header_byte_sum(const uint8_t* bytes) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < HEADER_SIZE; ++i) {
    // The two checksum bytes are left out, so the sum can be taken over a header that already
    // holds its checksum and then compared with it.
    if (i == HEADER_CHECKSUM_OFFSET || i == HEADER_CHECKSUM_OFFSET + 1) continue;
    sum += bytes[i];
  }
  // The cast drops carries, but 83 counted bytes sum to at most 83 * 255 = 21165, so no bits are
  // lost in practice.
  return static_cast<uint16_t>(sum);
}

void encode_field(const FieldDescriptor& f, uint8_t* out) {
  out[0] = f.field_type;
  std::memcpy(out + 1, f.name, 16);
  put_u16(out + 17, f.field_offset);
  put_u16(out + 19, f.field_length);
  out[21] = f.int_digits;
  out[22] = f.decimal_places;
  put_u16(out + 23, f.dim_index);
  put_u16(out + 25, f.picture_number);
}

FieldDescriptor decode_field(const uint8_t* in) {
  FieldDescriptor f;
  f.field_type = in[0];
  std::memcpy(f.name, in + 1, 16);
  f.field_offset = get_u16(in + 17);
  f.field_length = get_u16(in + 19);
  f.int_digits = in[21];
  f.decimal_places = in[22];
  f.dim_index = get_u16(in + 23);
  f.picture_number = get_u16(in + 25);
  return f;
}

void encode_key(const KeyDescriptor& k, uint8_t* out) {
  out[0] = k.part_count;
  std::memcpy(out + 1, k.label, 16);
  out[17] = k.key_flags;
  out[18] = k.key_length;
}

KeyDescriptor decode_key(const uint8_t* in) {
  KeyDescriptor k;
  k.part_count = in[0];
  std::memcpy(k.label, in + 1, 16);
  k.key_flags = in[17];
  k.key_length = in[18];
  return k;
}

void encode_key_part(const KeyPart& p, uint8_t* out) {
  out[0] = p.field_type;
  put_u16(out + 1, p.field_number);
  put_u16(out + 3, p.field_offset);
  out[5] = p.field_length;
}

KeyPart decode_key_part(const uint8_t* in) {
  KeyPart p;
  p.field_type = in[0];
  p.field_number = get_u16(in + 1);
  p.field_offset = get_u16(in + 3);
  p.field_length = in[5];
  return p;
}

void encode_array(const ArrayDescriptor& a, uint8_t* out) {
  put_u16(out + 0, a.own_dims);
  put_u16(out + 2, a.total_dims);
  put_u16(out + 4, a.array_bytes);
  // Each dimension takes 4 bytes at 6 + 4i. For example, total_dims 2 fills bytes 6..13, which
  // ends exactly at array_descriptor_size(2) = 14.
  for (uint32_t i = 0; i < a.total_dims && i < MAX_ARRAY_DIMS; ++i) {
    put_u16(out + 6 + 4 * i, a.dims[i].count);
    put_u16(out + 8 + 4 * i, a.dims[i].stride);
  }
}

bool decode_array(const uint8_t* in, uint32_t size, ArrayDescriptor& a) {
  if (size < ARRAY_DESCRIPTOR_FIXED_SIZE) return false;
  // Resetting first leaves every dimension past total_dims at zero.
  a = ArrayDescriptor{};
  a.own_dims = get_u16(in + 0);
  a.total_dims = get_u16(in + 2);
  a.array_bytes = get_u16(in + 4);
  if (a.total_dims < 1 || a.total_dims > MAX_ARRAY_DIMS) return false;
  // The span must match the declared dimension count exactly: total_dims 3 needs 6 + 4 * 3 = 18
  // bytes, and any other size is refused.
  if (size != array_descriptor_size(a.total_dims)) return false;
  for (uint32_t i = 0; i < a.total_dims; ++i) {
    a.dims[i].count = get_u16(in + 6 + 4 * i);
    a.dims[i].stride = get_u16(in + 8 + 4 * i);
  }
  return true;
}

RecordPrefix decode_record_prefix(const uint8_t* in) { return {in[0], get_u32(in + 1)}; }

void encode_record_prefix(const RecordPrefix& prefix, uint8_t* out) {
  out[0] = prefix.status;
  put_u32(out + 1, prefix.link);
}

std::string key_file_extension(unsigned key_number) {
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string ext = "K00";
  // The number is written as two base-36 digits. Key 37 gives 37 / 36 = 1 and 37 % 36 = 1, so
  // "K11". From 1296 on, the high digit wraps because it is taken mod 36.
  ext[1] = digits[(key_number / 36) % 36];
  ext[2] = digits[key_number % 36];
  return ext;
}

std::string fixed_text(const char* field, size_t width) {
  // The view spans exactly width bytes, so the field needs no terminating zero.
  return std::string(trimmed_field(std::string_view(field, width)));
}

}  // namespace tvor
