// Packed DECIMAL fields and rounding to a multiple of a unit.
//
// A DECIMAL of I integer and D decimal digits takes decimal_size(I, D) bytes:
//
//   byte 0     bit 7: sign (1 negative); bits 4-6: 0; bits 0-3: first digit
//   byte 1..   two digits each, the more significant in the high nibble
//   last byte  low nibble 0 when I + D is even (it carries no digit)
//
// Digits run from the most significant integer digit to the last decimal
// digit. Zero is always stored with the sign bit clear.
// Example: I = 3, D = 2 stores -123.45 as 81 23 45.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvor {

// floor((I + D) / 2) + 1. Negative counts are taken as 0.
size_t decimal_size(int integer_digits, int decimal_digits);

// Writes x as a DECIMAL of I integer and D decimal digits into out
// (decimal_size(I, D) bytes). Rounds half away from zero by adding half a unit
// in binary, so 2.675 with D = 2 may give 2.67. Digits above the field are
// dropped without notice. Non-finite x stores zero.
void pack_decimal(double x, uint8_t* out, int integer_digits, int decimal_digits);

// The value of a DECIMAL, rounded to a multiple of 10^-D. A nibble above 9
// counts at its face value.
double unpack_decimal(const uint8_t* in, int integer_digits, int decimal_digits);

// x rounded half away from zero to the nearest multiple of unit; 0 when unit
// or x is 0.
double round_to_multiple(double x, double unit);

}  // namespace tvor
