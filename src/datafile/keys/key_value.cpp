#include "datafile/keys/key_value.h"

#include <algorithm>
#include <cstring>

#include "platform/coding.h"
#include "runtime/startup/options_block.h"
#include "values/text_utils.h"

namespace tvor {
namespace {

// NOCASE text is upper-cased as the runtime upper-cases it.
uint8_t runtime_upper(uint8_t c) {
  return static_cast<uint8_t>(to_upper(static_cast<char>(c)));
}

uint8_t ascii_upper(uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

// Points at the component's bytes; where the record is too short for it, the
// bytes are copied into `spare` and zero-filled.
const uint8_t* component_bytes(const KeyPart& part, const uint8_t* data, uint32_t length,
                               uint8_t* spare) {
  const uint32_t offset = part.field_offset;
  if (offset + part.field_length <= length) return data + offset;
  std::memset(spare, 0, part.field_length);
  if (offset < length) std::memcpy(spare, data + offset, length - offset);
  return spare;
}

// The sign rule shared by REAL (after reversing) and DECIMAL: a value with the
// top bit set is negative and has every bit inverted; any other gets the bit.
void order_signed_magnitude(uint8_t* b, uint32_t n) {
  if (n == 0) return;
  if (b[0] & 0x80) {
    for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(~b[i]);
  } else {
    b[0] |= 0x80;
  }
}

void copy_reversed(const uint8_t* from, uint32_t n, uint8_t* to) {
  for (uint32_t i = 0; i < n; ++i) to[i] = from[n - 1 - i];
}

// Copies n bytes eight at a time, the last eight overlapping those before:
// key components are short, and a general copy costs more to start than to
// do.
void copy_component(uint8_t* to, const uint8_t* from, uint32_t n) {
  if (n < 8) {
    for (uint32_t i = 0; i < n; ++i) to[i] = from[i];
    return;
  }
  for (uint32_t i = 0; i + 8 < n; i += 8) put_u64(to + i, get_u64(from + i));
  put_u64(to + n - 8, get_u64(from + n - 8));
}

// Eight bytes, each below 0x80, with a..z made A..Z: a byte plus 0x1F
// reaches 0x80 from 'a' on, a byte plus 0x05 from past 'z' on, and neither
// sum carries into the next byte.
uint64_t ascii_upper_8(uint64_t x) {
  constexpr uint64_t ONES = 0x0101010101010101ull;
  const uint64_t from_a = x + ONES * (0x80 - 'a');
  const uint64_t past_z = x + ONES * (0x80 - 'z' - 1);
  return x ^ ((from_a & ~past_z & ONES * 0x80) >> 2);
}

constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;

bool all_zero(const uint8_t* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

uint32_t output_length(const KeyPart& part) {
  switch (part.field_type & 0x0F) {
    case FT_STRING:
    case FT_PICTURE:
    case FT_GROUP:
      return std::min<uint32_t>(part.field_length, MAX_TEXT_KEY_COMPONENT);
    default:
      return part.field_length;
  }
}

}  // namespace

KeyCollation builder_collation(const uint8_t* table) {
  KeyCollation collation;
  collation.table = table ? table : options_block().collation;
  collation.upper = runtime_upper;
  return collation;
}

KeyShape::KeyShape(const KeyDescriptor& key, const KeyPart* parts, const KeyCollation& collation)
    : parts_(parts, parts + key.part_count), key_length_(key.key_length) {
  const bool nocase = (key.key_flags & KEY_NOCASE) != 0;
  for (unsigned c = 0; c < 256; ++c) {
    uint8_t b = static_cast<uint8_t>(c);
    if (nocase) b = collation.upper ? collation.upper(b) : ascii_upper(b);
    text_map_[c] = collation.table ? collation.table[b] : b;
    if (text_map_[c] != c) text_unmapped_ = false;
  }
  ascii_upper_below_80_ = true;
  for (unsigned c = 0; c < 0x80; ++c)
    if (text_map_[c] != ascii_upper(static_cast<uint8_t>(c))) ascii_upper_below_80_ = false;
  for (const KeyPart& part : parts_) component_bytes_ += output_length(part);
  scratch_.assign(std::max(component_bytes_, key_length_), 0);
}

void KeyShape::build(const uint8_t* data, uint32_t data_length, uint8_t* out) const {
  // Components are laid out in scratch when they do not fit the key exactly.
  uint8_t* to = component_bytes_ == key_length_ ? out : scratch_.data();
  uint8_t* at = to;
  uint8_t spare[256];
  for (const KeyPart& part : parts_) {
    const uint8_t* b = component_bytes(part, data, data_length, spare);
    const uint32_t n = output_length(part);
    switch (part.field_type & 0x0F) {
      case FT_LONG:
      case FT_SHORT:
        // The usual widths in one load and store each.
        if (n == 4) {
          put_u32_be(at, get_u32(b) ^ 0x80000000u);
        } else if (n == 2) {
          put_u16_be(at, static_cast<uint16_t>(get_u16(b) ^ 0x8000u));
        } else {
          copy_reversed(b, n, at);
          if (n != 0) at[0] ^= 0x80;
        }
        break;
      case FT_REAL:
        if (n == 8) {
          const uint64_t bits = get_u64(b);
          put_u64_be(at, bits >> 63 ? ~bits : bits | (uint64_t{1} << 63));
        } else {
          copy_reversed(b, n, at);
          order_signed_magnitude(at, n);
        }
        break;
      case FT_DECIMAL:
        copy_component(at, b, n);
        order_signed_magnitude(at, n);
        break;
      case FT_STRING:
      case FT_PICTURE:
      case FT_GROUP:
        if (text_unmapped_) {
          copy_component(at, b, n);
        } else if (ascii_upper_below_80_ && n >= 8 && (get_u64(b) & HIGH_BITS) == 0) {
          // Eight bytes at a time while they are all below 0x80; the last
          // eight overlap those before, mapped again from the same bytes.
          uint32_t i = 0;
          for (; i + 8 <= n; i += 8) {
            const uint64_t x = get_u64(b + i);
            if (x & HIGH_BITS) break;
            put_u64(at + i, ascii_upper_8(x));
          }
          if (i < n) {
            const uint64_t last = get_u64(b + n - 8);
            if (i + 8 > n && (last & HIGH_BITS) == 0) {
              put_u64(at + n - 8, ascii_upper_8(last));
            } else {
              for (; i < n; ++i) at[i] = text_map_[b[i]];
            }
          }
        } else {
          for (uint32_t i = 0; i < n; ++i) at[i] = text_map_[b[i]];
        }
        break;
      default:  // FT_BYTE and anything unknown: as stored
        copy_component(at, b, n);
        break;
    }
    at += n;
  }
  if (to == out) return;
  if (component_bytes_ < key_length_)
    std::memset(to + component_bytes_, 0, key_length_ - component_bytes_);
  std::memcpy(out, to, key_length_);
}

bool KeyShape::is_null(const uint8_t* data, uint32_t data_length) const {
  uint8_t spare[256];
  for (const KeyPart& part : parts_) {
    const uint8_t* b = component_bytes(part, data, data_length, spare);
    const uint32_t n = part.field_length;
    switch (part.field_type & 0x0F) {
      case FT_STRING:
      case FT_PICTURE:
      case FT_GROUP:
        for (uint32_t i = 0; i < n && b[i] != 0; ++i) {
          if (b[i] != ' ') return false;
        }
        break;
      case FT_REAL:
        if (n == sizeof(double)) {
          if (get_f64(b) != 0.0) return false;
        } else if (!all_zero(b, n)) {
          return false;
        }
        break;
      case FT_DECIMAL:
        // Zero with the sign bit clear; a negative zero is not null.
        if (n != 0 && (b[0] != 0 || !all_zero(b + 1, n - 1))) return false;
        break;
      default:
        if (!all_zero(b, n)) return false;
        break;
    }
  }
  return true;
}

std::vector<uint8_t> make_key_value(const KeyDescriptor& key, const KeyPart* parts,
                                    const uint8_t* data, uint32_t data_length,
                                    const KeyCollation& collation) {
  const KeyShape shape(key, parts, collation);
  std::vector<uint8_t> value(key.key_length);
  shape.build(data, data_length, value.data());
  return value;
}

bool key_is_null(const KeyDescriptor& key, const KeyPart* parts, const uint8_t* data,
                 uint32_t data_length) {
  return KeyShape(key, parts, {}).is_null(data, data_length);
}

}  // namespace tvor
