/*
 * Builds a 16-bit owner key from an owner ID and xors byte ranges with it. owner_seed supplies the
 * starting value, and make_owner_key adds the ID's words onto it.
 */
#include "datafile/format/owner_key.h"

#include <cerrno>
#include <cstdlib>

#include "platform/coding.h"
#include "platform/host_env.h"

namespace tvor {

uint16_t owner_seed() {
  const auto seed = host_env("TVOR_OWNER_SEED");
  if (!seed || seed->empty()) return DEFAULT_OWNER_SEED;
  const char* text = seed->c_str();
  char* end = nullptr;
  errno = 0;
  // Base 0 lets strtoul read decimal, 0x hex or leading-0 octal; leftover characters, an overflow
  // or a value above 0xFFFF fall back to the default.
  unsigned long value = std::strtoul(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || value > 0xFFFF) return DEFAULT_OWNER_SEED;
  return static_cast<uint16_t>(value);
}

uint16_t make_owner_key(std::string_view owner_id) {
  while (!owner_id.empty() && owner_id.back() == ' ') owner_id.remove_suffix(1);
  uint16_t key = owner_seed();
  // i + 1 < size stops before an odd last character: for "ABC" only the word made of "AB" is
  // added.
  for (size_t i = 0; i + 1 < owner_id.size(); i += 2) {
    const uint16_t word = get_u16(reinterpret_cast<const uint8_t*>(owner_id.data() + i));
    key = static_cast<uint16_t>(key + word);
  }
  return key;
}

void scramble(uint16_t key, uint8_t* bytes, size_t size) {
  const uint8_t lo = static_cast<uint8_t>(key);
  const uint8_t hi = static_cast<uint8_t>(key >> 8);
  // lo goes to even offsets and hi to odd ones, matching the key's little-endian byte order.
  for (size_t i = 0; i + 1 < size; i += 2) {
    bytes[i] ^= lo;
    bytes[i + 1] ^= hi;
  }
}

}  // namespace tvor
