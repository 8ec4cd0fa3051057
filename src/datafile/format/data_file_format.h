// datafile/format: The file formats of a data file family and their reading and
// writing: data file header and records, key file pages, memo blocks, the
// FileControl, opening, record access, owner key.
//
// The data file: header, descriptor area and records.
//
// File order: DataFileHeader (85 bytes at 0); field_count FieldDescriptors;
// key_count keys, each a KeyDescriptor followed by its part_count KeyParts;
// picture_count PictureEntries; array_count ArrayDescriptors; then, from
// data_offset, record_count records of record_length bytes. Nothing follows the
// last record. All numbers little-endian.
//
// DataFileHeader (85 bytes)
//   off  size  field
//   0    2     signature        0x3343 (0x3243: older format, refused)
//   2    2     file_flags       FILE_* bits
//   4    1     key_count
//   5    4     record_count     deleted records included
//   9    4     deleted_count
//   13   2     field_count
//   15   2     picture_count
//   17   2     array_count
//   19   2     record_length    record data size + 5 (prefix)
//   21   4     data_offset      85 + size of the descriptor area
//   25   4     last_live
//   29   4     first_live
//   33   4     deleted_head     most recently deleted record, 0 when none
//   37   12    record_label
//   49   12    memo_label
//   61   3     file_prefix
//   64   3     record_prefix
//   67   2     memo_size        n of MEMO(n), 0 without memo
//   69   6     reserved         written as zero
//   75   4     created_time     hundredths since midnight + 1
//   79   4     created_date     standard date
//   83   2     header_checksum  with FILE_OWNER only: byte sum with this field 0
//
// FieldDescriptor (27 bytes)
//   0 1 field_type | 1 16 name | 17 2 field_offset | 19 2 field_length |
//   21 1 int_digits | 22 1 decimal_places | 23 2 dim_index | 25 2 picture_number
//
// KeyDescriptor (19 bytes)
//   0 1 part_count | 1 16 label | 17 1 key_flags | 18 1 key_length
//
// KeyPart (6 bytes)
//   0 1 field_type | 1 2 field_number | 3 2 field_offset | 5 1 field_length
//
// PictureEntry: 2 length L (<= 256) | L bytes of picture text, the last one 0
//
// ArrayDescriptor (6 + 4 * total_dims bytes)
//   0 2 own_dims | 2 2 total_dims (1..4) | 4 2 array_bytes |
//   6 + 4i: 2 count, 2 stride   (outermost first)
//
// Record (record_length bytes)
//   0 1 status (0x01 live, 0x11 deleted) | 1 4 link | 5 .. data
//   link: first memo block of a live record; previous deleted record of a
//   deleted one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "values/field_types.h"

namespace tvor {

constexpr uint16_t DATA_FILE_SIGNATURE = 0x3343;
constexpr uint16_t OLD_FORMAT_SIGNATURE = 0x3243;

constexpr uint32_t HEADER_SIZE = 85;
constexpr uint32_t HEADER_SCRAMBLE_START = 4;  // signature and flags stay plain
constexpr uint32_t HEADER_CHECKSUM_OFFSET = 83;
constexpr uint32_t FIELD_DESCRIPTOR_SIZE = 27;
constexpr uint32_t KEY_DESCRIPTOR_SIZE = 19;
constexpr uint32_t KEY_PART_SIZE = 6;
constexpr uint32_t ARRAY_DESCRIPTOR_FIXED_SIZE = 6;
constexpr uint32_t ARRAY_DIM_SIZE = 4;
constexpr uint32_t MAX_ARRAY_DIMS = 4;
constexpr uint32_t MAX_PICTURE_LENGTH = 256;
constexpr uint32_t RECORD_PREFIX_SIZE = 5;

constexpr uint16_t FILE_LOCKED = 0x01;
constexpr uint16_t FILE_OWNER = 0x02;
constexpr uint16_t FILE_ENCRYPT = 0x04;
constexpr uint16_t FILE_MEMO = 0x08;
constexpr uint16_t FILE_COMPRESSED = 0x10;
constexpr uint16_t FILE_RECLAIM = 0x20;
constexpr uint16_t FILE_PROTECT = 0x40;
constexpr uint16_t FILE_CREATE = 0x80;

constexpr uint8_t KEY_KIND_MASK = 0x0F;  // 0 KEY, 1 INDEX
constexpr uint8_t KEY_DUP = 0x10;
constexpr uint8_t KEY_NOCASE = 0x20;
constexpr uint8_t KEY_NOT_OPT = 0x40;

constexpr uint8_t RECORD_LIVE = 0x01;
constexpr uint8_t RECORD_DELETED_BIT = 0x10;
constexpr uint8_t RECORD_DELETED = 0x11;

struct DataFileHeader {
  uint16_t signature = DATA_FILE_SIGNATURE;
  uint16_t file_flags = 0;
  uint8_t key_count = 0;
  uint32_t record_count = 0;
  uint32_t deleted_count = 0;
  uint16_t field_count = 0;
  uint16_t picture_count = 0;
  uint16_t array_count = 0;
  uint16_t record_length = RECORD_PREFIX_SIZE;
  uint32_t data_offset = HEADER_SIZE;
  uint32_t last_live = 0;
  uint32_t first_live = 0;
  uint32_t deleted_head = 0;
  // Zero bytes when the declaration has no such label or prefix.
  char record_label[12] = {};
  char memo_label[12] = {};
  char file_prefix[3] = {};
  char record_prefix[3] = {};
  uint16_t memo_size = 0;
  uint32_t created_time = 0;
  uint32_t created_date = 0;
  uint16_t header_checksum = 0;
};

void encode_header(const DataFileHeader& header, uint8_t* out);  // HEADER_SIZE bytes
DataFileHeader decode_header(const uint8_t* in);

// Sum of the 85 header bytes as unsigned bytes, carries dropped, taken with the
// checksum field counted as zero.
uint16_t header_byte_sum(const uint8_t* header_bytes);

struct FieldDescriptor {
  uint8_t field_type = 0;
  char name[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  uint16_t field_offset = 0;
  uint16_t field_length = 0;
  uint8_t int_digits = 0;
  uint8_t decimal_places = 0;
  uint16_t dim_index = 0;
  uint16_t picture_number = 0;
};
void encode_field(const FieldDescriptor& field, uint8_t* out);  // 27 bytes
FieldDescriptor decode_field(const uint8_t* in);

struct KeyDescriptor {
  uint8_t part_count = 0;
  char label[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  uint8_t key_flags = 0;
  uint8_t key_length = 0;
};
void encode_key(const KeyDescriptor& key, uint8_t* out);  // 19 bytes
KeyDescriptor decode_key(const uint8_t* in);

struct KeyPart {
  uint8_t field_type = 0;
  uint16_t field_number = 0;
  uint16_t field_offset = 0;
  uint8_t field_length = 0;
};
void encode_key_part(const KeyPart& part, uint8_t* out);  // 6 bytes
KeyPart decode_key_part(const uint8_t* in);

struct ArrayDim {
  uint16_t count = 0;
  uint16_t stride = 0;
};
struct ArrayDescriptor {
  uint16_t own_dims = 0;
  uint16_t total_dims = 0;
  uint16_t array_bytes = 0;
  ArrayDim dims[MAX_ARRAY_DIMS];
};
inline uint32_t array_descriptor_size(uint16_t total_dims) {
  return ARRAY_DESCRIPTOR_FIXED_SIZE + ARRAY_DIM_SIZE * total_dims;
}
// Writes array_descriptor_size(total_dims) bytes; total_dims must be 1..4.
void encode_array(const ArrayDescriptor& array, uint8_t* out);
// Decodes `size` bytes; false when the size does not match a descriptor of 1..4 dims.
bool decode_array(const uint8_t* in, uint32_t size, ArrayDescriptor& array);

struct RecordPrefix {
  uint8_t status = RECORD_LIVE;
  uint32_t link = 0;
};
RecordPrefix decode_record_prefix(const uint8_t* in);
void encode_record_prefix(const RecordPrefix& prefix, uint8_t* out);
inline bool record_is_deleted(const uint8_t* record) {
  return (record[0] & RECORD_DELETED_BIT) != 0;
}

// Offset of record n (1-based).
inline uint64_t record_offset(const DataFileHeader& header, uint32_t n) {
  return header.data_offset + static_cast<uint64_t>(n - 1) * header.record_length;
}

// Bytes a packed DECIMAL of the given digits occupies.
inline uint32_t decimal_bytes(uint8_t int_digits, uint8_t decimal_places) {
  return (static_cast<uint32_t>(int_digits) + decimal_places) / 2 + 1;
}

// Extension of the n-th key's file: "K" and n as two base-36 digits ("K01", "K0A", "K10").
std::string key_file_extension(unsigned key_number);

// Blank-padded fixed text field to a trimmed std::string.
std::string fixed_text(const char* field, size_t width);

}  // namespace tvor
