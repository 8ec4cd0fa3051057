// The values functions on the record conversion's hot path were rewritten for
// speed (tables of powers, integer digits, to_chars/from_chars, no heap).
// Their earlier, plainly written forms are kept here as reference_* and the
// fast forms must agree with them bit for bit on random and edge inputs.
// TVOR_FAST_PATHS_ROUNDS (environment) scales the random rounds; the default
// keeps the suite quick, a run with 20 gives millions of inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/startup/options_block.h"
#include "values/decimal.h"
#include "values/numbers.h"
#include "values/text_utils.h"

namespace tvor {
namespace {

// ---- reference forms --------------------------------------------------------

void reference_put_nibble(uint8_t* out, int k, int digit) {
  // Digit 0 goes into the low nibble of byte 0, whose high nibble holds the sign bit. Odd k go
  // into the high nibble and even k into the low nibble of byte (k+1)/2, so digits 1, 2, 3 land in
  // byte 1 high, byte 1 low and byte 2 high.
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

// Reads nibbles in the same layout that reference_put_nibble writes.
int reference_get_nibble(const uint8_t* in, int k) {
  if (k == 0) return in[0] & 0x0F;
  const uint8_t byte = in[(k + 1) / 2];
  return k % 2 == 1 ? byte >> 4 : byte & 0x0F;
}

int reference_digit_of(double d) {
  // NaN and negative values fail the test and become 0, and anything over 15 is held at 15, so a
  // digit left inexact by rounding error still fits a nibble.
  if (!(d >= 0.0)) return 0;
  if (d > 15.0) d = 15.0;
  return static_cast<int>(d);
}

void reference_pack_decimal(double x, uint8_t* out, int integer_digits, int decimal_digits) {
  const int I = integer_digits < 0 ? 0 : integer_digits;
  const int D = decimal_digits < 0 ? 0 : decimal_digits;
  // The whole field is cleared first, so infinities and NaN, which return next, pack as zero.
  std::memset(out, 0, decimal_size(I, D));
  if (!std::isfinite(x)) return;
  if (x < 0) {
    out[0] = 0x80;
    x = -x;
  }
  const double last_place = std::pow(10.0, -D);
  // Adds half of the last place so that cutting off the lower digits rounds half up. For example,
  // 1.5 with D = 0 becomes 2.0 and packs as 2.
  x += 0.5 * last_place;
  // A magnitude that rounds to nothing is stored unsigned: -0.004 with D = 2 becomes 0.009 here
  // and packs as zero.
  if (x < last_place) {
    out[0] = 0;
    return;
  }
  x = std::fmod(x, std::pow(10.0, I));
  int k = 0;
  bool any_digit = false;
  // Takes integer digits from the most significant place down and clamps remainders made negative
  // by rounding error to zero.
  for (int i = I - 1; i >= 0; --i) {
    const double p = std::pow(10.0, i);
    const double d = std::floor(x / p);
    x -= d * p;
    if (x < 0) x = 0;
    const int digit = reference_digit_of(d);
    any_digit |= (digit & 0x0F) != 0;
    reference_put_nibble(out, k++, digit);
  }
  for (int i = 1; i <= D; ++i) {
    const double p = std::pow(10.0, i);
    const double d = std::floor(x * p);
    x -= d / p;
    if (x < 0) x = 0;
    const int digit = reference_digit_of(d);
    any_digit |= (digit & 0x0F) != 0;
    reference_put_nibble(out, k++, digit);
  }
  // An all-zero result loses its sign. For example, -1000 with I = 3 and D = 0 leaves 0.5 after
  // fmod and packs as an unsigned 000.
  if (!any_digit) out[0] &= 0x7F;
}

std::string reference_real_to_text(double x) {
  char buffer[40];
  // Fourteen significant digits; round_to_multiple prints through this to shed noise in a
  // quotient's last places.
  std::snprintf(buffer, sizeof buffer, "%.14g", x);
  return buffer;
}

double reference_round_to_multiple(double x, double unit) {
  // A zero unit or a zero value yields +0.0.
  if (unit == 0.0 || x == 0.0) return 0.0;
  double q = x / unit;
  // For units below one, the quotient times ten is printed to 14 digits and read back, then 5 is
  // added away from zero and the tenths are cut off twice. For 2.675 with unit 0.01, the quotient
  // 267.49999999999997 times ten prints as 2675. Adding 5 gives 2680, and dividing by ten gives
  // 268, so the result is 268 * 0.01.
  if (unit < 1.0) {
    q = std::strtod(reference_real_to_text(q * 10.0).c_str(), nullptr);
    q += q >= 0 ? 5.0 : -5.0;
    q = std::trunc(q);
    q = std::trunc(q / 10.0);
  } else {
    // Units of one or more round the quotient half away from zero directly.
    q += q >= 0 ? 0.5 : -0.5;
    q = std::trunc(q);
  }
  // Returns +0.0 rather than -0.0 when a small negative value rounds to zero.
  if (q == 0.0) return 0.0;
  return q * unit;
}

double reference_unpack_decimal(const uint8_t* in, int integer_digits, int decimal_digits) {
  const int I = integer_digits < 0 ? 0 : integer_digits;
  const int D = decimal_digits < 0 ? 0 : decimal_digits;
  // Nibbles are weighted by place without checking that they are decimal digits, so a nibble of 15
  // adds fifteen times its power of ten.
  double sum = 0.0;
  int k = 0;
  for (int i = I - 1; i >= 0; --i) sum += reference_get_nibble(in, k++) * std::pow(10.0, i);
  for (int i = 1; i <= D; ++i) sum += reference_get_nibble(in, k++) * std::pow(10.0, -i);
  if (in[0] & 0x80) sum = -sum;
  // Rounds the sum to a multiple of 10^-D, which removes the error the powers of ten add.
  return reference_round_to_multiple(sum, std::pow(10.0, -D));
}

// Case conversion as it was: a search of the alphabets for each character.
char reference_to_upper(char c) {
  const OptionsBlock& o = options_block();
  if (c == '\0') return c;
  // Only as many letters as the shorter alphabet holds are paired. The lower letter at position i
  // maps to the upper letter at i, and a lower letter past the end of the upper alphabet stays as
  // it is.
  const size_t pairs =
      std::min(strnlen(o.lower_alphabet, ALPHABET_MAX), strnlen(o.upper_alphabet, ALPHABET_MAX));
  const void* hit = std::memchr(o.lower_alphabet, c, pairs);
  if (hit == nullptr) return c;
  return o.upper_alphabet[static_cast<const char*>(hit) - o.lower_alphabet];
}

std::string_view reference_up_to_zero(std::string_view text) {
  // Text after the first zero byte is ignored.
  size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

std::string reference_upper_trimmed(std::string_view text) {
  std::string t(text);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  for (char& c : t) c = reference_to_upper(c);
  return t;
}

// A final B, H or O names radix 2, 16 or 8; 0 means decimal.
int reference_radix_of_letter(char c) {
  switch (c) {
    case 'B':
      return 2;
    case 'H':
      return 16;
    case 'O':
      return 8;
    default:
      return 0;
  }
}

int reference_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int32_t reference_text_to_long(std::string_view text, bool* error) {
  bool failed = false;
  // Every return goes through finish, so the error flag is written whenever it is asked for.
  auto finish = [&](int32_t v) {
    if (error != nullptr) *error = failed;
    return v;
  };
  std::string t = reference_upper_trimmed(reference_up_to_zero(text));
  // An empty or all-blank text reads as 0 without an error.
  if (t.empty()) return finish(0);
  const char letter = t.back();
  const int letter_radix = reference_radix_of_letter(letter);
  const int radix = letter_radix != 0 ? letter_radix : 10;
  // A last character that is neither a digit nor a radix letter marks an error, yet the leading
  // digits are still read in decimal.
  if (letter_radix == 0 && !(letter >= '0' && letter <= '9')) failed = true;
  // A radix letter alone, such as "H", is an error worth 0.
  if (letter_radix != 0 && t.size() == 1) {
    failed = true;
    return finish(0);
  }
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i == t.size()) return finish(0);
  bool negative = false;
  if (t[i] == '-' || t[i] == '+') {
    negative = t[i] == '-';
    ++i;
    // A sign followed only by the radix letter, as in "-H", is also an error worth 0.
    if (letter_radix != 0 && i == t.size() - 1) {
      failed = true;
      return finish(0);
    }
  }
  uint32_t value = 0;
  for (; i < t.size(); ++i) {
    int d = reference_digit_value(t[i]);
    if (d < 0 || d >= radix) break;
    uint64_t next =
        static_cast<uint64_t>(value) * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    // Values reaching 2^31 stop with the digits read so far and the error set. For example,
    // "2147483648" returns 214748364, and "-2147483648" returns the same value without its sign.
    if (next >= 0x80000000u) {
      failed = true;
      return finish(static_cast<int32_t>(value));
    }
    value = static_cast<uint32_t>(next);
  }
  // Stopping early is an error unless the stop is on the radix letter. "0FFH" gives 255 cleanly,
  // while "12B" stops at the non-binary 2 and gives 1 with the error set.
  if (i < t.size() && !(letter_radix != 0 && t[i] == letter)) failed = true;
  int32_t v = static_cast<int32_t>(value);
  return finish(negative ? -v : v);
}

double reference_text_to_real(std::string_view text, bool* error, bool* real_literal) {
  bool failed = false;
  bool literal = false;
  // As in reference_text_to_long, both flags are written on every return when asked for.
  auto finish = [&](double v) {
    if (error != nullptr) *error = failed;
    if (real_literal != nullptr) *real_literal = literal;
    return v;
  };
  text = reference_up_to_zero(text);
  // Only the first 99 characters count, so a longer run of digits is cut before it is read.
  if (text.size() > 99) text = text.substr(0, 99);
  std::string t = reference_upper_trimmed(text);
  if (t.empty()) return finish(0.0);
  const char last = t.back();
  // A trailing E is an error worth 0, whatever precedes it.
  if (last == 'E') {
    failed = true;
    return finish(0.0);
  }
  // With a radix letter, every character before it must be a digit of that radix, so signs and
  // blanks fail. The value grows in a double with no limit and stops at the first bad character.
  if (int radix = reference_radix_of_letter(last); radix != 0) {
    double value = 0.0;
    size_t digits = 0;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      int d = reference_digit_value(t[i]);
      if (d < 0 || d >= radix) {
        failed = true;
        break;
      }
      value = value * radix + d;
      ++digits;
    }
    if (digits == 0) failed = true;
    return finish(value);
  }
  // Any point or E anywhere sets the literal flag, even one the parse below never reaches.
  literal = t.find_first_of(".E") != std::string::npos;
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  const size_t start = i;
  auto digits_at = [&](size_t& p) {
    size_t from = p;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
    return p - from;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t mantissa = digits_at(i);
  if (i < t.size() && t[i] == '.') {
    ++i;
    mantissa += digits_at(i);
  }
  // A sign or point without digits, such as "-.", is an error worth 0.
  if (mantissa == 0) {
    failed = true;
    return finish(0.0);
  }
  size_t end = i;
  // An exponent is taken only if a digit follows E and its sign. In "1E+" the E stays unread and
  // counts as trailing text.
  if (i < t.size() && t[i] == 'E') {
    size_t p = i + 1;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
    if (digits_at(p) > 0) end = p;
  }
  // Leftover text marks an error, but the value parsed so far is still returned. For example,
  // "1E+5X" gives 100000 with the error set.
  if (end != t.size()) failed = true;
  std::string number = t.substr(start, end - start);
  return finish(std::strtod(number.c_str(), nullptr));
}

// ---- inputs ----------------------------------------------------------------

int rounds() {
  // A missing, zero, negative or unparseable setting gives one round.
  const char* text = std::getenv("TVOR_FAST_PATHS_ROUNDS");
  const int n = text != nullptr ? std::atoi(text) : 1;
  return n > 0 ? n : 1;
}

// Compares bit patterns, so 0.0 and -0.0 differ and a NaN matches only a NaN with the same bits.
bool same_bits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

std::string bits_text(double x) {
  // Seventeen digits plus the raw bits, so a failure message tells apart values that print alike
  // in shorter forms.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g (%016llx)", x,
                static_cast<unsigned long long>(std::bit_cast<uint64_t>(x)));
  return buffer;
}

// Values a field really holds and values that sit on every kind of edge.
const std::vector<double>& edge_values() {
  static const std::vector<double> values = [] {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> v = {0.0,
                             -0.0,
                             inf,
                             -inf,
                             std::nan(""),
                             -std::nan(""),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             5e-324,
                             1e-310,
                             0.5,
                             1.5,
                             2.5,
                             0.25,
                             0.125,
                             2.675,
                             1.005,
                             7.25,
                             7.35,
                             0.045,
                             99.995,
                             999999999.995,
                             0.006,
                             0.004,
                             12345.6,
                             1e14,
                             1e14 - 1,
                             1e15,
                             1e16,
                             9007199254740992.0,
                             9007199254740993.0,
                             1e22,
                             1e23,
                             1e300,
                             1e-5,
                             1e-4,
                             12345678901234.5,
                             1234567890123.45,
                             0.1,
                             0.7,
                             9.999999999999999,
                             99.99999999999999,
                             4503599627370495.5,
                             2147483647.5,
                             1e-300};
    // Each base value is added negated and with its neighbours one unit in the last place up and
    // down. base is fixed first so the loop skips the values it appends.
    const size_t base = v.size();
    for (size_t i = 0; i < base; ++i) {
      v.push_back(-v[i]);
      v.push_back(std::nextafter(v[i], inf));
      v.push_back(std::nextafter(v[i], -inf));
    }
    // Just below and above every power of ten: where a digit could carry.
    for (int e = -20; e <= 22; ++e) {
      // Each power of ten from 1e-20 to 1e22, with the two doubles below it and the one above.
      const double x = std::pow(10.0, e);
      v.push_back(std::nextafter(x, 0.0));
      v.push_back(std::nextafter(std::nextafter(x, 0.0), 0.0));
      v.push_back(std::nextafter(x, inf));
    }
    // Every x.5 / x.25 / x.125 at each scale, and their neighbours.
    for (int e = -12; e <= 16; ++e) {
      for (double f : {0.5, 0.25, 0.125, 0.375, 0.95, 0.995, 0.9995}) {
        // Values such as 1.5, 1.25 and 1.995 times each power of ten from 1e-12 to 1e16, with
        // neighbours and both signs.
        const double x = (1.0 + f) * std::pow(10.0, e);
        for (double y : {x, std::nextafter(x, 0.0), std::nextafter(x, inf)}) {
          v.push_back(y);
          v.push_back(-y);
        }
      }
    }
    return v;
  }();
  return values;
}

// A random double drawn from a mix: decimals of every digit count, decimals
// nudged by a few units in the last place, and raw bit patterns.
double random_value(std::mt19937_64& rng) {
  // r chooses the kind by its low two bits and, for decimals, the sign by bit 8.
  const uint64_t r = rng();
  switch (r % 4) {
    case 0:
    case 1: {
      // A whole number of 1 to 17 digits divided by 10^0 to 10^8.
      const int digits = 1 + static_cast<int>(rng() % 17);
      const uint64_t limit = static_cast<uint64_t>(std::pow(10.0, digits));
      const double whole = static_cast<double>(rng() % limit);
      double x = whole / std::pow(10.0, static_cast<int>(rng() % 9));
      if (r % 4 == 1) {
        // Kind 1 moves the decimal by up to three units in the last place either way.
        const int steps = static_cast<int>(rng() % 7) - 3;
        for (int i = 0; i < std::abs(steps); ++i) x = std::nextafter(x, steps > 0 ? 1e308 : -1e308);
      }
      return (r >> 8) & 1 ? -x : x;
    }
    case 2:
      // A 53-bit integer scaled by 2^-100 to 2^39.
      return std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 140) - 100);
    default:
      // Any 64-bit pattern, which also yields infinities, NaNs and subnormals.
      return std::bit_cast<double>(rng());
  }
}

// Digit counts mostly in the sizes files use, sometimes any up to the maximum.
void random_digits(std::mt19937_64& rng, int& I, int& D) {
  // One draw in 16 takes any count from 0 to 255.
  if (rng() % 16 == 0) {
    I = static_cast<int>(rng() % 256);
    D = static_cast<int>(rng() % 256);
  } else {
    I = static_cast<int>(rng() % 24);
    D = static_cast<int>(rng() % 16);
  }
}

// ---- decimal ---------------------------------------------------------------

void expect_same_pack(double x, int I, int D) {
  uint8_t want[260], got[260];
  // Both buffers start with the same filler and are compared whole, so a byte written past the
  // field by only one form shows up.
  std::memset(want, 0xAA, sizeof want);
  std::memset(got, 0xAA, sizeof got);
  reference_pack_decimal(x, want, I, D);
  pack_decimal(x, got, I, D);
  ASSERT_EQ(0, std::memcmp(want, got, sizeof want))
      << "x=" << bits_text(x) << " I=" << I << " D=" << D;
}

TEST(FastPaths, PackDecimalMatchesReference) {
  for (double x : edge_values())
    for (int I = 0; I <= 20; ++I)
      for (int D = 0; D <= 12; ++D) expect_same_pack(x, I, D);
  for (double x : edge_values()) {
    expect_same_pack(x, 255, 255);
    expect_same_pack(x, 0, 255);
    expect_same_pack(x, 255, 0);
  }
  std::mt19937_64 rng(7);
  // The fixed seed makes a failure repeat with the same inputs.
  const int n = 200000 * rounds();
  for (int i = 0; i < n; ++i) {
    int I = 0, D = 0;
    random_digits(rng, I, D);
    expect_same_pack(random_value(rng), I, D);
  }
}

void expect_same_unpack(const uint8_t* in, int I, int D) {
  const double want = reference_unpack_decimal(in, I, D);
  const double got = unpack_decimal(in, I, D);
  if (!same_bits(want, got)) {
    std::string bytes;
    for (size_t i = 0; i < decimal_size(I, D); ++i) {
      char b[4];
      std::snprintf(b, sizeof b, "%02x ", in[i]);
      bytes += b;
    }
    FAIL() << "bytes=" << bytes << "I=" << I << " D=" << D << " want " << bits_text(want) << " got "
           << bits_text(got);
  }
}

TEST(FastPaths, UnpackDecimalMatchesReference) {
  std::mt19937_64 rng(11);
  uint8_t in[260];
  const int n = 200000 * rounds();
  for (int i = 0; i < n; ++i) {
    int I = 0, D = 0;
    random_digits(rng, I, D);
    const size_t size = decimal_size(I, D);
    // Style 0 gives proper decimal digits, 1 all nines, 2 about half zero bytes, and 3 random
    // bytes.
    const uint64_t style = rng() % 4;
    for (size_t b = 0; b < size; ++b) {
      // Mostly proper digits, sometimes nibbles above 9, nines, or zeros.
      uint8_t byte = static_cast<uint8_t>(rng());
      if (style == 0) byte = static_cast<uint8_t>((rng() % 10) << 4 | rng() % 10);
      if (style == 1) byte = 0x99;
      if (style == 2 && rng() % 2 == 0) byte = 0;
      in[b] = byte;
    }
    // Byte 0 keeps its sign bit and first digit. Bits 4 to 6 are cleared except in style 3, so the
    // readings are also compared on a first byte with stray bits.
    in[0] = static_cast<uint8_t>((in[0] & 0x8F) | (style == 3 ? in[0] & 0x70 : 0));
    expect_same_unpack(in, I, D);
  }
  // Every value of a DECIMAL(5,2) of either sign, and nines or nibbles of 15
  // in every digit up to 13 digits and past them, where reading the digits
  // as one whole number gives way to the general sum.
  auto digits_into = [&in](uint64_t value, int count, bool negative, int fill) {
    // Writes count digits of value with the least significant last, or count copies of fill when
    // fill is not negative, then sets the sign bit.
    std::memset(in, 0, sizeof in);
    for (int k = count - 1; k >= 0; --k) {
      reference_put_nibble(in, k, fill >= 0 ? fill : static_cast<int>(value % 10));
      value /= 10;
    }
    if (negative) in[0] |= 0x80;
  };
  for (uint64_t v = 0; v < 100000; ++v) {
    digits_into(v, 5, v % 2 == 1, -1);
    expect_same_unpack(in, 3, 2);
  }
  // Every count from 1 to 16 digits, split every way between integer and decimal digits, and
  // negative when D is odd.
  for (int count = 1; count <= 16; ++count)
    for (int D = 0; D <= count; ++D)
      for (int fill : {9, 15}) {
        digits_into(0, count, D % 2 == 1, fill);
        expect_same_unpack(in, count - D, D);
      }
  // Packed values read back: the round trip a conversion makes.
  for (double x : edge_values())
    for (int I = 0; I <= 20; ++I)
      for (int D = 0; D <= 12; ++D) {
        reference_pack_decimal(x, in, I, D);
        expect_same_unpack(in, I, D);
      }
}

TEST(FastPaths, RoundToMultipleMatchesReference) {
  // Units include zero, a negative unit, units that are not powers of ten, and extremes.
  std::vector<double> units = {0.0, 1.0, 2.0, 5.0, 0.5, 0.25, 0.3, 3.0, 1e-300, 1e300, -0.01, 0.75};
  for (int D = 0; D <= 20; ++D) units.push_back(std::pow(10.0, -D));
  for (int D = 21; D <= 255; D += 13) units.push_back(std::pow(10.0, -D));
  auto check = [](double x, double unit) {
    const double want = reference_round_to_multiple(x, unit);
    const double got = round_to_multiple(x, unit);
    ASSERT_TRUE(same_bits(want, got)) << "x=" << bits_text(x) << " unit=" << bits_text(unit)
                                      << " want " << bits_text(want) << " got " << bits_text(got);
  };
  for (double x : edge_values())
    for (double unit : units) check(x, unit);
  std::mt19937_64 rng(13);
  const int n = 300000 * rounds();
  for (int i = 0; i < n; ++i) {
    // One unit in eight is a random value instead of a listed one.
    const double unit = rng() % 8 == 0 ? random_value(rng) : units[rng() % units.size()];
    check(random_value(rng), unit);
  }
}

// ---- number texts ----------------------------------------------------------

// Texts a field may hold: numbers written every way, padded, cut, with radix
// letters, exponents, stray characters and zero bytes.
std::string random_number_text(std::mt19937_64& rng) {
  // sizeof pieces - 1 leaves out the terminating zero.
  static const char pieces[] = "0123456789 .+-eEhHoObBaAfFxX,\t";
  char buffer[160];
  std::string t;
  // Five kinds: printf renderings of random doubles, integers with an optional radix letter,
  // random character mixes, long digit runs, and fixed-point numbers.
  switch (rng() % 5) {
    case 0: {
      const char* formats[] = {"%.17g", "%g", "%.3f", "%e", "%.0f", "%.14g", "%-12.2f", "%12.4E"};
      std::snprintf(buffer, sizeof buffer, formats[rng() % 8], random_value(rng));
      t = buffer;
      break;
    }
    case 1: {
      std::snprintf(buffer, sizeof buffer, "%llu",
                    static_cast<unsigned long long>(rng() >> (rng() % 64)));
      t = buffer;
      const char suffix[] = "hHoObB";
      if (rng() % 2) t += suffix[rng() % 6];
      break;
    }
    case 2: {
      const size_t n = rng() % 40;
      for (size_t i = 0; i < n; ++i) t += pieces[rng() % (sizeof pieces - 1)];
      break;
    }
    case 3: {
      // Long runs of digits: past 99 characters and past a double's digits.
      const size_t n = 1 + rng() % 130;
      for (size_t i = 0; i < n; ++i) t += static_cast<char>('0' + rng() % 10);
      if (rng() % 2) t.insert(rng() % t.size(), ".");
      if (rng() % 2) t += "E" + std::to_string(static_cast<int>(rng() % 700) - 350);
      break;
    }
    default: {
      std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(rng() % 6),
                    static_cast<double>(rng() % 100000000) / 100.0);
      t = buffer;
      break;
    }
  }
  // Leading or trailing blanks, a zero byte or one stray byte of any value may then be added.
  if (rng() % 4 == 0) t.insert(0, rng() % 5, ' ');
  if (rng() % 3 == 0) t.append(rng() % 12, ' ');
  if (rng() % 10 == 0) t.insert(rng() % (t.size() + 1), 1, '\0');
  if (rng() % 10 == 0) t.append(1, static_cast<char>(rng() % 256));
  return t;
}

const std::vector<std::string>& edge_texts() {
  static const std::vector<std::string> texts = {
      "", " ", "   ", "0", "-0", "+0", "-", "+", ".", "-.", "E", "e", "12E", "12e+", "1.5E3",
      "1.5e3", "0FFH", "ffh", "FFh", "H", "-H", "+H", "101B", "12B", "17O", "19O", "1A",
      "3000000000", "2147483647", "2147483648", "-2147483648", "7FFFFFFFH", "80000000H", "1e400",
      "-1e400", "1e-400", "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
      "1e-320", "1.7976931348623157e308", "1.7976931348623159e308",
      "179769313486231580793728971405301e276", ".5", "5.", "-.5", "+.5", "+5.", "1.2.3", "1..2",
      "--1", "+-1", "INF", "NAN", "inf", "nan", "0x1p3", "0X10", "1,5", " 12 ", "\t12", "12\t",
      std::string("12\0"
                  "34",
                  5),
      "2.675", "0.1", "9007199254740993", "9007199254740993.0000000001", "1E", "1E+", "1E-",
      "1E+5X", "12-", "1 2", "99999999999999999999999999999999999999999999999999.5",
      std::string(98, '9') + "1", std::string(99, '1') + "H", std::string(100, '1'),
      std::string(97, ' ') + "12", "1234.5" + std::string(200, ' '),
      // Words, and words that end as a number in another radix does.
      "Name 792", "NAME 237  ", "  x1", "ABC", "FFH", "fFh", "abcE", "-x", ".", "h", "1b", "Zo",
      "  +",
      "\xE1"
      "12"};
  return texts;
}

void expect_same_text_readings(const std::string& t) {
  // The got flags start true, so a fast form that leaves a flag unwritten fails whenever the
  // reference sets it false.
  bool want_error = false, want_literal = false, got_error = true, got_literal = true;
  const double want = reference_text_to_real(t, &want_error, &want_literal);
  const double got = text_to_real(t, &got_error, &got_literal);
  ASSERT_TRUE(same_bits(want, got))
      << "text [" << t << "] want " << bits_text(want) << " got " << bits_text(got);
  ASSERT_EQ(want_error, got_error) << "text [" << t << "]";
  ASSERT_EQ(want_literal, got_literal) << "text [" << t << "]";
  // Without the literal flag asked for, words are turned away early.
  bool short_error = false;
  ASSERT_TRUE(same_bits(want, text_to_real(t, &short_error))) << "text [" << t << "]";
  ASSERT_EQ(want_error, short_error) << "text [" << t << "]";
  bool want_long_error = false, got_long_error = true;
  ASSERT_EQ(reference_text_to_long(t, &want_long_error), text_to_long(t, &got_long_error))
      << "text [" << t << "]";
  ASSERT_EQ(want_long_error, got_long_error) << "text [" << t << "]";
}

TEST(FastPaths, TextReadingsMatchReference) {
  for (const std::string& t : edge_texts()) expect_same_text_readings(t);
  std::mt19937_64 rng(17);
  const int n = 200000 * rounds();
  for (int i = 0; i < n; ++i) expect_same_text_readings(random_number_text(rng));
}

TEST(FastPaths, RealToTextMatchesPrintf) {
  // The checks require real_to_chars to return the text's length and zero-terminate it within
  // REAL_TEXT_SIZE.
  char out[REAL_TEXT_SIZE];
  auto check = [&](double x) {
    const std::string want = reference_real_to_text(x);
    ASSERT_EQ(want, real_to_text(x)) << bits_text(x);
    ASSERT_EQ(want.size(), real_to_chars(x, out)) << bits_text(x);
    ASSERT_STREQ(want.c_str(), out) << bits_text(x);
  };
  for (double x : edge_values()) check(x);
  std::mt19937_64 rng(19);
  const int n = 300000 * rounds();
  for (int i = 0; i < n; ++i) check(random_value(rng));
}

// Case conversion with the built-in alphabets and with national ones that add
// letters, pair letters unevenly, and reuse ASCII letters in other places.
TEST(FastPaths, UpperCaseMatchesReference) {
  struct Case {
    const char* upper;
    const char* lower;
  };
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC4\xD6\xDC", "abcdefghijklmnopqrstuvwxyz\xE4\xF6\xFC"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxy"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZE", "abcdefghijklmnopqrstuvwxyz1"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The alphabets live in the shared options block that both forms read. snprintf cuts each
    // alphabet to fit and zero-terminates it.
    OptionsBlock& o = mutable_options_block();
    std::snprintf(o.upper_alphabet, sizeof o.upper_alphabet, "%s", c.upper);
    std::snprintf(o.lower_alphabet, sizeof o.lower_alphabet, "%s", c.lower);
    char all[256], copied[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    upper_copy(all, sizeof all, copied);
    for (int i = 0; i < 256; ++i) {
      const char c8 = static_cast<char>(i);
      ASSERT_EQ(reference_to_upper(c8), to_upper(c8)) << "alphabet " << c.lower << " char " << i;
      ASSERT_EQ(reference_to_upper(c8), copied[i]) << "alphabet " << c.lower << " char " << i;
    }
    // The readers upper-case through the alphabets too.
    std::mt19937_64 rng(23);
    // The generator is reseeded for every alphabet, so each case reads the same texts.
    for (int i = 0; i < 2000; ++i) expect_same_text_readings(random_number_text(rng));
    for (const std::string& t : edge_texts()) expect_same_text_readings(t);
  }
  // Restores the default alphabets for the tests that follow.
  reset_options_block();
}

}  // namespace
}  // namespace tvor
