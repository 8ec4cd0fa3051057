// Folding of numeric constant expressions and byte-value items.
#include <gtest/gtest.h>

#include <cmath>

#include "compiler/const_expr.h"

namespace tvor {
namespace {

// Exercises fold_expression over hand-built token lists, format_folded's text for doubles, and
// byte_expression over raw item text. tokens_of makes tokens that carry only a type and text,
// which is all the folder gets in these tests. Each case states whether folding succeeds and, when
// it does, the printed value, so grammar, precedence, numeric limits and formatting are checked
// together.
std::vector<Token> tokens_of(std::initializer_list<std::pair<uint16_t, const char*>> list) {
  std::vector<Token> out;
  for (auto& [type, text] : list) {
    Token t;
    t.type = type;
    t.text = text;
    out.push_back(t);
  }
  return out;
}

TEST(Folding, GrammarAndValues) {
  struct Case {
    std::vector<Token> tokens;
    bool ok;
    const char* text;
  };
  // 2^3^2 folds right to left, 2^9 = 512, while 20/4*2 folds left to right to 10. 0FFH is hex 255,
  // so adding 1 gives 256. These all fail: division or modulo by zero, a negative base with a
  // fractional power, 10^400, a dangling operator, an unclosed parenthesis, and a unary minus
  // after a binary operator.
  const Case cases[] = {
      {tokens_of({{TOK_NUMBER, "10"}, {TOK_PLUS, "+"}, {TOK_NUMBER, "5"}}), true, "15"},
      {tokens_of({{TOK_NUMBER, "2"}, {TOK_POWER, "^"}, {TOK_NUMBER, "3"}, {TOK_POWER, "^"},
                  {TOK_NUMBER, "2"}}),
       true, "512"},
      {tokens_of({{TOK_NUMBER, "20"}, {TOK_DIVIDE, "/"}, {TOK_NUMBER, "4"}, {TOK_TIMES, "*"},
                  {TOK_NUMBER, "2"}}),
       true, "10"},
      {tokens_of({{TOK_NUMBER, "0.1"}, {TOK_PLUS, "+"}, {TOK_NUMBER, "0.2"}}), true, "0.3"},
      {tokens_of({{TOK_NUMBER, "2"}, {TOK_TIMES, "*"}, {TOK_LPAREN, "("}, {TOK_NUMBER, "3"},
                  {TOK_PLUS, "+"}, {TOK_NUMBER, "4"}, {TOK_RPAREN, ")"}}),
       true, "14"},
      {tokens_of({{TOK_NUMBER, "7"}, {TOK_MODULO, "%"}, {TOK_NUMBER, "4"}}), true, "3"},
      {tokens_of({{TOK_NUMBER, "0FFH"}, {TOK_PLUS, "+"}, {TOK_NUMBER, "1"}}), true, "256"},
      {tokens_of({{TOK_NUMBER, "1E10"}, {TOK_TIMES, "*"}, {TOK_NUMBER, "1E10"}}), true, "1E+20"},
      {tokens_of({{TOK_NUMBER, "1"}, {TOK_DIVIDE, "/"}, {TOK_NUMBER, "0"}}), false, ""},
      {tokens_of({{TOK_NUMBER, "1"}, {TOK_MODULO, "%"}, {TOK_NUMBER, "0"}}), false, ""},
      {tokens_of({{TOK_NUMBER, "-8"}, {TOK_POWER, "^"}, {TOK_NUMBER, "0.5"}}), false, ""},
      {tokens_of({{TOK_NUMBER, "10"}, {TOK_POWER, "^"}, {TOK_NUMBER, "400"}}), false, ""},
      {tokens_of({{TOK_NUMBER, "5"}, {TOK_PLUS, "+"}}), false, ""},
      {tokens_of({{TOK_NUMBER, "5"}, {TOK_TIMES, "*"}, {TOK_LPAREN, "("}, {TOK_NUMBER, "1"}}),
       false, ""},
      {tokens_of({{TOK_NUMBER, "5"}, {TOK_PLUS, "+"}, {TOK_UNARY_MINUS, "-"}, {TOK_NUMBER, "1"}}),
       false, ""},
  };
  for (const Case& c : cases) {
    FoldResult r = fold_expression(c.tokens);
    std::string shown;
    for (const Token& t : c.tokens) shown += t.text;
    EXPECT_EQ(r.ok, c.ok) << shown;
    // The value is compared only when both the case and the result say ok, so a wrong ok is
    // reported once.
    if (c.ok && r.ok) {
      EXPECT_EQ(format_folded(r.value), c.text) << shown;
    }
  }
}

TEST(Folding, EvaluationStopsAtATokenThatDoesNotContinue) {
  FoldResult r = fold_expression(tokens_of({{TOK_NUMBER, "5"}, {TOK_STRING, "'A'"}}));
  ASSERT_TRUE(r.ok);
  // used counts the tokens consumed; folding stops before the string and still succeeds on the
  // first token alone.
  EXPECT_EQ(r.used, 1u);
  EXPECT_EQ(r.value, 5);
}

TEST(Folding, DeepParenthesesFailInsteadOfOverflowing) {
  std::vector<Token> deep = tokens_of({{TOK_NUMBER, "1"}, {TOK_PLUS, "+"}});
  Token open;
  open.type = TOK_LPAREN;
  Token close;
  close.type = TOK_RPAREN;
  Token one;
  one.type = TOK_NUMBER;
  one.text = "1";
  // A hundred thousand nested parentheses must be refused rather than recursed into; only the
  // number token carries text.
  for (int i = 0; i < 100000; ++i) deep.push_back(open);
  deep.push_back(one);
  for (int i = 0; i < 100000; ++i) deep.push_back(close);
  EXPECT_FALSE(fold_expression(deep).ok);
  // A long chain of powers costs no stack either.
  std::vector<Token> powers{one};
  Token power;
  power.type = TOK_POWER;
  for (int i = 0; i < 100000; ++i) {
    powers.push_back(power);
    powers.push_back(one);
  }
  // 1^1^...^1 over the whole chain folds to 1.
  FoldResult r = fold_expression(powers);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, 1);
}

TEST(Folding, NumberText) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers print in plain digits up to 1E13 and switch to an exponent at 1E14. Values below
  // 0.0001 switch to a signed two-digit exponent. 1/3 shows fourteen decimals.
  const Case cases[] = {{15, "15"},          {0.5, "0.5"},    {-3, "-3"},
                        {1e14, "1E+14"},     {1e13, "10000000000000"},
                        {0.0001, "0.0001"},  {0.00001, "1E-05"},
                        {1.0 / 3, "0.33333333333333"}};
  for (const Case& c : cases) EXPECT_EQ(format_folded(c.value), c.text) << c.value;
}

TEST(ByteExpressions, ItemsAndFailures) {
  struct Case {
    const char* item;
    bool ok;
    double value;
  };
  // Items are raw text, and surrounding spaces are allowed. MOD and ** are not operators here, and
  // an empty item, an unbalanced parenthesis or a name all fail.
  const Case cases[] = {
      {"65+1", true, 66},  {" 13 ", true, 13}, {"2^3^2", true, 512}, {"0DH", true, 13},
      {"1E2", true, 100},  {"1/0", false, 0},  {"5 MOD 2", false, 0}, {"2**3", false, 0},
      {"", false, 0},      {"(1", false, 0},   {"1)", false, 0},      {"A", false, 0},
  };
  for (const Case& c : cases) {
    ByteValue v = byte_expression(c.item);
    EXPECT_EQ(v.ok, c.ok) << c.item;
    if (c.ok && v.ok) {
      EXPECT_EQ(v.value, c.value) << c.item;
    }
  }
  // error_offset is zero-based, so in "1+X" the X is at index 2.
  EXPECT_EQ(byte_expression("1+X").error_offset, 2u);
}

}  // namespace
}  // namespace tvor
