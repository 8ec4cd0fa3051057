// The compiler's output tables and their records, byte for byte.
//
// decl_list (variable-size list): one FileDecl, then `field_count` FieldDecls
// in declaration order (a GROUP before its members), then `key_count` KeyDecls.
// dim_list (variable-size list): one DimDecl per FieldDecl with a dim_index, in
// FieldDecl order. file_label_list (fixed-size list, 13 bytes): every FILE label
// of at most 12 characters met, NUL-terminated.
//
// FileDecl (383 bytes):
//   +0   file_name      78  DOS name, blank-padded; all blanks for NAME(variable)
//   +78  (zero)          1
//   +79  record_label   16  blank-padded; 16 zero bytes without a RECORD label
//   +95  memo_label     16  blank-padded; zeros without MEMO
//   +111 file_flags     u16 FILE_OWNER 0x02, FILE_ENCRYPT 0x04, FILE_MEMO 0x08,
//                           FILE_RECLAIM 0x20, FILE_PROTECT 0x40, FILE_CREATE 0x80
//   +113 record_size    u16
//   +115 key_count      u8
//   +116 field_count    u16
//   +118 memo_size      u16
//   +120 file_prefix     3  blank-padded, no colon; zeros without PRE
//   +123 record_prefix   3  PRE of the RECORD itself; zeros without
//   +126 owner_id      255  decoded OWNER text, or the OWNER name NUL-terminated
//   +381 owner_len      u16 0 for OWNER(name) and without OWNER
//
// FieldDecl (26 bytes + picture length including its '@'):
//   +0   name           16  "PRE:LABEL" NUL-terminated when shorter; 16 blanks unlabelled
//   +16  field_type     u8  FT_ codes below
//   +17  field_offset   u16 from the record start (first element of an array)
//   +19  field_length   u16 one element; a GROUP: one group element
//   +21  int_digits     u8  DECIMAL only
//   +22  decimal_places u8  DECIMAL only
//   +23  dim_index      u16 1-based position in dim_list; 0 none
//   +25  picture_text   NUL-terminated picture without '@' (FT_PICTURE), else ""
//
// KeyDecl (512 bytes; readers use the first 20 + 2 * part_count):
//   +0   label          16  as written, blank-padded, without the FILE's prefix
//   +16  key_flags      u8  0 KEY / 1 INDEX in the low nibble; KEY_DUP 0x10,
//                           KEY_NOCASE 0x20, KEY_NOT_OPT 0x40
//   +17  key_length     u16 sum of the parts' field_length (<= 245)
//   +19  part_count     u8
//   +20  key_parts      u16 each: the part's field number (1-based FieldDecl position)
//
// DimDecl (8 + 4 * total_dims bytes):
//   +0   total_dims     u16 1..4, enclosing dimensioned groups included
//   +2   own_dims       u16 dimensions the field declares itself
//   +4   reserved       u16 0
//   +6   array_bytes    u16 product of own dimensions times field_length
//   +8   pairs          (count u16, stride u16) outermost group first
// All numbers little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/memory/record_list.h"
#include "values/field_types.h"

namespace tvor {

// file_flags bits of a FileDecl (the same bits as the data file's flags).
constexpr uint16_t DECL_FILE_OWNER = 0x02;
constexpr uint16_t DECL_FILE_ENCRYPT = 0x04;
constexpr uint16_t DECL_FILE_MEMO = 0x08;
constexpr uint16_t DECL_FILE_RECLAIM = 0x20;
constexpr uint16_t DECL_FILE_PROTECT = 0x40;
constexpr uint16_t DECL_FILE_CREATE = 0x80;

constexpr uint8_t DECL_KEY_INDEX = 0x01;
constexpr uint8_t DECL_KEY_DUP = 0x10;
constexpr uint8_t DECL_KEY_NOCASE = 0x20;
constexpr uint8_t DECL_KEY_NOT_OPT = 0x40;

constexpr uint32_t FILE_DECL_SIZE = 383;
constexpr uint32_t FIELD_DECL_BASE_SIZE = 26;
// Where a FieldDecl's length and dim_index lie: the compiler sets both after
// the record is appended (a GROUP's length once its members are read).
constexpr uint32_t FIELD_DECL_LENGTH = 19;
constexpr uint32_t FIELD_DECL_DIM_INDEX = 23;
constexpr uint32_t KEY_DECL_SIZE = 512;
constexpr uint32_t FILE_LABEL_SIZE = 13;
constexpr int MAX_TOTAL_DIMS = 4;
// Components of one KEY or INDEX.
constexpr size_t MAX_KEY_PARTS = 245;

struct FileDecl {
  std::string file_name = std::string(78, ' ');      // exactly 78 bytes
  std::string record_label = std::string(16, '\0');  // exactly 16 bytes
  std::string memo_label = std::string(16, '\0');    // exactly 16 bytes
  uint16_t file_flags = 0;
  uint16_t record_size = 0;
  uint8_t key_count = 0;
  uint16_t field_count = 0;
  uint16_t memo_size = 0;
  std::string file_prefix = std::string(3, '\0');    // exactly 3 bytes
  std::string record_prefix = std::string(3, '\0');  // exactly 3 bytes
  std::string owner_id = std::string(255, '\0');     // exactly 255 bytes
  uint16_t owner_len = 0;
};

struct FieldDecl {
  std::string name = std::string(16, ' ');  // exactly 16 bytes
  uint8_t field_type = 0;
  uint16_t field_offset = 0;
  uint16_t field_length = 0;
  uint8_t int_digits = 0;
  uint8_t decimal_places = 0;
  uint16_t dim_index = 0;
  std::string picture_text;  // without '@'; empty unless FT_PICTURE
  // The name up to its terminator.
  std::string name_text() const;
};

struct KeyDecl {
  std::string label = std::string(16, ' ');  // exactly 16 bytes
  uint8_t key_flags = 0;
  uint16_t key_length = 0;
  std::vector<uint16_t> key_parts;  // part_count = key_parts.size()
};

struct DimDecl {
  uint16_t own_dims = 0;
  uint16_t array_bytes = 0;
  struct Pair {
    uint16_t count;
    uint16_t stride;
  };
  std::vector<Pair> pairs;  // total_dims = pairs.size()
};

std::vector<uint8_t> encode_file_decl(const FileDecl& decl);
std::vector<uint8_t> encode_field_decl(const FieldDecl& decl);
std::vector<uint8_t> encode_key_decl(const KeyDecl& decl);
std::vector<uint8_t> encode_dim_decl(const DimDecl& decl);
// Decoders take the record's bytes; false when the record is too short.
bool decode_file_decl(const uint8_t* bytes, uint32_t size, FileDecl& out);
bool decode_field_decl(const uint8_t* bytes, uint32_t size, FieldDecl& out);
bool decode_key_decl(const uint8_t* bytes, uint32_t size, KeyDecl& out);
bool decode_dim_decl(const uint8_t* bytes, uint32_t size, DimDecl& out);

// The three output lists of a compile, owned by whoever reads them: empty when
// made, released when it goes out of scope (release() gives the memory back
// earlier and may be called any number of times).
struct DeclarationTables {
  VariableList decl_list;
  VariableList dim_list;
  FixedList file_label_list;
  DeclarationTables() { init(); }
  ~DeclarationTables() { release(); }
  DeclarationTables(const DeclarationTables&) = delete;
  DeclarationTables& operator=(const DeclarationTables&) = delete;
  void init();
  void release();
};

// The decoded contents of decl_list and dim_list.
struct DeclaredFile {
  FileDecl file;
  std::vector<FieldDecl> fields;
  std::vector<KeyDecl> keys;
  std::vector<DimDecl> dims;
};

// Decodes the tables; false when decl_list does not start with a FileDecl or
// holds fewer records than its counts say.
bool read_declared_file(const DeclarationTables& tables, DeclaredFile& out);
// The labels of file_label_list in order.
std::vector<std::string> read_file_labels(const DeclarationTables& tables);

}  // namespace tvor
