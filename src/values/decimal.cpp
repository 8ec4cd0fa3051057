#include "values/decimal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/coding.h"
#include "values/numbers.h"
#include "values/significant_digits.h"

namespace tvor {

namespace {

// Digit counts come from one byte each in a field descriptor.
constexpr int POWER_LIMIT = 255;

// 10^e for -255 <= e <= 255, each the very double std::pow gives, so that a
// lookup and a call never differ in one bit (pow of a negative power of ten is
// not always the nearest double, so these are not written as literals).
class PowersOfTen {
 public:
  PowersOfTen() {
    for (int e = -POWER_LIMIT; e <= POWER_LIMIT; ++e) table_[e + POWER_LIMIT] = std::pow(10.0, e);
  }
  double operator()(int e) const {
    if (e < -POWER_LIMIT || e > POWER_LIMIT) return std::pow(10.0, e);
    return table_[e + POWER_LIMIT];
  }

 private:
  std::array<double, 2 * POWER_LIMIT + 1> table_{};
};

// Asked for by every DECIMAL packed or unpacked: kept in line.
[[gnu::always_inline]] inline const PowersOfTen& powers_of_ten() {
  static const PowersOfTen powers;
  return powers;
}

double ten_to(int e) {
  return powers_of_ten()(e);
}

// Exact powers of ten as doubles and as integers, 10^0 .. 10^22.
constexpr int EXACT_POWER_MAX = 22;
constexpr std::array<double, EXACT_POWER_MAX + 1> EXACT_TEN = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// DECIMALs of at most this many digits, holding fewer than 10^13 units, are
// read back without the general sum (10 times the units stays within the 14
// digits values are rounded through).
constexpr int SHORT_DECIMAL_DIGITS = 13;
constexpr uint64_t SHORT_DECIMAL_LIMIT = 10000000000000u;

// Stores digits (low four bits each) into a DECIMAL whose bytes are clear
// but for the sign: the first in the low nibble of byte 0, then the high and
// low nibbles of byte 1, and so on.
void store_nibbles(uint8_t* out, const uint8_t* digits, int count) {
  if (count <= 0) return;
  out[0] = static_cast<uint8_t>(out[0] | (digits[0] & 0x0F));
  int k = 1;
  uint8_t* byte = out + 1;
  for (; k + 1 < count; k += 2)
    *byte++ = static_cast<uint8_t>((digits[k] & 0x0F) << 4 | (digits[k + 1] & 0x0F));
  if (k < count) *byte = static_cast<uint8_t>((digits[k] & 0x0F) << 4);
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

// Integer digits of x (0 <= x < 10^I) taken one by one in binary: each digit
// is floor(x / 10^i) of the rounded quotient, which just below a power of ten
// can give a digit of 10.
bool integer_digits_in_binary(double& x, uint8_t* digits, int I) {
  bool any_digit = false;
  for (int i = I - 1, k = 0; i >= 0; --i) {
    const double p = ten_to(i);
    const double d = std::floor(x / p);
    x -= d * p;
    if (x < 0) x = 0;
    const int digit = digit_of(d);
    any_digit |= (digit & 0x0F) != 0;
    digits[k++] = static_cast<uint8_t>(digit & 0x0F);
  }
  return any_digit;
}

// The integer digits of x as the binary steps give them, taken from x as a
// whole number: below 2^53 every x - d * 10^i is exact, and a quotient x_i /
// 10^i never rounds up to the next digit, because x_i stays at least one of
// its own units in the last place below that multiple of 10^i, more than the
// half unit of the quotient scaled back. Leaves x as its fraction. False when
// x or the field is too large for that.
bool integer_digits_exact(double& x, uint8_t* digits, int I, bool& any_digit) {
  if (I > 19 || !(x < 9007199254740992.0)) return false;
  const uint64_t whole = static_cast<uint64_t>(x);
  const double fraction = x - static_cast<double>(whole);
  int k = I - 1;
  uint64_t rest = whole;
  for (; k >= 0 && rest > UINT32_MAX; --k) {
    digits[k] = static_cast<uint8_t>(rest % 10);
    rest /= 10;
  }
  // The rest fits 32 bits: two digits per (cheaper) division.
  uint32_t small = static_cast<uint32_t>(rest);
  for (; k >= 1 && small != 0; k -= 2) {
    const uint32_t pair = small % 100;
    small /= 100;
    digits[k] = static_cast<uint8_t>(pair % 10);
    digits[k - 1] = static_cast<uint8_t>(pair / 10);
  }
  if (k >= 0 && small != 0) digits[k--] = static_cast<uint8_t>(small % 10);
  for (; k >= 0; --k) digits[k] = 0;
  any_digit = whole != 0;
  x = fraction;
  return true;
}

// y through 14-digit text and back: the general format written and read by
// the exact, locale-free conversions.
double round_fourteen_digits(double y) {
  const double a = std::fabs(y);
  // The rounded digits N < 2^53 and 10^scale are exact doubles, so one
  // correctly rounded division gives what reading the text back gives.
  if (FourteenDigits r; fourteen_digits(a, r)) {
    const double rounded = static_cast<double>(r.digits) / EXACT_TEN[static_cast<size_t>(r.scale)];
    return y < 0 ? -rounded : rounded;
  }
  char text[40];
  const auto written = std::to_chars(text, text + sizeof text, y, std::chars_format::general, 14);
  double back = 0.0;
  const auto read = std::from_chars(text, written.ptr, back);
  if (read.ec != std::errc{}) {
    *written.ptr = '\0';
    back = std::strtod(text, nullptr);
  }
  return back;
}

// Two digits 0..99 as one packed byte.
constexpr std::array<uint8_t, 100> PACKED_PAIRS = [] {
  std::array<uint8_t, 100> pairs{};
  for (int v = 0; v < 100; ++v)
    pairs[static_cast<size_t>(v)] = static_cast<uint8_t>(v / 10 << 4 | v % 10);
  return pairs;
}();

// The digits of a DECIMAL of at most 18 digits, worked out as the general
// path does (the fraction's digits by the same steps in binary), gathered
// into one whole number and packed two at a time. x is below the field's
// limit; out is clear but for the sign. False, with out untouched, when x
// is too large for whole digits or a fraction step gave a digit above 9:
// the general path then packs it.
bool pack_short(double x, uint8_t* out, int I, int D, const PowersOfTen& ten) {
  const int count = I + D;
  if (count > 18 || !(x < 9007199254740992.0)) return false;
  const uint64_t whole = static_cast<uint64_t>(x);
  x -= static_cast<double>(whole);
  uint64_t n = whole;
  // The steps below give the digits of x * 10^D taken whole, unless a
  // rounding error of theirs (at most about (D + 1) * 2^-52 * 10^D, below
  // 3e-6 for D <= 9) carries a product across a whole number: so when
  // x * 10^D lies well inside its unit, that whole number is the digits.
  constexpr double EDGE = 1e-4;
  bool stepped = true;
  if (D <= 9) {
    const double scaled = x * ten(D);  // below 10^9
    const double digits = static_cast<double>(static_cast<int64_t>(scaled));
    const double fraction = scaled - digits;
    if (fraction > EDGE && fraction < 1.0 - EDGE) {
      n = n * static_cast<uint64_t>(EXACT_TEN[static_cast<size_t>(D)]) +
          static_cast<uint64_t>(digits);
      stepped = false;
    }
  }
  for (int i = 1; stepped && i <= D; ++i) {
    const double p = ten(i);
    // x stays in [0, 1) and p at most 10^18: the product is below 2^63,
    // where dropping the fraction through a 64-bit integer is floor().
    const double d = static_cast<double>(static_cast<int64_t>(x * p));
    if (i < D) {
      x -= d / p;
      if (x < 0) x = 0;
    }
    const int digit = digit_of(d) & 0x0F;
    if (digit > 9) return false;
    n = n * 10 + static_cast<uint64_t>(digit);
  }
  // Digit k lies in byte (k + 1) / 2: the first alone in byte 0's low
  // nibble, then two to a byte; an even count leaves the last low nibble 0.
  const uint8_t sign = n == 0 ? 0 : static_cast<uint8_t>(out[0] & 0x80);
  uint64_t rest = n;
  int byte = count / 2;
  if (count % 2 == 0 && count > 0) {
    out[byte--] = static_cast<uint8_t>(rest % 10 << 4);
    rest /= 10;
  }
  for (; byte >= 1; --byte) {
    out[byte] = PACKED_PAIRS[rest % 100];
    rest /= 100;
  }
  out[0] = static_cast<uint8_t>(sign | (count > 0 ? rest % 10 : 0));
  return true;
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
  const PowersOfTen& ten = powers_of_ten();
  // Most DECIMALs take a few bytes: cleared without a call.
  const size_t size = decimal_size(I, D);
  if (size >= 4 && size <= 8) {
    put_u32(out, 0);
    put_u32(out + size - 4, 0);
  } else {
    std::memset(out, 0, size);
  }
  if (!std::isfinite(x)) return;
  if (x < 0) {
    out[0] = 0x80;
    x = -x;
  }
  const double last_place = ten(-D);
  x += 0.5 * last_place;
  if (x < last_place) {
    out[0] = 0;
    return;
  }
  // fmod of a smaller x is x itself.
  const double field_limit = ten(I);
  if (x >= field_limit) x = std::fmod(x, field_limit);
  if (pack_short(x, out, I, D, ten)) return;
  // Descriptors give at most 255 + 255 digits; larger counts take the heap.
  uint8_t local[2 * POWER_LIMIT + 2];
  std::vector<uint8_t> heap;
  uint8_t* digits = local;
  if (I + D > static_cast<int>(sizeof local)) {
    heap.resize(static_cast<size_t>(I) + static_cast<size_t>(D));
    digits = heap.data();
  }
  bool any_digit = false;
  if (!integer_digits_exact(x, digits, I, any_digit))
    any_digit = integer_digits_in_binary(x, digits, I);
  for (int i = 1; i <= D; ++i) {
    const double p = ten(i);
    const double d = std::floor(x * p);
    if (i < D) {  // what is left matters only for a further digit
      x -= d / p;
      if (x < 0) x = 0;
    }
    const int digit = digit_of(d);
    any_digit |= (digit & 0x0F) != 0;
    digits[I + i - 1] = static_cast<uint8_t>(digit & 0x0F);
  }
  store_nibbles(out, digits, I + D);
  // Digits dropped above the field can leave nothing but zeros; zero never
  // carries a sign.
  if (!any_digit) out[0] &= 0x7F;
}

double unpack_decimal(const uint8_t* in, int integer_digits, int decimal_digits) {
  const int I = integer_digits < 0 ? 0 : integer_digits;
  const int D = decimal_digits < 0 ? 0 : decimal_digits;
  const PowersOfTen& ten = powers_of_ten();
  if (I + D <= SHORT_DECIMAL_DIGITS) {
    // The nibbles as one whole number N of units 10^-D. The sum below comes
    // within a few units in the last place of N * 10^-D, and rounding that to
    // a multiple of 10^-D through 14 digits gives N * 10^-D again whenever
    // 10 * N has at most 14 digits: the same double, with no sum and no
    // rounding to work out.
    // Two nibbles a byte after the first, each byte in one step.
    const int count = I + D;
    uint64_t n = count > 0 ? static_cast<uint64_t>(in[0] & 0x0F) : 0;
    const uint8_t* byte = in + 1;
    int k = 1;
    for (; k + 1 < count; k += 2, ++byte)
      n = n * 100 + static_cast<uint64_t>(*byte >> 4) * 10 + static_cast<uint64_t>(*byte & 0x0F);
    if (k < count) n = n * 10 + static_cast<uint64_t>(*byte >> 4);
    if (n < SHORT_DECIMAL_LIMIT) {
      if (n == 0) return 0.0;
      const double value = static_cast<double>(n) * ten(-D);
      return (in[0] & 0x80) ? -value : value;
    }
  }
  double sum = 0.0;
  int k = 0;
  if (I <= 15) {
    // Whole numbers below 2^53 add up exactly, so integer sums are the same.
    uint64_t whole = 0;
    for (int i = I - 1; i >= 0; --i)
      whole += static_cast<uint64_t>(get_nibble(in, k++)) *
               static_cast<uint64_t>(EXACT_TEN[static_cast<size_t>(i)]);
    sum = static_cast<double>(whole);
  } else {
    for (int i = I - 1; i >= 0; --i) sum += get_nibble(in, k++) * ten(i);
  }
  for (int i = 1; i <= D; ++i) sum += get_nibble(in, k++) * ten(-i);
  if (in[0] & 0x80) sum = -sum;
  return round_to_multiple(sum, ten(-D));
}

double round_to_multiple(double x, double unit) {
  if (unit == 0.0 || x == 0.0) return 0.0;
  double q = x / unit;
  if (unit < 1.0) {
    // Going through 14 significant digits takes off the binary noise of the
    // division.
    q = round_fourteen_digits(q * 10.0);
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
