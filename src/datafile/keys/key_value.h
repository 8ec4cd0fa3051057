// Key values: the components of a key, transformed so that comparing them as
// unsigned bytes gives the order of the values.
//   LONG, SHORT   most significant byte first, its top bit inverted
//   BYTE          as it is
//   REAL          big-endian double; non-negative: top bit set; negative: all bits inverted
//   DECIMAL       packed bytes; non-negative: bit 7 set; negative: every byte inverted
//   STRING, PICTURE, GROUP  first 250 characters, upper-cased with KEY_NOCASE,
//                 then through the collation table
// The components follow one another in declaration order; the value is cut or
// zero-filled to key_length.
#pragma once

#include <cstdint>
#include <vector>

#include "datafile/format/data_file_format.h"

namespace tvor {

constexpr uint32_t MAX_TEXT_KEY_COMPONENT = 250;

struct KeyCollation {
  const uint8_t* table = nullptr;       // 256 entries; identity when null
  uint8_t (*upper)(uint8_t) = nullptr;  // upper-casing for NOCASE; ASCII when null
};

// The collation key files are built and checked with: `table` (256 entries),
// or the runtime's table when null; NOCASE text upper-cased as the runtime
// does it.
KeyCollation builder_collation(const uint8_t* table = nullptr);

// A key made ready for building the values of many records: the parts and the
// one byte map text components go through (upper case for NOCASE, then the
// collation table).
class KeyShape {
 public:
  KeyShape(const KeyDescriptor& key, const KeyPart* parts, const KeyCollation& collation);

  uint32_t key_length() const { return key_length_; }

  // Writes key_length() bytes of the key value of the record data (the bytes
  // after the prefix, unscrambled) to out. Components reaching outside the
  // data count as zero bytes.
  void build(const uint8_t* data, uint32_t data_length, uint8_t* out) const;

  // True when every component is null: numbers zero (REAL: +0 or -0; DECIMAL:
  // a non-negative zero), texts blank up to their first zero byte.
  bool is_null(const uint8_t* data, uint32_t data_length) const;

 private:
  std::vector<KeyPart> parts_;
  uint32_t key_length_ = 0;
  uint32_t component_bytes_ = 0;  // what the components add up to
  uint8_t text_map_[256];
  bool text_unmapped_ = true;  // the map changes no byte: texts are copied
  // The map takes bytes below 0x80 to their ASCII upper case (NOCASE with
  // the collation leaving them alone): such bytes are mapped eight at a time.
  bool ascii_upper_below_80_ = false;
  mutable std::vector<uint8_t> scratch_;
};

// Builds the key value of `key` from record data (the bytes after the prefix,
// unscrambled). Components reaching outside the data count as zero bytes.
// Returns key.key_length bytes.
std::vector<uint8_t> make_key_value(const KeyDescriptor& key, const KeyPart* parts,
                                    const uint8_t* data, uint32_t data_length,
                                    const KeyCollation& collation);

// True when every component of the key is null: numbers zero (DECIMAL a
// non-negative zero), texts blank up to their first zero byte. Such records are
// left out of keys declared OPT.
bool key_is_null(const KeyDescriptor& key, const KeyPart* parts, const uint8_t* data,
                 uint32_t data_length);

}  // namespace tvor
