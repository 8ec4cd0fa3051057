#include "values/decimal.h"

#include <cmath>
#include <cstring>

#include "values/numbers.h"

namespace tvor {

namespace {

// Nibble k of a DECIMAL: 0 is the low nibble of byte 0, then the high and low
// nibbles of byte 1, and so on.
void put_nibble(uint8_t* out, int k, int digit) {
  const uint8_t d = static_cast<uint8_t>(digit & 0x0F);
  if (k == 0) {
    out[0] = static_cast<uint8_t>((out[0] & 0xF0) | d);
    return;
  }
  uint8_t& byte = out[(k + 1) / 2];
  if (k % 2 == 1) {
    byte = static_cast<uint8_t>((byte & 0x0F) | (d << 4));
  } else {
    byte = static_cast<uint8_t>((byte & 0xF0) | d);
  }
}

int get_nibble(const uint8_t* in, int k) {
  if (k == 0) return in[0] & 0x0F;
  const uint8_t byte = in[(k + 1) / 2];
  return k % 2 == 1 ? byte >> 4 : byte & 0x0F;
}

// A digit computed by floor() of a value below about 10; the low four bits
// are what the field keeps.
int digit_of(double d) {
  if (!(d >= 0.0)) return 0;
  if (d > 15.0) d = 15.0;
  return static_cast<int>(d);
}

}  // namespace

size_t decimal_size(int integer_digits, int decimal_digits) {
  if (integer_digits < 0) integer_digits = 0;
  if (decimal_digits < 0) decimal_digits = 0;
  return static_cast<size_t>((integer_digits + decimal_digits) / 2 + 1);
}

void pack_decimal(double x, uint8_t* out, int integer_digits, int decimal_digits) {
  const int I = integer_digits < 0 ? 0 : integer_digits;
  const int D = decimal_digits < 0 ? 0 : decimal_digits;
  std::memset(out, 0, decimal_size(I, D));
  if (!std::isfinite(x)) return;
  if (x < 0) {
    out[0] = 0x80;
    x = -x;
  }
  const double last_place = std::pow(10.0, -D);
  x += 0.5 * last_place;
  if (x < last_place) {
    out[0] = 0;
    return;
  }
  x = std::fmod(x, std::pow(10.0, I));
  int k = 0;
  bool any_digit = false;
  for (int i = I - 1; i >= 0; --i) {
    const double p = std::pow(10.0, i);
    const double d = std::floor(x / p);
    x -= d * p;
    if (x < 0) x = 0;
    const int digit = digit_of(d);
    any_digit |= (digit & 0x0F) != 0;
    put_nibble(out, k++, digit);
  }
  for (int i = 1; i <= D; ++i) {
    const double p = std::pow(10.0, i);
    const double d = std::floor(x * p);
    x -= d / p;
    if (x < 0) x = 0;
    const int digit = digit_of(d);
    any_digit |= (digit & 0x0F) != 0;
    put_nibble(out, k++, digit);
  }
  // Digits dropped above the field can leave nothing but zeros; zero never
  // carries a sign.
  if (!any_digit) out[0] &= 0x7F;
}

double unpack_decimal(const uint8_t* in, int integer_digits, int decimal_digits) {
  const int I = integer_digits < 0 ? 0 : integer_digits;
  const int D = decimal_digits < 0 ? 0 : decimal_digits;
  double sum = 0.0;
  int k = 0;
  for (int i = I - 1; i >= 0; --i) sum += get_nibble(in, k++) * std::pow(10.0, i);
  for (int i = 1; i <= D; ++i) sum += get_nibble(in, k++) * std::pow(10.0, -i);
  if (in[0] & 0x80) sum = -sum;
  return round_to_multiple(sum, std::pow(10.0, -D));
}

double round_to_multiple(double x, double unit) {
  if (unit == 0.0 || x == 0.0) return 0.0;
  double q = x / unit;
  if (unit < 1.0) {
    // Going through 14-digit text takes off the binary noise of the division.
    q = std::strtod(real_to_text(q * 10.0).c_str(), nullptr);
    q += q >= 0 ? 5.0 : -5.0;
    q = std::trunc(q);
    q = std::trunc(q / 10.0);
  } else {
    q += q >= 0 ? 0.5 : -0.5;
    q = std::trunc(q);
  }
  // A negative value that rounds to nothing is plain zero, not "-0".
  if (q == 0.0) return 0.0;
  return q * unit;
}

}  // namespace tvor
