// Formatting a value through a compiled picture.
#pragma once

#include <string>
#include <string_view>

#include "values/picture.h"

namespace tvor {

// Writes exactly picture.width characters and a terminating zero to output
// (which must hold width + 1 bytes). The value is text: a decimal number
// (integer, or real in general format with an optional exponent) for numeric,
// scientific and pattern pictures, a date or time serial for date and time
// pictures, any text for string pictures; it ends at its first zero byte.
// Never fails: unreadable numbers show as 0 (numeric) or blanks (scientific),
// values too large show asterisks, invalid dates and times bare separators.
void format_value(std::string_view value, const Picture& picture, char* output);

// The same, returning the picture.width characters.
std::string format_value(std::string_view value, const Picture& picture);

}  // namespace tvor
