// Key values: the components of a key, transformed so that comparing them as
// unsigned bytes gives the order of the values.
//   LONG, SHORT   most significant byte first, its top bit inverted
//   BYTE          as it is
//   REAL          big-endian double; non-negative: top bit set; negative: all bits inverted
//   DECIMAL       packed bytes; non-negative: bit 7 set; negative: every byte inverted
//   STRING, PICTURE, GROUP  first 250 characters, upper-cased with KEY_NOCASE,
//                 then through the collation table
#pragma once

#include <cstdint>
#include <vector>

#include "datafile/data_file_format.h"

namespace tvor {

constexpr uint32_t MAX_TEXT_KEY_COMPONENT = 250;

struct KeyCollation {
  const uint8_t* table = nullptr;         // 256 entries; identity when null
  uint8_t (*upper)(uint8_t) = nullptr;    // upper-casing for NOCASE; ASCII when null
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
