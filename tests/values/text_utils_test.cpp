#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/startup/options_block.h"
#include "values/text_utils.h"

namespace tvor {
namespace {

// Installs national alphabets for one test and puts the defaults back.
struct NationalAlphabets {
  NationalAlphabets(const char* upper, const char* lower) {
    OptionsBlock& o = mutable_options_block();
    std::memset(o.upper_alphabet, 0, sizeof o.upper_alphabet);
    std::memset(o.lower_alphabet, 0, sizeof o.lower_alphabet);
    std::memcpy(o.upper_alphabet, upper, std::min(std::strlen(upper), sizeof o.upper_alphabet));
    std::memcpy(o.lower_alphabet, lower, std::min(std::strlen(lower), sizeof o.lower_alphabet));
  }
  ~NationalAlphabets() { reset_options_block(); }
};

TEST(TextUtils, CaseConversion) {
  EXPECT_EQ(to_upper('a'), 'A');
  EXPECT_EQ(to_upper('1'), '1');
  EXPECT_EQ(to_upper('\x84'), '\x84');  // no national letters by default
  char text[] = "abc-Xyz 9";
  upper_text(text, 0);
  EXPECT_STREQ(text, "ABC-XYZ 9");
  lower_text(text, 3);
  EXPECT_STREQ(text, "abc-XYZ 9");
}

TEST(TextUtils, NationalAlphabetsPairUpToTheShorter) {
  // Code page 437: 0x8E/0x84 are A and a with diaeresis, 0x99/0x94 O and o.
  {
    NationalAlphabets n("ABCDEFGHIJKLMNOPQRSTUVWXYZ\x8E\x99", "abcdefghijklmnopqrstuvwxyz\x84\x94");
    EXPECT_EQ(to_upper('\x84'), '\x8E');
    EXPECT_EQ(to_lower('\x99'), '\x94');
    EXPECT_EQ(to_upper('q'), 'Q');
  }
  {
    // The upper alphabet has one letter more: it has no partner either way.
    NationalAlphabets n("ABCDEFGHIJKLMNOPQRSTUVWXYZ\x8E\x99", "abcdefghijklmnopqrstuvwxyz\x84");
    EXPECT_EQ(to_upper('\x84'), '\x8E');
    EXPECT_EQ(to_lower('\x99'), '\x99');
    EXPECT_EQ(to_upper('\0'), '\0');
  }
  {
    // Slots filled to the last byte without a terminator stop at 50 letters.
    std::string upper(51, 'U'), lower(51, 'l');
    NationalAlphabets n(upper.c_str(), lower.c_str());
    EXPECT_EQ(to_upper('l'), 'U');
  }
  EXPECT_EQ(to_upper('\x84'), '\x84');
}

TEST(TextUtils, Comparisons) {
  struct Case { const char* a; const char* b; size_t n; int collated; int nocase; };
  const Case cases[] = {
      {"abc", "ABC", 0, 1, 0},   {"ABC", "ABD", 0, -1, -1}, {"ABD", "ABC", 0, 1, 1},
      {"ABC", "ABCD", 0, 0, 0},  {"ABCD", "ABC", 0, 1, 1},  {"ABX", "ABY", 2, 0, 0},
      {"", "A", 0, 0, 0},        {"\xE0", "a", 0, 1, 1},    {"a", "B", 0, 1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collated_compare(c.a, c.b, c.n), c.collated) << c.a << " vs " << c.b;
    EXPECT_EQ(compare_text(c.a, c.b, c.n), c.nocase) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(text_equal("AB", "AB"), 1);
  EXPECT_EQ(text_equal("AB", "AB "), 0);
  EXPECT_EQ(text_equal("", ""), 1);
}

TEST(TextUtils, CollationTableDecidesOrder) {
  OptionsBlock& o = mutable_options_block();
  // Sort "b" before "a" and map every letter of the text "Z" onto "A".
  o.collation['a'] = 'b';
  o.collation['b'] = 'a';
  o.collation['Z'] = 'A';
  EXPECT_EQ(collated_compare("a", "b", 0), 1);
  EXPECT_EQ(collated_compare("Z", "A", 0), 0);
  char dest[8];
  std::memset(dest, 'x', sizeof dest);
  collate_text(0, dest, "abZ");
  EXPECT_STREQ(dest, "baA");
  std::memset(dest, 'x', sizeof dest);
  collate_text(2, dest, "abZ");
  EXPECT_EQ(std::string(dest, 3), "bax");
  // A text that collates like the terminator still never runs past b's end.
  o.collation['Q'] = 0;
  EXPECT_EQ(collated_compare("AQQQ", "A", 0), 1);
  reset_options_block();
}

TEST(TextUtils, Justification) {
  struct Case { const char* in; const char* left; const char* right; };
  const Case cases[] = {
      {"  ab", "ab  ", "  ab"}, {"ab  ", "ab  ", "  ab"}, {" a b ", "a b  ", "  a b"},
      {"    ", "    ", "    "}, {"", "", ""},             {"ab", "ab", "ab"},
  };
  for (const Case& c : cases) {
    std::string l = c.in, r = c.in;
    left_justify(l.data());
    right_justify(r.data());
    EXPECT_EQ(l, c.left) << "'" << c.in << "'";
    EXPECT_EQ(r, c.right) << "'" << c.in << "'";
  }
  // Only the first n characters move; a zero among them is ignored.
  char buffer[] = {'a', '\0', ' ', ' ', 'z', '\0'};
  right_justify_n(buffer, 4);
  EXPECT_EQ(std::string(buffer, 5), std::string("  a\0z", 5));
  char filled[5] = "abcd";
  fill_bytes(filled, 3, '*');
  EXPECT_STREQ(filled, "***d");
}

TEST(OptionsBlockTest, DefaultsImageAndFile) {
  std::vector<uint8_t> image(OPTIONS_BLOCK_SIZE);
  encode_options_block(default_options_block(), image.data());
  auto text_at = [&](size_t offset) { return std::string(reinterpret_cast<char*>(&image[offset])); };
  EXPECT_EQ(image[OPT_COLLATION + 200], 200);
  EXPECT_EQ(text_at(OPT_UPPER_ALPHABET), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(text_at(OPT_LOWER_ALPHABET), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(text_at(OPT_MONTH_ABBREV + 4 * 6), "JUL");
  EXPECT_EQ(text_at(OPT_MONTH_NAME + 13 * 8), "September");
  EXPECT_EQ(text_at(OPT_CRITICAL_ERROR_TEXT + 50 * 4), "Write to write protected disk");
  EXPECT_EQ(text_at(OPT_CRITICAL_CHOICE_TEXT + 36 * 3), "(F)ail   - Return error to program");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&image[OPT_RESPONSE_LETTERS]), 4), "ARIF");
  EXPECT_EQ(text_at(OPT_NO_HELP_TOPIC_TEXT), "No help for this topic can be found");
  EXPECT_EQ(text_at(OPT_AM_TEXT), "AM");
  EXPECT_EQ(text_at(OPT_PM_TEXT), "PM");
  EXPECT_EQ(month_abbreviation(0), "   ");
  EXPECT_EQ(month_abbreviation(12), "DEC");
  EXPECT_EQ(month_full_name(5), "May");
  EXPECT_EQ(month_full_name(13), "   ");

  // A wrong signature leaves the block; a right one with 100 bytes changes only
  // the first 100 collation entries.
  std::vector<uint8_t> file = {0x86, 0xA7, 0x00, 0x01};
  file.resize(104, 0x41);
  EXPECT_EQ(apply_options_file(file.data(), file.size()), -1);
  EXPECT_EQ(options_block().collation[50], 50);
  file[3] = 0x00;
  EXPECT_EQ(apply_options_file(file.data(), file.size()), 0);
  EXPECT_EQ(options_block().collation[99], 0x41);
  EXPECT_EQ(options_block().collation[100], 100);
  EXPECT_EQ(apply_options_file(file.data(), 3), -1);

  // A whole image with unterminated month slots reads only within each slot.
  std::vector<uint8_t> full(4 + OPTIONS_BLOCK_SIZE, 'X');
  full[0] = 0x86; full[1] = 0xA7; full[2] = 0; full[3] = 0;
  EXPECT_EQ(apply_options_file(full.data(), full.size()), 0);
  EXPECT_EQ(month_abbreviation(1), "XXXX");
  EXPECT_EQ(month_full_name(12), std::string(13, 'X'));
  reset_options_block();
  EXPECT_EQ(month_abbreviation(1), "JAN");
}

}  // namespace
}  // namespace tvor
