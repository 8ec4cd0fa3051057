/*
 * Maps letter case through the options block's alphabets: a letter's position in one alphabet
 * picks the letter at the same position in the other.
 */
#include "runtime/text/letter_case.h"

#include <algorithm>
#include <cstring>

#include "runtime/startup/options_block.h"

namespace tvor {
namespace {

uint8_t partner(uint8_t c, const char* from, size_t from_size, const char* to, size_t to_size) {
  // Only up to the shorter alphabet, each cut at its terminator or slot end, is searched. The
  // first match wins and an unmatched byte comes back unchanged; with the defaults 'q' sits at 16
  // and becomes 'Q'.
  size_t n = std::min(strnlen(from, from_size), strnlen(to, to_size));
  for (size_t i = 0; i < n; ++i)
    if (static_cast<uint8_t>(from[i]) == c) return static_cast<uint8_t>(to[i]);
  return c;
}

}  // namespace

uint8_t letter_upper(uint8_t c) {
  const OptionsBlock& o = options_block();
  return partner(c, o.lower_alphabet, sizeof o.lower_alphabet, o.upper_alphabet,
                 sizeof o.upper_alphabet);
}

uint8_t letter_lower(uint8_t c) {
  const OptionsBlock& o = options_block();
  return partner(c, o.upper_alphabet, sizeof o.upper_alphabet, o.lower_alphabet,
                 sizeof o.lower_alphabet);
}

}  // namespace tvor
