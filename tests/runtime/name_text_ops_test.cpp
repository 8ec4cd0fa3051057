/*
 * Checks the DOS-style name helpers (path and name validity, name and directory parts, default and
 * forced extensions) and the fixed-width text helpers (trimming, padding, centring, searching and
 * tab expansion) against literal tables. Each failure streams its input so the failing row can be
 * found.
 */
#include <gtest/gtest.h>

#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

// Punctuation is allowed in names; "!#$%&'()-_`{}@.ABC" fails only because its stem is 14
// characters, over the limit of 8. A bare drive or root, a trailing or doubled separator, a second
// dot, a non-letter drive, an inner blank, a wildcard or a missing stem all give 0.
TEST(NameOps, ValidPath) {
  struct Case {
    const char* path;
    int valid;
  } cases[] = {
      {"C:\\DIR\\..\\X.DAT", 1},  {"c:\\dir\\x.dat", 1},   {"X.DAT   ", 1},
      {"\\A\\B\\C", 1},            {"A/B.C", 1},              {"NAME8CHR.EXT", 1},
      {"!#$%&'()-_`{}@.ABC", 0},   {"!#$%&'(.)-_", 1},        {"!#$%&'()", 1},
      {"C:", 0},                   {"C:\\", 0},               {"A:\\\\X", 0},
      {"DIR\\", 0},                {"NAMEOF11CHR.DAT", 0},    {"X.DATA", 0},
      {"A.B.C", 0},                {"1:\\X.DAT", 0},          {"..", 0},
      {"DIR\\.", 0},               {"", 0},                   {"X Y.DAT", 0},
      {"A*.DAT", 0},               {"A\tB", 0},               {".DAT", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_path(c.path), c.valid) << c.path;
  // The 11-byte string carries a NUL after "X.DAT", and checking ends there, so "../.." is never
  // looked at.
  EXPECT_EQ(valid_path(std::string("X.DAT\0../..", 11)), 1);
}

// valid_name is stricter than valid_path: lower case and separators are rejected, while "A." and
// trailing blanks pass.
TEST(NameOps, ValidName) {
  struct Case {
    const char* name;
    int valid;
  } cases[] = {{"CUSTOMER.DAT", 1}, {"A", 1},      {"A.", 1},      {"A.B  ", 1},
               {"customer.dat", 0}, {"A B", 0},    {"", 0},        {"ABCDEFGHI", 0},
               {"A.BCDE", 0},       {"A..B", 0},   {"A/B", 0},     {"\x01", 0}};
  for (const auto& c : cases) EXPECT_EQ(valid_name(c.name), c.valid) << c.name;
}

// A default extension is added only when the final name has none, so the dot in "DIR.X" does not
// count. Directories and ".." stay unchanged, and trailing blanks keep the width: "CUST" plus ten
// blanks (14 characters) becomes "CUST.TAL" plus six blanks. force_ext replaces an existing
// extension, and the leading dot is optional in both.
TEST(NameOps, PartsAndExtensions) {
  EXPECT_EQ(name_part("C:\\DIR\\FILE.EXT  "), "FILE.EXT");
  EXPECT_EQ(name_part("C:FILE"), "FILE");
  EXPECT_EQ(dir_part("C:\\DIR\\FILE.EXT"), "C:\\DIR\\");
  EXPECT_EQ(dir_part("FILE.EXT"), "");
  struct Case {
    const char* name;
    const char* ext;
    bool force;
    const char* result;
  } cases[] = {
      {"CUST", ".TAL", false, "CUST.TAL"},
      {"CUST", "TAL", false, "CUST.TAL"},
      {"CUST.X", ".TAL", false, "CUST.X"},
      {"DIR.X\\CUST", ".TAL", false, "DIR.X\\CUST.TAL"},
      {"C:\\DIR\\", ".TAL", false, "C:\\DIR\\"},
      {"..", ".TAL", false, ".."},
      {"CUST          ", ".TAL", false, "CUST.TAL      "},
      {"CUST.DAT", "TAL", true, "CUST.TAL"},
      {"CUST", ".TAL", true, "CUST.TAL"},
      {"D.X\\CUST.DAT    ", "K01", true, "D.X\\CUST.K01    "},
      {"C:\\", "TAL", true, "C:\\"},
  };
  for (const auto& c : cases) {
    std::string name = c.name;
    if (c.force)
      force_ext(name, c.ext);
    else
      default_ext(name, c.ext);
    EXPECT_EQ(name, c.result) << c.name << " " << c.ext;
  }
}

// centre_text uses the text's own width, putting the odd blank on the left: "  abc     " has 7
// spare blanks and gets 4 before and 3 after. pad_blanks only grows, skip_white counts tab and
// 0x01 as white, first_of and first_letter return the length when nothing matches, last_of returns
// -1, and compare_n compares bytes unsigned, with a shorter string lower.
TEST(TextOps, TrimPadCentreAndSearch) {
  std::string s = "ab  ";
  EXPECT_EQ(rtrim(s), 2u);
  EXPECT_EQ(s, "ab");
  pad_blanks(s, 5);
  EXPECT_EQ(s, "ab   ");
  pad_blanks(s, 3);
  EXPECT_EQ(s, "ab   ");
  EXPECT_EQ(is_blank("   "), 1);
  EXPECT_EQ(is_blank(""), 1);
  EXPECT_EQ(is_blank(" x"), 0);
  struct Centre {
    const char* in;
    const char* out;
  } centres[] = {{"ab      ", "   ab   "}, {"  abc     ", "    abc   "}, {"x", "x"}, {"    ", "    "}};
  for (const auto& c : centres) {
    std::string t = c.in;
    centre_text(t);
    EXPECT_EQ(t, c.out) << c.in;
  }
  s = "key=value";
  EXPECT_EQ(cut_at(s, '='), 3u);
  EXPECT_EQ(s, "key");
  fill_text(s, '-', 4);
  EXPECT_EQ(s, "----");
  EXPECT_EQ(skip_white(" \t\x01x"), 3u);
  EXPECT_EQ(skip_char("000120", '0'), 3u);
  EXPECT_EQ(first_of("abc", 'c'), 2u);
  EXPECT_EQ(first_of("abc", 'z'), 3u);
  EXPECT_EQ(compare_n("abc", "abd", 2), 0);
  EXPECT_LT(compare_n("abc", "abd", 3), 0);
  EXPECT_GT(compare_n("ab\xff", "abc", 3), 0);
  EXPECT_GT(compare_n("abc", "ab", 3), 0);
  EXPECT_EQ(last_of("a\\b\\c", '\\'), 3);
  EXPECT_EQ(last_of("abc", '\\'), -1);
  EXPECT_EQ(first_digit("ab3"), 2u);
  EXPECT_EQ(first_letter("12b"), 2u);
  EXPECT_EQ(first_letter("12"), 2u);
}

// Zero bytes become blanks, and the 0 result reports that some were found.
TEST(TextOps, FieldToText) {
  const uint8_t clean[] = {'A', 'B', 'C'};
  const uint8_t zeros[] = {'A', 0, 'C', 0};
  std::string out;
  EXPECT_EQ(field_to_text(clean, 3, out), 1);
  EXPECT_EQ(out, "ABC");
  EXPECT_EQ(field_to_text(zeros, 4, out), 0);
  EXPECT_EQ(out, "A C ");
}

// Tabs advance to the next multiple of 8, and the output is padded or cut to width. A false flag
// or a width of 0 leaves the output string untouched.
TEST(TextOps, ExpandTabs) {
  struct Case {
    const char* line;
    size_t width;
    const char* out;
  } cases[] = {
      {"a\tb", 12, "a       b   "},
      {"\tx", 10, "        x "},
      {"abcdefgh\tx", 12, "abcdefgh    "},  // a tab at a multiple of 8 still gives blanks
      {"s='\t'\tz", 12, "s='\t'   z   "},  // tabs inside quotes stay (one column)
      {"\"a\tb", 10, "\"a      b "},      // an unclosed quote is an ordinary character
      {"abcdef", 3, "abc"},
  };
  for (const auto& c : cases) {
    std::string out;
    expand_tabs(true, c.line, out, c.width);
    EXPECT_EQ(out, c.out) << c.line;
  }
  std::string untouched = "keep";
  expand_tabs(false, "a\tb", untouched, 10);
  expand_tabs(true, "a\tb", untouched, 0);
  EXPECT_EQ(untouched, "keep");
}

}  // namespace
}  // namespace tvor
