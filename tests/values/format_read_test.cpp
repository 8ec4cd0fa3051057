/*
 * Checks the picture-driven formatter and reader against tables of cases. format_value renders a
 * value text through a compiled Picture. read_value turns shown or typed text back into a plain
 * number text, or treats the input as free text when given nullptr. Pictures are built with the
 * compiled helper, which records a compile failure but lets the case run on. The round-trip tests
 * send random numbers, every seventh date and sampled times through format and then read, and
 * require the original value back. The garbage test requires any input to read as an error-free
 * number and to format to exactly the picture's width.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "values/dates.h"
#include "values/format.h"
#include "values/numbers.h"
#include "values/read.h"

namespace tvor {
namespace {

// Records a non-zero compile result as a failure tagged with the picture text, but still returns
// the Picture so the remaining cases of a table keep running.
Picture compiled(const char* text) {
  Picture p;
  EXPECT_EQ(compile_picture(text, p), 0) << text;
  return p;
}

// Decimal text of the date serial, the form in which dates are handed to format_value and expected
// back from read_value.
std::string serial(int month, int day, int year) {
  return std::to_string(date_from_parts(month, day, year));
}

// Time value text with seconds and the fourth part zero; per the T1 cases, the value 1 shows as
// 24:00 and 0 shows only the separators.
std::string time_value(int h, int m) { return std::to_string(time_from_parts(h, m, 0, 0)); }

// Per these cases, a value too wide for the picture fills every cell with '*' (N6 with 1234567).
// Without '-' or '(' the sign is dropped. '(' puts negatives in parentheses and leaves a trailing
// blank for positives. B blanks anything that rounds to zero. Rounding is half away from zero, so
// 2.5 shows 3 and -2.5 shows -3. 9.995 carries to 10.00, which fits N5.2 but overflows N4.2. E
// pictures round the mantissa the same way: 9.99996 becomes 1.0000E+001.
TEST(Format, NumericAndScientific) {
  struct Case { const char* picture; const char* value; const char* shown; };
  const Case cases[] = {
      {"N9.2", "1234.5", " 1,234.50"},    {"N9.2", "-1234.5", " 1,234.50"},
      {"N-9.2", "-12", "   -12.00"},      {"N-9.2", "12", "    12.00"},
      {"N6", "1234567", "******"},        {"N5.2", "0.5", " 0.50"},
      {"N3.2", "0.5", ".50"},             {"N(9.2)", "-5", "   (5.00)"},
      {"N(9.2)", "5", "    5.00 "},       {"N09.2", "5", "000005.00"},
      {"N*9.2", "5", "*****5.00"},        {"N$9.2", "5", "    $5.00"},
      {"N9.2B", "0", "         "},        {"N9.2B", "0.001", "         "},
      {"N9.2", "0", "     0.00"},         {"N3.2", "0.001", ".00"},
      {"N5", "0", "    0"},               {"N5", "2.5", "    3"},
      {"N5", "-2.5", "    3"},            {"N-5", "-2.5", "   -3"},
      {"N5", "0.4", "    0"},             {"N-5", "-0.4", "    0"},
      {"N5.2", "9.995", "10.00"},         {"N4.2", "9.995", "****"},
      {"N9.2", "1.2345E+3", " 1,234.50"}, {"N9.2", "12-", "    12.00"},
      {"N9.2", "abc", "     0.00"},       {"N9.2", "  42  ", "    42.00"},
      {"N9", "1E+999999999", "*********"}, {"N9.2", "1E-999999999", "     0.00"},
      {"N-9`2", "-1234.5", "-1.234,50"},  {"N9.", "1234567", "1.234.567"},
      {"N-9.2~DM~", "-5", "  -5.00DM"},   {"N_9.2", "-5", "     5.00"},
      {"N-09.2", "-5", "-00005.00"},      {"N~EUR~9", "-12", "    EUR12"},
      {"E12.1", "12345", " 1.2345E+004"}, {"E12.1", "0", " 0.0000E+000"},
      {"E12.1", "-0.00012345", "-1.2345E-004"}, {"E10", "12345", " .123E+005"},
      {"E9.3", "5", " 500E-002"},       {"E12.1", "9.99996", " 1.0000E+001"},
      {"E12.1B", "0", "            "},  {"E12.1", "x", "            "},
      {"E12.1", "1E+5000", "************"}, {"E10.", "2", "  200E+001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_value(c.value, compiled(c.picture)), c.shown)
        << "@" << c.picture << " with " << c.value;
  }
}

// The entry editor's copy keeps sign and currency in their own cells.
TEST(Format, EditorCopyDoesNotFloat) {
  // Rows in the same picture, value and expected-text shape as the plain formatting table.
  struct Case { const char* picture; const char* value; const char* shown; };
  const Case cases[] = {
      {"N-9.2", "-12", "-   12.00"}, {"N-9.2", "12", "    12.00"}, {"N$-9.2", "-5", "$-   5.00"},
      {"N9.2", "1234.5", " 1,234.50"}, {"N10.2", "34.5", "     34.50"},
  };
  for (const Case& c : cases) {
    Picture p = compiled(c.picture);
    // NUM_EDITOR is set after compiling, so the same layout is shown with fixed cells: N-9.2 puts
    // '-' in the first cell rather than beside the digits, and N$-9.2 keeps '$' first.
    p.num_flags |= NUM_EDITOR;
    EXPECT_EQ(format_value(c.value, p), c.shown) << "@" << c.picture << " with " << c.value;
  }
}

TEST(Format, DatesTimesPatternsStrings) {
  const std::string jul5 = serial(7, 5, 1990);
  struct Case { const char* picture; std::string value; const char* shown; };
  // A trailing '-' or '.' replaces the date separator (D1- gives 7-05-90). A zero serial or an
  // out-of-range one such as 109212 shows only the separators, or all blanks with B. In patterns
  // the value is truncated to an integer and right-aligned into the digit cells: 7.9 shows 007 and
  // 1.5e+3 shows 001-500. '<' cells blank leading zeros, and too many digits fill with '*'. S cuts
  // or pads to the width.
  const Case cases[] = {
      {"D1", jul5, " 7/05/90"},     {"D2", jul5, " 7/05/1990"},  {"D3", jul5, "JUL  5,1990"},
      {"D4", jul5, "July 5, 1990         "},                     {"D5", jul5, " 5/07/90"},
      {"D6", jul5, " 5/07/1990"},   {"D7", jul5, " 5 JUL 90"},   {"D8", jul5, " 5 JUL 1990"},
      {"D9", jul5, "90/07/05"},     {"D10", jul5, "1990/07/05"}, {"D11", jul5, "900705"},
      {"D12", jul5, "19900705"},    {"D1-", jul5, " 7-05-90"},   {"D8.", jul5, " 5.JUL.1990"},
      {"D4", serial(12, 25, 2001), "December 25, 2001    "},
      {"D9", serial(1, 2, 2003), "03/01/02"},
      {"D1", "0", "  /  /  "},      {"D1B", "0", "        "},   {"D1", "109212", "  /  /  "},
      {"T1", "1", "24:00"},         {"T1", time_value(0, 5), " 0:05"},
      {"T2", time_value(9, 5), "0905"}, {"T3", time_value(13, 5), " 1:05PM"},
      {"T3", time_value(0, 30), "12:30AM"}, {"T3", time_value(12, 0), "12:00PM"},
      {"T4", std::to_string(time_from_parts(8, 7, 6, 50)), " 8:07:06"},
      {"T1", "0", "  :  "},         {"T1B", "0", "     "},      {"T1", "8640001", "  :  "},
      {"P(###) ###-####P", "5551234", "(000) 555-1234"},
      {"P<<#P", "5", "  5"},        {"P<<#P", "0", "  0"},       {"P<<#PB", "0", "   "},
      {"P###P", "12345", "***"},    {"P###-###P", "1.5e+3", "001-500"},
      {"P###P", "7.9", "007"},      {"P###P", "1E+999999999", "***"},
      {"P###P", "5E-3", "000"},     {"P<#-<#P", "0105", " 1- 5"},
      {"S5", "ABCDEFG", "ABCDE"},   {"S5", "AB", "AB   "},       {"S3", " x ", " x "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_value(c.value, compiled(c.picture)), c.shown)
        << "@" << c.picture << " with " << c.value;
  }
}

// Reading drops grouping, fill and currency, turns (...) into a negative, and gives 0.0 or 0 for
// blank text depending on decimals. Impossible dates (13/40/90) and times (23:60) read as 0. A
// month abbreviation that is not exact can still resolve (JUX gives July) while XYZ gives 0. T4
// reads back without its fourth part, a non-digit in a pattern digit cell counts as 0 (1x3 reads
// 103), and S pictures read like free text.
TEST(Read, EveryKind) {
  const std::string jul5 = serial(7, 5, 1990);
  struct Case { const char* picture; const char* text; std::string value; };
  const Case cases[] = {
      {"N9.2", " 1,234.50", "1234.5"},    {"N-9.2", "   -12.00", "-12.0"},
      {"N(9.2)", "   (5.00)", "-5.0"},    {"N3.2", ".50", "0.5"},
      {"N9.2", "         ", "0.0"},       {"N9", "         ", "0"},
      {"N9.2", "    12.00", "12.0"},      {"N09.2", "000005.00", "5.0"},
      {"N*9.2", "*****5.00", "5.0"},      {"N$9.2", "    $5.00", "5.0"},
      {"N-9.2~DM~", "  -5.00DM", "-5.0"}, {"N9", "1,000,000", "1000000"},
      {"N9.2", "", "0.0"},
      {"E12.1", " 1.2345E+004", "1.2345E+4"}, {"E12.1", "-1.2345E-004", "-1.2345E-4"},
      {"E12.1", " 0.0000E+000", "0.0E+0"},
      {"D1", " 7/05/90", jul5},           {"D3", "JUL  5,1990", jul5},
      {"D4", "July 5, 1990", jul5},       {"D7", " 5 jul 90", jul5},
      {"D8", " 5 JUL 1990", jul5},        {"D9", "90/07/05", jul5},
      {"D12", "19900705", jul5},          {"D5", " 5/07/90", jul5},
      {"D1", "13/40/90", "0"},            {"D1", "  /  /  ", "0"},
      {"D3", "APR  1,2000", serial(4, 1, 2000)}, {"D3", "AUG  1,2000", serial(8, 1, 2000)},
      {"D3", "JUN  1,2000", serial(6, 1, 2000)}, {"D3", "JUX  1,2000", serial(7, 1, 2000)},
      {"D3", "MAY  1,2000", serial(5, 1, 2000)}, {"D3", "XYZ  1,2000", "0"},
      {"T3", "12:30AM", time_value(0, 30)}, {"T3", "12:30PM", time_value(12, 30)},
      {"T3", " 1:05PM", time_value(13, 5)}, {"T1", "24:00", "1"},
      {"T1", "00:00", "0"},               {"T1", "23:60", "0"},
      {"T2", "0905", time_value(9, 5)},   {"T4", " 8:07:06", std::to_string(time_from_parts(8, 7, 6, 0))},
      {"P(###) ###-####P", "(000) 555-1234", "0005551234"},
      {"P<<#P", "  5", "5"},              {"P<<#P", "   ", "0"},
      {"P###P", "1x3", "103"},
      {"S9", "abc-12.5x", "-12.5"},
  };
  for (const Case& c : cases) {
    // read_value takes the picture by pointer, the same slot that takes nullptr for free text
    // below.
    const Picture p = compiled(c.picture);
    EXPECT_EQ(read_value(c.text, &p), c.value) << "@" << c.picture << " reading '" << c.text << "'";
  }
}

// Per these cases, free text skips leading non-numeric characters and drops leading zeros (007
// gives 7). A minus inside the digits is dropped (3-4 gives 34), but a trailing one after an
// exponent makes the exponent negative (2e3- gives 2E-3). An exponent with no digits is discarded
// (5E- gives 5), and empty text gives 0.
TEST(Read, FreeText) {
  struct Case { const char* text; const char* value; };
  const Case cases[] = {
      {"abc-12.5xyz", "-12.5"}, {"--5", "-5"},       {"", "0"},         {"0", "0"},
      {"007", "7"},            {"1.5E3", "1.5E3"},    {"2e-3", "2E-3"},  {"2e3-", "2E-3"},
      {"5 Eggs", "5"},          {"5E-", "5"},          {"3-4", "34"},     {"x.5", ".5"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_value(c.text, nullptr), c.value) << c.text;
  // The four-argument form writes into a caller buffer of READ_VALUE_OUTPUT_SIZE bytes and takes
  // an explicit length; a 400-digit text comes back cut to 300 digits.
  char out[READ_VALUE_OUTPUT_SIZE];
  const std::string long_text(400, '9');
  read_value(long_text.data(), long_text.size(), nullptr, out);
  EXPECT_EQ(std::string(out), std::string(300, '9'));
}

// Whatever a numeric or date picture shows, reading it back gives the value.
TEST(FormatRead, RoundTripOnGeneratedValues) {
  const char* numeric[] = {"N9.2", "N-12.2", "N(10.3)", "N09.2", "N*12.4", "N$9.2", "N-9`2",
                           "N-15", "N_9.1", "N-9.2~DM~", "N3.2", "N-9_2"};
  std::mt19937_64 rng(5);
  for (const char* text : numeric) {
    const Picture p = compiled(text);
    // Pictures with no sign cell drop the sign when shown, so only signed pictures get negative
    // values.
    const bool has_sign = (p.num_flags & (NUM_LEAD_SIGN | NUM_TRAIL_SIGN)) != 0;
    for (int n = 0; n < 3000; ++n) {
      // digits is drawn from 0 to integer_digits, so both short and full-width values occur. limit
      // is 10^(digits+decimals), so v never needs more digits than the picture has. For example,
      // N3.2 has no integer digits and 2 decimals, so v is drawn from 0..99 and divided by 100,
      // giving 0.00 to 0.99.
      const int digits = static_cast<int>(rng() % (p.integer_digits + 1));
      const double limit = std::pow(10.0, digits + p.decimals);
      double v = static_cast<double>(rng() % static_cast<uint64_t>(limit)) / std::pow(10.0, p.decimals);
      if (has_sign && v != 0 && rng() % 2) v = -v;
      const std::string value = real_to_text(v);
      const std::string shown = format_value(value, p);
      const std::string back = read_value(shown, &p);
      // Both sides go through text_to_real and real_to_text so that spellings such as 12.0 and 12
      // compare as the same value.
      ASSERT_EQ(real_to_text(text_to_real(back)), value)
          << "@" << text << " value " << value << " shown '" << shown << "' read " << back;
    }
  }
  const char* dates[] = {"D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10", "D11", "D12", "D4_", "D8-"};
  for (const char* text : dates) {
    const Picture p = compiled(text);
    // Two-digit years stand for 1900-1999, so only those dates survive them.
    const bool short_year = p.integer_digits == 1 || p.integer_digits == 5 || p.integer_digits == 7 ||
                            p.integer_digits == 9 || p.integer_digits == 11;
    // For dates integer_digits holds the style number (D1 gives 1 in the layout table), so the odd
    // styles listed here are the two-digit-year ones. These are sampled from 1900 to 1999, the
    // others from FIRST_DATE to LAST_DATE, every seventh day.
    const int32_t from = short_year ? date_from_parts(1, 1, 1900) : FIRST_DATE;
    const int32_t to = short_year ? date_from_parts(12, 31, 1999) : LAST_DATE;
    for (int32_t s = from; s <= to; s += 7) {
      const std::string shown = format_value(std::to_string(s), p);
      ASSERT_EQ(read_value(shown, &p), std::to_string(s)) << "@" << text << " shown '" << shown << "'";
    }
  }
  const char* times[] = {"T1", "T2", "T3", "T4", "T1."};
  for (const char* text : times) {
    const Picture p = compiled(text);
    // For times integer_digits is again the style; T4, which shows seconds, steps by 700 and the
    // rest by 42000, starting from 1, which T1 shows as 24:00.
    for (int32_t t = 1; t <= LAST_TIME; t += (p.integer_digits == 4 ? 100 : 6000) * 7) {
      const std::string shown = format_value(std::to_string(t), p);
      ASSERT_EQ(read_value(shown, &p), std::to_string(t)) << "@" << text << " shown '" << shown << "'";
    }
  }
}

}  // namespace
}  // namespace tvor

namespace tvor {
namespace {

// Whatever the text, every reader gives a number text that reads without
// error, and the formatter fills exactly the picture's width.
TEST(FormatRead, GarbageGivesNumbersAndFullWidth) {
  // PP is a pattern with no cells, so the width check also covers an empty layout.
  const char* pictures[] = {"N9.2", "N-12.2", "N(10.3)", "N$9.2", "E12.1", "E10.", "D1", "D4", "D8",
                            "D12", "T1", "T3", "T4", "P(###) ###-####P", "P<<#P", "S20", "PP"};
  // Digits, picture punctuation, letters from month names and AM/PM, a control byte, a high byte
  // and a tab; subtracting 1 from sizeof keeps the terminator from being drawn.
  const char alphabet[] = " 0123456789-+.,()$*EeAPMJ/:~\x01\xff\t";
  std::mt19937_64 rng(9);
  for (const char* text : pictures) {
    Picture p;
    ASSERT_EQ(compile_picture(text, p), 0) << text;
    for (int n = 0; n < 2000; ++n) {
      std::string garbage(rng() % 40, ' ');
      for (char& ch : garbage) ch = alphabet[rng() % (sizeof alphabet - 1)];
      const std::string value = read_value(garbage, &p);
      // error starts true so the check proves that text_to_real cleared it rather than left it
      // alone.
      bool error = true;
      text_to_real(value, &error);
      ASSERT_FALSE(error) << "@" << text << " read '" << garbage << "' as '" << value << "'";
      const std::string free_value = read_value(garbage, nullptr);
      text_to_real(free_value, &error);
      ASSERT_FALSE(error) << "free text '" << garbage << "' read as '" << free_value << "'";
      const std::string shown = format_value(garbage, p);
      // width is the cell count, so every input, however long or malformed, must be padded or cut
      // to exactly it.
      ASSERT_EQ(shown.size(), p.width);
      // An embedded zero byte would make the shown text look shorter to C-string users.
      ASSERT_EQ(shown.find('\0'), std::string::npos) << "@" << text << " with '" << garbage << "'";
    }
  }
}

}  // namespace
}  // namespace tvor
