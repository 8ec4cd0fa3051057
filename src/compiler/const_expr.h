// Numeric constant expressions: folding of number tokens in data sections and
// the byte-value items of string constants. Values are IEEE doubles.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/token.h"

namespace tvor {

// Parentheses nest at most this deep in either evaluator; deeper is invalid.
constexpr int MAX_EXPRESSION_DEPTH = 64;

struct FoldResult {
  bool ok = false;
  double value = 0;
  size_t used = 0;  // tokens taken by the expression; the rest up to the stopper is dropped
};

// Evaluates the token sequence (without its stopper):
//   expression = [+|-] term { (+|-) term }     a leading sign is applied to zero
//   term       = factor { (*|/|%) factor }
//   factor     = primary [ ^ factor ]          ^ groups to the right
//   primary    = number | "(" expression ")"
// Division or remainder by zero, invalid powers and overflow fail.
FoldResult fold_expression(const std::vector<Token>& tokens);

struct ByteValue {
  bool ok = false;
  double value = 0;
  size_t error_offset = 0;  // offset from the item's start where evaluation stopped
};

// Evaluates one item of a '<...>' list in a string constant with the same grammar.
ByteValue byte_expression(std::string_view item);

// The text a folded value is written back as: at most 14 significant digits,
// no trailing zeros, exponent form below 1E-4 and from 1E14 on.
std::string format_folded(double value);

// Reads a number token's text (radix suffixes B, H, O); false when it is no number.
bool read_number_text(std::string_view text, double& value);

}  // namespace tvor
