// Name rules, string constants, print tokens and the keyword tables.
#include <gtest/gtest.h>

#include "compiler/keywords.h"
#include "compiler/names.h"
#include "compiler/string_constant.h"
#include "compiler/token.h"

namespace tvor {
namespace {

// Tests the lexical building blocks one function at a time: check_name for labels and general
// names, decode_string and encode_string for quoted constants, print_token_bytes for @ print
// tokens, and the keyword lookups for the data and code phases. Expected results are message
// numbers, decoded bytes or token codes, so each case pins one rule without running a compile.
TEST(NameRules, LabelAndGeneralModes) {
  struct Case {
    const char* name;
    NameMode mode;
    int message;
  };
  // Labels take up to 12 characters, and FILE and KEY may be labels but CASE and LOOP may not. A
  // colon prefix is accepted only in general mode, only up to four characters and only once. A
  // trailing #, $ or " is accepted only in general mode and only at the end, even after LOOP.
  const Case cases[] = {
      {"CUSTOMER", NameMode::label, 0},
      {"ABCDEFGHIJKL", NameMode::label, 0},
      {"ABCDEFGHIJKLM", NameMode::label, 2},
      {"KEY", NameMode::label, 0},
      {"FILE", NameMode::label, 0},
      {"CASE", NameMode::label, 39},
      {"LOOP", NameMode::label, 39},
      {"CASE", NameMode::general, 57},
      {"1ABC", NameMode::label, 33},
      {"?ABC", NameMode::general, 209},
      {"A-B", NameMode::label, 34},
      {"A_B9", NameMode::label, 0},
      {"CUST:NAME", NameMode::general, 0},
      {"CUST:NAME", NameMode::label, 34},
      {"CUSTO:NAME", NameMode::general, 42},
      {"A:B:C", NameMode::general, 42},
      {"CUS:1A", NameMode::general, 33},
      {"CUS:ABCDEFGHIJKLM", NameMode::general, 2},
      {"X#", NameMode::general, 0},
      {"X$", NameMode::general, 0},
      {"X\"", NameMode::general, 0},
      {"X#Y", NameMode::general, 34},
      {"CUS:X#", NameMode::general, 34},
      {"X#", NameMode::label, 34},
      {"LOOP#", NameMode::general, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check_name(c.name, c.mode), c.message) << c.name;
}

TEST(StringConstants, Decode) {
  struct Case {
    const char* text;
    bool ok;
    std::string bytes;
    size_t fault;
  };
  // '' stands for a quote, and <...> lists byte values from 0 to 255, each written as an
  // expression. {n} repeats what precedes it 1 to 255 times, and << and {{ give the literal
  // characters. Deep nesting inside <> is refused.
  const Case cases[] = {
      {"'It''s'", true, "It's", 0},
      {"'<13,10>'", true, "\r\n", 0},
      {"'A{5}'", true, "AAAAA", 0},
      {"'<32{3}>'", true, "   ", 0},
      {"'<65+1>'", true, "B", 0},
      {"'<7{3}>'", true, "\a\a\a", 0},
      {"'<<A{{'", true, "<A{", 0},
      {"''", true, "", 0},
      {"'<2*(3+4)>'", true, "\x0e", 0},
      {"'<256>'", false, "", 2},
      {"'{3}'", false, "", 1},
      {"'A'B'", false, "", 2},
      {"'<>'", false, "", 2},
      {"'<1,>'", false, "", 4},
      {"'<65'", false, "", 2},
      {"'<1/0>'", false, "", 2},
      {"'<(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1)))))))))))))))))"
       ")))))))))))))))))))))))))))))))))))))))))))))))))>'",
       false, "", 2},
      {"'A{0}'", false, "", 2},
      {"'A{256}'", false, "", 2},
      {"noquote", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string out;
    size_t fault = 99;
    int r = decode_string(c.text, out, fault);
    EXPECT_EQ(r == 0, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.bytes) << c.text;
    } else {
      // fault is checked only as a lower bound on the expected offset.
      EXPECT_GE(fault, c.fault) << c.text;
    }
  }
}

TEST(StringConstants, MoreThan256BytesFail) {
  std::string out;
  size_t fault;
  // 255 A's plus a B make 256 bytes, which is accepted; one more byte fails.
  EXPECT_EQ(decode_string("'A{255}B'", out, fault), 0);
  EXPECT_EQ(out.size(), 256u);
  EXPECT_EQ(decode_string("'A{255}BC'", out, fault), -1);
}

TEST(StringConstants, EncodeIsCanonicalAndRoundTrips) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  // Five equal letters become A{5}, while four letters or five digits stay literal, and three
  // quotes take {3}. Non-printing bytes go in <...>, with {n} used from three repeats. Quotes, <
  // and { are doubled.
  const Case cases[] = {
      {"CUST.DAT", "'CUST.DAT'"},
      {"It's", "'It''s'"},
      {"AAAA", "'AAAA'"},
      {"AAAAA", "'A{5}'"},
      {"''", "''''''"},
      {"'''", "'''{3}'"},
      {"11111", "'11111'"},
      {"\r\n", "'<13,10>'"},
      {"\a\a", "'<7,7>'"},
      {"\a\a\a", "'<7{3}>'"},
      {"\xC8\xC8", "'<200{2}>'"},
      {"<{", "'<<{{'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_string(c.bytes), c.text) << c.text;
    std::string back;
    size_t fault;
    ASSERT_EQ(decode_string(encode_string(c.bytes), back, fault), 0) << c.text;
    EXPECT_EQ(back, c.bytes);
  }
  std::string all;
  // Each byte value from 0 to 255, all in one string, must survive encoding and then decoding.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string back;
  size_t fault;
  ASSERT_EQ(decode_string(encode_string(all), back, fault), 0);
  EXPECT_EQ(back, all);
}

TEST(PrintTokens, Bytes) {
  struct Case {
    const char* text;
    bool ok;
    std::string bytes;
  };
  // @B with no count or a count of 0 gives one space, and @CR repeats a carriage return. @FF and
  // @LF add one carriage return after their run. A count of 255, an unknown code or trailing
  // letters fail.
  const Case cases[] = {
      {"@B", true, " "},       {"@B3", true, "   "},      {"@B0", true, " "},
      {"@CR2", true, "\r\r"},  {"@FF", true, "\f\r"},    {"@LF2", true, "\n\n\r"},
      {"@B255", false, ""},    {"@CX", false, ""},       {"@B2A", false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(print_token_bytes(c.text, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.bytes) << c.text;
    }
  }
  std::string out;
  // 254 form feeds plus the added carriage return make 255 bytes.
  ASSERT_TRUE(print_token_bytes("@FF254", out));
  EXPECT_EQ(out.size(), 255u);
}

TEST(KeywordTables, PhaseTables) {
  // FILE is a keyword only in the data phase and IF only in the code phase; other words, and
  // partial ones such as FIL, come back as TOK_NAME.
  EXPECT_EQ(data_keyword("FILE"), KW_FILE);
  EXPECT_EQ(code_keyword("FILE"), TOK_NAME);
  EXPECT_EQ(data_keyword("END"), TOK_STRUCT_END);
  EXPECT_EQ(code_keyword("PROCEDURE"), KW_PROCEDURE);
  EXPECT_EQ(data_keyword("IF"), TOK_NAME);
  EXPECT_EQ(code_keyword("IF"), TOK_IF);
  EXPECT_EQ(data_keyword("WINDOW"), 231);
  EXPECT_EQ(data_keyword("AREA"), 128);
  EXPECT_EQ(data_keyword("FIL"), TOK_NAME);
}

}  // namespace
}  // namespace tvor
