// The number texts that pass between pictures, fields and the formatter:
// "-1234.5", "12-", "1.5E+20". Shared by the formatter's numeric, scientific
// and pattern kinds.
#pragma once

#include <string>
#include <string_view>

namespace tvor {

// A decimal number as its significant digits and the place of its point:
// the value is 0.digits x 10^point. digits has no leading zeros; an empty
// digits (or one of zeros only) is the value zero.
struct NumberText {
  bool negative = false;
  std::string digits;
  long point = 0;
};

// Exponents are held to this size: anything beyond is far past any picture
// (255 positions) and reads as too large or as zero without further work.
constexpr long NUMBER_TEXT_EXPONENT_LIMIT = 100000;

// Reads "-", digits with at most one ".", a "-" after the digits instead of
// before, and an exponent "E"/"e" with optional sign. Returns false (and zero)
// when the text does not read that way. The text must be trimmed already.
bool read_number_text(std::string_view text, NumberText& out);

// True when the number is zero.
bool number_is_zero(const NumberText& number);

}  // namespace tvor
