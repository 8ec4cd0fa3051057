// Case of single letters through the national alphabets of the OptionsBlock:
// the n-th upper-case letter pairs with the n-th lower-case letter.
#pragma once

#include <cstdint>

namespace tvor {

// The upper-case (lower-case) partner of c, or c itself.
uint8_t letter_upper(uint8_t c);
uint8_t letter_lower(uint8_t c);

}  // namespace tvor
