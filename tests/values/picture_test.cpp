/*
 * Checks compile_picture, which turns picture text into a Picture holding one class per cell plus
 * summary fields: width, digit counts, units, first and last digit positions, flags, point and
 * fill characters. cell_map renders each cell as one letter so a whole layout compares as a
 * string. The tables check result codes for malformed text, stopping at an embedded zero, an
 * unchanged output after failure, the 255-cell limit, the layouts and the kind flags.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "values/picture.h"

namespace tvor {
namespace {

// One character per cell: digit 9 (with units U, blank-zero z), group ",",
// literal its char, point ".", signs, currency "$", exponent parts.
std::string cell_map(const Picture& p) {
  std::string s;
  for (int i = 0; i < p.width; ++i) {
    const PictureCell& c = p.cells[i];
    switch (cell_class(c)) {
      // The units bit is tested before blank-zero, so a units cell shows as U whichever other bit
      // it has; classes not listed map to '_'.
      case CELL_DIGIT: s += (c.cls & CELL_UNITS) ? 'U' : (c.cls & CELL_BLANK_ZERO) ? 'z' : '9'; break;
      case CELL_GROUP_SEP: s += 'g'; break;
      case CELL_LITERAL: s += static_cast<char>(c.ch); break;
      case CELL_TRAIL_SIGN: s += 't'; break;
      case CELL_EXP_MARK: s += 'E'; break;
      case CELL_EXP_SIGN: s += 's'; break;
      case CELL_POINT: s += 'p'; break;
      case CELL_LEAD_SIGN: s += 'l'; break;
      case CELL_LEAD_CURRENCY: s += 'c'; break;
      case CELL_EXP_DIGIT: s += 'x'; break;
      case CELL_AMPM: s += 'A'; break;
      default: s += '_'; break;
    }
  }
  return s;
}

// Only 0 is success; the kind letter may be lower case (n9.2) and trailing blanks are ignored, but
// a pattern's closing letter must match the opening case (p##-##P fails).
TEST(Picture, ResultCodes) {
  struct Case { const char* text; int want; };
  const Case cases[] = {
      {"", 1}, {"   ", 1}, {"N9", 0}, {"n9.2", 0}, {"N9.2  ", 0}, {"X9", 2}, {"NN9", 2},
      {"Ne9", 2}, {"N", 2}, {"N0", 3}, {"N256", 2}, {"N-9-", 4}, {"N-9)", 4}, {"N(9-", 4},
      {"N(9", 4}, {"N(9)", 0}, {"N$9~EUR~", 4}, {"N~ABCDEFGH~9", 10}, {"N~EUR~9", 0},
      {"N~EUR", 6}, {"N9.2Q", 5}, {"N9.2B", 0}, {"N9.256", 4}, {"N3.3", 1}, {"N-1", 0}, {"N-2.1", 1},
      {"E10", 0}, {"E9.3", 0}, {"E10.", 0}, {"E6", 1}, {"E7", 0}, {"E12.1B", 0}, {"E12X", 4},
      {"D1", 0}, {"D12", 0}, {"D13", 2}, {"D0", 2}, {"D011", 2}, {"D11-", 0}, {"D1.B", 0},
      {"D1Q", 3}, {"T1", 0}, {"T4", 0}, {"T5", 2}, {"T0", 2}, {"T2.", 3}, {"T12", 3},
      {"T3-B", 0}, {"S5", 0}, {"S255", 0}, {"S0", 2}, {"S256", 2}, {"S0005", 2}, {"S5X", 3},
      {"p##-##p", 0}, {"p##-##P", 8}, {"P###PB", 0}, {"PP", 0}, {"P#", 3}, {"P#PX", 4},
  };
  for (const Case& c : cases) {
    Picture p;
    EXPECT_EQ(compile_picture(c.text, p), c.want) << "picture @" << c.text;
  }
}

TEST(Picture, TextEndsAtItsTerminator) {
  Picture p;
  // The text ends at the embedded zero: S5\0X compiles as S5 with width 5 instead of failing like
  // S5X.
  EXPECT_EQ(compile_picture(std::string_view("N~6\0CD~9", 8), p), 4);
  EXPECT_EQ(compile_picture(std::string_view("S5\0X", 4), p), 0);
  EXPECT_EQ(p.width, 5);
}

TEST(Picture, FailureLeavesOutputAlone) {
  Picture p;
  ASSERT_EQ(compile_picture("N9.2", p), 0);
  const Picture before = p;
  EXPECT_NE(compile_picture("N(9", p), 0);
  // memcmp covers every byte of the Picture, so any field touched by the failed compile would
  // show.
  EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
}

TEST(Picture, LengthLimits) {
  struct Case { std::string text; bool ok; };
  const Case cases[] = {
      {"P" + std::string(255, '#') + "P", true},  {"P" + std::string(256, '#') + "P", false},
      {"S" + std::string(299, '9'), false},       {"N" + std::string(300, '('), false},
      {"P" + std::string(298, '~'), false},       {std::string(300, 'N'), false},
      {"N~" + std::string(298, 'x'), false},      {"E" + std::string(299, '1'), false},
  };
  for (const Case& c : cases) {
    Picture p;
    const int r = compile_picture(c.text, p);
    EXPECT_EQ(r == 0, c.ok) << c.text.size() << " chars";
    if (r == 0) {
      // The only succeeding case here is 255 '#' cells, so width and digit count both sit at the
      // limit.
      EXPECT_EQ(p.width, 255);
      EXPECT_EQ(p.digit_count, 255);
    }
  }
}

TEST(Picture, Layouts) {
  struct Case {
    const char* text;
    const char* cells;
    int width, integer_digits, decimals, units, first, last, count;
    uint16_t num_flags;
  };
  // digit_count counts digit cells only, while first and last span any group cells between them.
  // For dates and times integer_digits holds the style number and decimals the separator character
  // ('-' for D10-). The currency rows show the currency length in the low bits of num_flags (3 for
  // EUR, 2 for DM).
  const Case cases[] = {
      // Numeric: grouping every three digits, never leftmost.
      {"N9", "zgzzzgzzU", 9, 7, 0, 8, 0, 8, 7, NUM_FLOATING},
      {"N-12.2", "lzzzzgzzUp99", 12, 7, 2, 8, 1, 11, 9, NUM_FLOATING | NUM_LEAD_SIGN},
      {"N09", "99999999U", 9, 9, 0, 8, 0, 8, 9, NUM_FILL},
      {"N10", "zzgzzzgzzU", 10, 8, 0, 9, 0, 9, 8, NUM_FLOATING},
      {"N9.", "zgzzzgzzU", 9, 7, 0, 8, 0, 8, 7, NUM_FLOATING},
      {"N9.0", "zgzzzgzzU", 9, 7, 0, 8, 0, 8, 7, NUM_FLOATING},
      {"N3.2", "p99", 3, 0, 2, 1, 1, 2, 2, NUM_FLOATING},
      {"N(9)", "lzzzgzzUt", 9, 6, 0, 7, 1, 7, 6, NUM_FLOATING | NUM_LEAD_SIGN | NUM_TRAIL_SIGN},
      {"N~EUR~9", "ccczzgzzU", 9, 5, 0, 8, 3, 8, 5, 3 | NUM_FLOATING | NUM_LEAD_CURRENCY},
      {"N9.2~DM~", "zzzUp99DM", 9, 4, 2, 3, 0, 6, 6, 2 | NUM_FLOATING},
      {"N*9.2", "99999Up99", 9, 6, 2, 5, 0, 8, 8, NUM_FILL},
      {"N_9.2", "zzzzzUp99", 9, 6, 2, 5, 0, 8, 8, NUM_FLOATING | NUM_FILL},
      {"N_9._", "zgzzzgzzU", 9, 7, 0, 8, 0, 8, 7, NUM_FLOATING | NUM_FILL},
      // Scientific: sign, mantissa, E, exponent sign, three exponent digits.
      {"E10", "tp999Esxxx", 10, 0, 3, 4, 2, 9, 6, 0},
      {"E9.3", "tzzUEsxxx", 9, 3, 0, 3, 1, 8, 6, 0},
      {"E12.1", "tUp9999Esxxx", 12, 1, 4, 1, 1, 11, 8, 0},
      // Dates and times.
      {"D1", "z9/99/9U", 8, 1, 0, 7, 0, 7, 6, 0},
      {"D3", "    z9,999U", 11, 3, 0, 10, 4, 10, 6, 0},
      {"D4", "             z9, 999U", 21, 4, 0, 20, 13, 20, 6, 0},
      {"D7", "z9     9U", 9, 7, 0, 8, 0, 8, 4, 0},
      {"D10-", "9999-99-9U", 10, 10, '-', 9, 0, 9, 8, 0},
      {"D11-", "99999U", 6, 11, 0, 5, 0, 5, 6, 0},
      {"T1", "z9:9U", 5, 1, 0, 4, 0, 4, 4, 0},
      {"T2", "z99U", 4, 2, 0, 3, 0, 3, 4, 0},
      {"T3", "z9:9UAM", 7, 3, 0, 4, 0, 4, 4, 0},
      {"T4_", "z9 99 9U", 8, 4, ' ', 7, 0, 7, 6, 0},
      // Patterns.
      {"P(###) ###-####P", "(999) 999-999U", 14, 0, 0, 13, 1, 13, 10, 0},
      {"P<<#P", "zzU", 3, 0, 0, 2, 0, 2, 3, 0},
  };
  for (const Case& c : cases) {
    Picture p;
    ASSERT_EQ(compile_picture(c.text, p), 0) << c.text;
    EXPECT_EQ(cell_map(p), c.cells) << c.text;
    EXPECT_EQ(p.width, c.width) << c.text;
    EXPECT_EQ(p.integer_digits, c.integer_digits) << c.text;
    EXPECT_EQ(p.decimals, c.decimals) << c.text;
    EXPECT_EQ(p.units_pos, c.units) << c.text;
    EXPECT_EQ(p.first_digit_pos, c.first) << c.text;
    EXPECT_EQ(p.last_digit_pos, c.last) << c.text;
    EXPECT_EQ(p.digit_count, c.count) << c.text;
    EXPECT_EQ(p.num_flags, c.num_flags) << c.text;
  }
}

TEST(Picture, KindFlagsSeparatorsAndFill) {
  struct Case { const char* text; uint16_t flags; char point; char grouping_shown; char fill; };
  // Per these rows, '`' swaps to a comma point with '.' grouping, '_' makes the point a space, and
  // 0 or * set the fill character and remove grouping. D3 and T3, which show month names and
  // AM/PM, lack PIC_DIGIT_ENTRY.
  const Case cases[] = {
      {"N9.2", PIC_NUMERIC | PIC_DIGIT_ENTRY, '.', ',', 0},
      {"N9`2", PIC_NUMERIC | PIC_DIGIT_ENTRY, ',', '.', 0},
      {"N9_2", PIC_NUMERIC | PIC_DIGIT_ENTRY, ' ', ',', 0},
      {"N9.`2", PIC_NUMERIC | PIC_DIGIT_ENTRY, ',', '.', 0},
      {"N9`.2B", PIC_NUMERIC | PIC_DIGIT_ENTRY | PIC_BLANK_ZERO, '.', ',', 0},
      {"N09.2", PIC_NUMERIC | PIC_DIGIT_ENTRY, '.', 0, '0'},
      {"N*9.2", PIC_NUMERIC | PIC_DIGIT_ENTRY, '.', 0, '*'},
      {"E10.", PIC_SCIENTIFIC | PIC_DIGIT_ENTRY, ' ', 0, 0},
      {"D1", PIC_DATE | PIC_DIGIT_ENTRY, 0, 0, 0},
      {"D3", PIC_DATE, 0, 0, 0},
      {"D8b", PIC_DATE | PIC_BLANK_ZERO, 0, 0, 0},
      {"D12", PIC_DATE | PIC_DIGIT_ENTRY, 0, 0, 0},
      {"T3", PIC_TIME, 0, 0, 0},
      {"T4", PIC_TIME | PIC_DIGIT_ENTRY, 0, 0, 0},
      {"S5B", PIC_STRING | PIC_DIGIT_ENTRY | PIC_BLANK_ZERO, 0, 0, 0},
      {"P#P", PIC_PATTERN | PIC_DIGIT_ENTRY, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Picture p;
    ASSERT_EQ(compile_picture(c.text, p), 0) << c.text;
    EXPECT_EQ(p.flags, c.flags) << c.text;
    EXPECT_EQ(p.point_char, static_cast<uint8_t>(c.point)) << c.text;
    EXPECT_EQ(p.fill_char, static_cast<uint8_t>(c.fill)) << c.text;
    // Takes the character of the last group cell, or 0 when the picture has none.
    char grouping = 0;
    for (int i = 0; i < p.width; ++i) {
      if (cell_class(p.cells[i]) == CELL_GROUP_SEP) grouping = static_cast<char>(p.cells[i].ch);
    }
    EXPECT_EQ(grouping, c.grouping_shown) << c.text;
  }
}

}  // namespace
}  // namespace tvor
