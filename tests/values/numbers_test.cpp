/*
 * Checks numeric conversions: narrowing reals and 32-bit values to smaller integers, parsing text
 * to integers and reals with radix suffixes, printing reals in general form, and packed decimal
 * storage with rounding. Table tests give the worked cases. Randomized tests compare text_to_real
 * with strtod and real_to_text with printf's %.14G, and round-trip packed decimals for values that
 * fit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include <cctype>

#include "values/decimal.h"
#include "values/numbers.h"

namespace tvor {
namespace {

// Per these cases, values are truncated toward zero. Those outside the 32-bit range keep their
// sign and the low 31 bits of their magnitude: 3000000000 - 2147483648 = 852516352, and 2147483648
// gives 0. -2147483648 fits as it is and stays.
TEST(Narrowing, RealToLongWrapsKeepingSign) {
  struct Case { double x; int32_t want; };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0.0, 0}, {-0.9, 0}, {-1.5, -1}, {2.9, 2}, {2147483647.0, 2147483647},
      {-2147483647.0, -2147483647}, {2147483648.0, 0}, {3000000000.0, 852516352},
      {-3000000000.0, -852516352}, {-2147483648.0, static_cast<int32_t>(0x80000000u)},
      // Non-finite and beyond 64 bits have no truncation: they narrow to 0.
      {inf, 0}, {-inf, 0}, {std::nan(""), 0}, {1e19, 0}, {-1e300, 0},
      {9223372036854775808.0, 0}, {-9223372036854775808.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(real_to_long(c.x), c.want) << "x=" << c.x;
  }
}

// long_to_short wraps the same way in 15 bits (70000 - 65536 = 4464, sign kept), while
// long_to_byte keeps the plain low byte: 70000 gives 0x70 = 112, -1 gives 255, and 300.7 truncates
// to 300, giving 44.
TEST(Narrowing, ShortAndByte) {
  struct Case { int32_t v; int16_t short_want; uint8_t byte_want; };
  const Case cases[] = {
      {70000, 4464, 112}, {-70000, -4464, 144}, {300, 300, 44}, {-1, -1, 255},
      {32768, 0, 0}, {-32768, static_cast<int16_t>(-32768), 0}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(long_to_short(c.v), c.short_want) << "v=" << c.v;
    EXPECT_EQ(long_to_byte(c.v), c.byte_want) << "v=" << c.v;
  }
  EXPECT_EQ(real_to_short(-0.5), 0);
  EXPECT_EQ(real_to_byte(300.7), 44);
  EXPECT_EQ(real_to_byte(std::nan("")), 0);
}

// Per these cases, suffixes H, B and O select hex, binary and octal, and blank text gives 0 with
// no error. On a stray character or a digit that would overflow, the value parsed so far is
// returned with error set: 3000000000 gives 300000000 and 1A gives 1.
TEST(TextToLong, RadixSignsAndErrors) {
  struct Case { const char* text; int32_t want; bool error; };
  const Case cases[] = {
      {"", 0, false}, {"   ", 0, false}, {"12", 12, false}, {"-12", -12, false},
      {"+7", 7, false}, {"  42  ", 42, false}, {"1A", 1, true}, {"FFH", 255, false},
      {"ffh", 255, false}, {"101B", 5, false}, {"17O", 15, false}, {"H", 0, true},
      {"-H", 0, true}, {"12B", 1, true}, {"1G", 1, true}, {"2147483647", 2147483647, false},
      {"3000000000", 300000000, true}, {"2147483648", 214748364, true}, {"12,5", 12, true},
      {"-", 0, true}, {"7FFFFFFFH", 0x7FFFFFFF, false}, {"80000000H", 0x8000000, true},
  };
  for (const Case& c : cases) {
    // The flag starts opposite to the expected result, so each case proves text_to_long writes it.
    bool error = !c.error;
    EXPECT_EQ(text_to_long(c.text, &error), c.want) << "text=" << c.text;
    EXPECT_EQ(error, c.error) << "text=" << c.text;
  }
}

// literal is set only for texts with a point or exponent; plain integers and radix texts clear it.
// INF, NAN and 0X forms are errors even though strtod would accept them.
TEST(TextToReal, RadixLiteralAndErrors) {
  struct Case { const char* text; double want; bool error; bool literal; };
  const Case cases[] = {
      {"", 0, false, false}, {"    ", 0, false, false}, {"1.5E3", 1500, false, true},
      {"1.5e3", 1500, false, true}, {"12E", 0, true, false}, {"0FFH", 255, false, false},
      {"101b", 5, false, false}, {"-12", -12, false, false}, {"12.", 12, false, true},
      {".5", 0.5, false, true}, {"1.2.3", 1.2, true, true}, {"abc", 0, true, false},
      {"INF", 0, true, false}, {"NAN", 0, true, false}, {"0X10", 0, true, false},
      {"1E+", 1, true, true}, {"-FFH", 0, true, false}, {"  -3.25  ", -3.25, false, true},
  };
  for (const Case& c : cases) {
    // Both out-flags start opposite to the expected values so each write is proven.
    bool error = !c.error, literal = !c.literal;
    EXPECT_EQ(text_to_real(c.text, &error, &literal), c.want) << "text=" << c.text;
    EXPECT_EQ(error, c.error) << "text=" << c.text;
    EXPECT_EQ(literal, c.literal) << "text=" << c.text;
  }
  // Only the first 99 characters count: the hundredth digit is never seen.
  std::string long_text(99, '1');
  EXPECT_EQ(text_to_real(long_text + "9"), text_to_real(long_text));
}

// strtod is the reference for every decimal text the system writes or reads.
TEST(TextToReal, AgreesWithStrtod) {
  // Exponents up to ±320 reach subnormals and overflow, so agreement is checked at the edges of
  // the double range as well.
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> digit(0, 9), len(1, 17), exp(-320, 320), kind(0, 3);
  for (int n = 0; n < 20000; ++n) {
    std::string t;
    if (kind(rng) == 0) t += '-';
    for (int i = len(rng); i > 0; --i) t += static_cast<char>('0' + digit(rng));
    if (kind(rng) != 0) {
      t += '.';
      for (int i = len(rng); i > 0; --i) t += static_cast<char>('0' + digit(rng));
    }
    if (kind(rng) == 0) t += "E" + std::to_string(exp(rng));
    bool error = true;
    double got = text_to_real(t, &error);
    double want = std::strtod(t.c_str(), nullptr);
    ASSERT_FALSE(error) << t;
    ASSERT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << t;
  }
}

TEST(RealToText, GeneralFormat) {
  struct Case { double x; const char* want; };
  const Case cases[] = {
      {1234.5, "1234.5"}, {-7, "-7"}, {1e20, "1e+20"}, {1e-5, "1e-05"}, {0.0001, "0.0001"},
      {12345678901234.0, "12345678901234"}, {123456789012345.0, "1.2345678901234e+14"},
      {0.1 + 0.2, "0.3"}, {0, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(real_to_text(c.x), c.want) << "x=" << c.x;
}

// The C library's 14-significant-digit general format is the reference.
TEST(RealToText, AgreesWithPrintfOnSample) {
  std::mt19937_64 rng(11);
  for (int n = 0; n < 20000; ++n) {
    // Random bit patterns cover subnormals and extreme exponents; non-finite ones are skipped. got
    // is upper-cased because %G prints E.
    uint64_t bits = rng();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    char want[64];
    std::snprintf(want, sizeof want, "%.14G", x);
    std::string got = real_to_text(x);
    for (char& ch : got) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ASSERT_EQ(got, want);
  }
}

TEST(Decimal, PackBytes) {
  struct Case { double x; int I, D; std::vector<uint8_t> want; };
  const Case cases[] = {
      {-123.45, 3, 2, {0x81, 0x23, 0x45}},
      {12.34, 2, 2, {0x01, 0x23, 0x40}},
      {-0.004, 3, 2, {0x00, 0x00, 0x00}},  // rounds to zero: sign bit clear
      {0.006, 3, 2, {0x00, 0x00, 0x01}},
      {12345.6, 3, 1, {0x03, 0x45, 0x60}},  // high digits dropped
      {-1000, 3, 0, {0x00, 0x00}},          // only zeros left: no sign
      {-12345, 3, 0, {0x83, 0x45}},
      {7, 0, 2, {0x00, 0x00}},
      {0.5, 1, 0, {0x01}},
      {-0.5, 1, 0, {0x81}},
      {9.995, 1, 2, {0x00, 0x00}},  // 10.00 in a one-digit field wraps to zero
      {std::numeric_limits<double>::infinity(), 3, 2, {0x00, 0x00, 0x00}},
      {std::nan(""), 3, 2, {0x00, 0x00, 0x00}},
      // Huge values keep the low digits of their binary value.
      {-1e300, 3, 2, {0x81, 0x60, 0x00}},
  };
  for (const Case& c : cases) {
    // 0xEE prefill makes any byte the packer leaves unwritten visible in the comparison.
    std::vector<uint8_t> out(decimal_size(c.I, c.D), 0xEE);
    pack_decimal(c.x, out.data(), c.I, c.D);
    EXPECT_EQ(out, c.want) << "x=" << c.x << " I=" << c.I << " D=" << c.D;
  }
}

// Nibbles above 9 are counted at their value: 0F 00 with I=1 and D=1 is 15*1 + 0*0.1 = 15, and 0A
// 00 with I=2 is 10*10 = 100.
TEST(Decimal, UnpackRoundsAndCountsBigNibbles) {
  struct Case { std::vector<uint8_t> in; int I, D; double want; };
  const Case cases[] = {
      {{0x81, 0x23, 0x45}, 3, 2, -123.45}, {{0x01, 0x23, 0x40}, 2, 2, 12.34},
      {{0x00, 0x00, 0x00}, 3, 2, 0.0},     {{0x0F, 0x00}, 1, 1, 15.0},
      {{0x0A, 0x00}, 2, 0, 100.0},         {{0x80}, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unpack_decimal(c.in.data(), c.I, c.D), c.want) << "I=" << c.I << " D=" << c.D;
  }
}

// Packing then unpacking any value that fits gives it back rounded to D places.
TEST(Decimal, RoundTripOfValuesThatFit) {
  std::mt19937_64 rng(3);
  for (int n = 0; n < 20000; ++n) {
    const int I = static_cast<int>(rng() % 10), D = static_cast<int>(rng() % 6);
    const int64_t units = static_cast<int64_t>(rng() % static_cast<uint64_t>(std::pow(10, I + D)));
    const double x = (rng() % 2 ? -1.0 : 1.0) * static_cast<double>(units) / std::pow(10.0, D);
    std::vector<uint8_t> out(decimal_size(I, D));
    pack_decimal(x, out.data(), I, D);
    const double back = unpack_decimal(out.data(), I, D);
    // Compared as text and against 0.0 when units is 0, so an unpacked zero must not print as -0.
    ASSERT_EQ(real_to_text(back), real_to_text(units == 0 ? 0.0 : x)) << "x=" << x << " I=" << I
                                                                      << " D=" << D;
  }
}

// Halves round away from zero, including 2.675, which is stored just below the half in binary. A
// zero unit gives 0.
TEST(Decimal, RoundToMultiple) {
  struct Case { double x, unit, want; };
  const Case cases[] = {
      {2.5, 1, 3},         {-2.5, 1, -3},      {0.125, 0.01, 0.13}, {-0.125, 0.01, -0.13},
      {2.675, 0.01, 2.68}, {7.25, 0.1, 7.3},   {5, 0, 0},           {0, 0.01, 0},
      {1234, 100, 1200},   {1250, 100, 1300},  {-0.004, 0.01, 0},
  };
  for (const Case& c : cases) {
    const double got = round_to_multiple(c.x, c.unit);
    EXPECT_EQ(real_to_text(got), real_to_text(c.want)) << "x=" << c.x << " unit=" << c.unit;
  }
  // The -0.004 case must produce positive zero, which the text comparison above would not catch.
  EXPECT_FALSE(std::signbit(round_to_multiple(-0.004, 0.01)));
}

}  // namespace
}  // namespace tvor
