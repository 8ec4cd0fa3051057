// Narrowing between the numeric field types and reading and writing numeric
// text. Conversions never fail: numbers that do not fit wrap as stated, text
// that does not read sets an error indicator the caller may turn into 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvor {

// Truncates toward zero, keeps the low 32 bits and sets bit 31 to the sign of
// x: exact inside the LONG range, else the magnitude wraps modulo 2^31 with the
// sign kept (3,000,000,000 gives 852,516,352). NaN, infinities and values
// beyond the 64-bit range give 0.
int32_t real_to_long(double x);

// Keeps the low 16 bits and sets bit 15 to the sign of v (70,000 gives 4,464).
int16_t long_to_short(int32_t v);

// The BYTE of a LONG or SHORT: its low 8 bits (300 gives 44, -1 gives 255).
uint8_t long_to_byte(int32_t v);

// The SHORT and BYTE of a REAL, through real_to_long and long_to_short.
int16_t real_to_short(double x);
uint8_t real_to_byte(double x);

// Reads a LONG. Upper-cases, drops trailing blanks; a last letter B, H or O
// selects binary, hexadecimal or octal; skips leading blanks; takes one "+" or
// "-". *error (when given) is set when a character outside the radix's digits
// stands before the end, when the decimal text ends in a non-digit, when the
// text is only a radix letter (result 0), or when the value reaches 2^31
// (result: the value reached so far). Empty text gives 0 without error.
int32_t text_to_long(std::string_view text, bool* error = nullptr);

// Reads a REAL from at most 99 characters. Trailing blanks dropped; a last "E"
// is an error (0); a last B, H or O reads an unsigned whole number in that
// radix; else a decimal real (leading blanks, sign, digits, point, fraction,
// exponent). *error when characters are left over; *real_literal when the
// decimal text holds "." or "E". Empty text gives 0. A decimal text too large
// for a double gives an infinity, as the C library does.
double text_to_real(std::string_view text, bool* error = nullptr, bool* real_literal = nullptr);

// x in the general format with 14 significant digits ("1234.5", "-7",
// "1e+20", "1e-05"); non-finite values give "inf", "-inf" or "nan".
std::string real_to_text(double x);

// Room real_to_chars needs, the terminating zero included.
constexpr size_t REAL_TEXT_SIZE = 32;

// real_to_text into out (REAL_TEXT_SIZE bytes), zero-terminated, without a
// heap string. Returns the length.
size_t real_to_chars(double x, char* out);

}  // namespace tvor
