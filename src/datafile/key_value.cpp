/*
 * Makes key values whose unsigned byte order follows the order of the values, and decides whether
 * a key is all null. Both functions read each component through component_bytes and switch on the
 * low four bits of its field type; make_key_value joins the transformed components into exactly
 * key_length bytes.
 */
#include "datafile/key_value.h"

#include <algorithm>
#include <cstring>

namespace tvor {
namespace {

uint8_t ascii_upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

// The component's bytes, zero-filled where the record is too short.
std::vector<uint8_t> component_bytes(const KeyPart& part, const uint8_t* data, uint32_t length) {
  std::vector<uint8_t> bytes(part.field_length, 0);
  for (uint32_t i = 0; i < part.field_length; ++i) {
    // The offset is widened before adding. For example, offset 10, length 4 and 12 data bytes copy
    // bytes 10 and 11 and leave two zeros.
    uint32_t at = static_cast<uint32_t>(part.field_offset) + i;
    if (at < length) bytes[i] = data[at];
  }
  return bytes;
}

}  // namespace

std::vector<uint8_t> make_key_value(const KeyDescriptor& key, const KeyPart* parts,
                                    const uint8_t* data, uint32_t data_length,
                                    const KeyCollation& collation) {
  std::vector<uint8_t> value;
  value.reserve(key.key_length);
  for (uint32_t p = 0; p < key.part_count; ++p) {
    const KeyPart& part = parts[p];
    std::vector<uint8_t> b = component_bytes(part, data, data_length);
    switch (part.field_type & 0x0F) {
      case FT_LONG:
      case FT_SHORT:
        // Stored least significant byte first, so reversing puts the top byte first. Flipping its
        // sign bit then orders negatives below positives: 1 (01 00 00 00) becomes 80 00 00 01 and
        // -1 becomes 7F FF FF FF.
        std::reverse(b.begin(), b.end());
        if (!b.empty()) b[0] ^= 0x80;
        break;
      case FT_REAL:
        std::reverse(b.begin(), b.end());
        if (!b.empty()) {
          // Negative values order backwards by magnitude, so all their bits are inverted.
          // Non-negative values only gain the top bit, which places them above every negative.
          if (b[0] & 0x80) {
            for (auto& c : b) c = static_cast<uint8_t>(~c);
          } else {
            b[0] |= 0x80;
          }
        }
        break;
      case FT_DECIMAL:
        if (!b.empty()) {
          if (b[0] & 0x80) {
            for (auto& c : b) c = static_cast<uint8_t>(~c);
          } else {
            b[0] |= 0x80;
          }
        }
        break;
      case FT_STRING:
      case FT_PICTURE:
      case FT_GROUP:
        if (b.size() > MAX_TEXT_KEY_COMPONENT) b.resize(MAX_TEXT_KEY_COMPONENT);
        for (auto& c : b) {
          // Upper-casing comes before the table lookup, so under KEY_NOCASE the table sees 'a'
          // (0x61) as 'A' (0x41).
          if (key.key_flags & KEY_NOCASE) c = collation.upper ? collation.upper(c) : ascii_upper(c);
          if (collation.table) c = collation.table[c];
        }
        break;
      default:  // FT_BYTE and anything unknown: as stored
        break;
    }
    value.insert(value.end(), b.begin(), b.end());
  }
  // Pads with zeros when the components are shorter than key_length, and cuts them when they are
  // longer.
  value.resize(key.key_length, 0);
  return value;
}

bool key_is_null(const KeyDescriptor& key, const KeyPart* parts, const uint8_t* data,
                 uint32_t data_length) {
  for (uint32_t p = 0; p < key.part_count; ++p) {
    const KeyPart& part = parts[p];
    std::vector<uint8_t> b = component_bytes(part, data, data_length);
    switch (part.field_type & 0x0F) {
      case FT_STRING:
      case FT_PICTURE:
      case FT_GROUP:
        // Only blanks before the first zero byte are looked at; whatever follows that zero is
        // ignored.
        for (uint8_t c : b) {
          if (c == 0) break;
          if (c != ' ') return false;
        }
        break;
      case FT_REAL: {
        double v = 0;
        if (b.size() == sizeof v) std::memcpy(&v, b.data(), sizeof v);  // host is little-endian
        // -0.0 compares equal to 0.0, so it counts as null here, unlike a DECIMAL negative zero.
        if (v != 0.0) return false;
        break;
      }
      case FT_DECIMAL:
        // Zero with the sign bit clear; a negative zero is not null.
        if (!b.empty() && (b[0] & 0x80)) return false;
        for (size_t i = 0; i < b.size(); ++i) {
          if ((i == 0 ? (b[i] & 0x7F) : b[i]) != 0) return false;
        }
        break;
      default:
        for (uint8_t c : b) {
          if (c != 0) return false;
        }
        break;
    }
  }
  return true;
}

}  // namespace tvor
