/*
 * Evaluates constant arithmetic: fold_expression takes a token list and byte_expression raw text,
 * each turning its input into Items for one recursive-descent Evaluator. Precedence is + and -
 * lowest, with a sign allowed only before the first term, then * / %, then right-associative ^,
 * inside parentheses nested at most MAX_EXPRESSION_DEPTH deep. A zero divisor, a non-finite
 * intermediate or an item no rule accepts makes evaluation fail. read_number_text converts number
 * text for both readers, and format_folded prints a result back as text.
 */
#include "compiler/const_expr.h"

#include <cmath>
#include <cstdio>

#include "compiler/names.h"
#include "values/numbers.h"

namespace tvor {
namespace {

// One lexical item of either evaluator.
struct Item {
  enum Kind { number, op_kind, other } kind = other;
  char op = 0;
  double value = 0;
  size_t offset = 0;  // token index or character offset, for the failure position
};

// Recursive descent over a prepared item list; `pos` ends where evaluation stopped.
class Evaluator {
 public:
  explicit Evaluator(const std::vector<Item>& items) : items_(items) {}

  // A leading sign applies to the first term only, so -2*3 is 0-(2*3), while 2+-3 fails because
  // primary accepts no sign.
  bool expression(double& out) {
    double value = 0;
    if (is(Item::op_kind, '+') || is(Item::op_kind, '-')) {
      char sign = items_[pos_].op;
      ++pos_;
      double t;
      if (!term(t)) return false;
      value = sign == '-' ? 0 - t : 0 + t;
    } else if (!term(value)) {
      return false;
    }
    while (is(Item::op_kind, '+') || is(Item::op_kind, '-')) {
      char sign = items_[pos_++].op;
      double t;
      if (!term(t)) return false;
      value = sign == '-' ? value - t : value + t;
      if (!std::isfinite(value)) return false;
    }
    out = value;
    return true;
  }

  size_t pos() const { return pos_; }

 private:
  bool is(Item::Kind kind, char op) const {
    return pos_ < items_.size() && items_[pos_].kind == kind && items_[pos_].op == op;
  }

  bool term(double& out) {
    double value;
    if (!factor(value)) return false;
    while (is(Item::op_kind, '*') || is(Item::op_kind, '/') || is(Item::op_kind, '%')) {
      char op = items_[pos_++].op;
      double f;
      if (!factor(f)) return false;
      if (op == '*') {
        value *= f;
      } else if (f == 0) {
        return false;  // division or remainder by zero
      } else {
        value = op == '/' ? value / f : std::fmod(value, f);
      }
      if (!std::isfinite(value)) return false;
    }
    out = value;
    return true;
  }

  // factor = primary [ ^ factor ]: the chain is collected and folded from the
  // right, so a long chain costs no stack.
  bool factor(double& out) {
    std::vector<double> chain;
    double p;
    if (!primary(p)) return false;
    chain.push_back(p);
    while (is(Item::op_kind, '^')) {
      ++pos_;
      if (!primary(p)) return false;
      chain.push_back(p);
    }
    double value = chain.back();
    // Folding runs right to left: 2^3^2 collects [2,3,2], then 3^2 is 9, then 2^9 is 512.
    for (size_t i = chain.size() - 1; i-- > 0;) {
      value = std::pow(chain[i], value);
      if (!std::isfinite(value)) return false;  // also a negative base to a fractional power
    }
    out = value;
    return true;
  }

  bool primary(double& out) {
    if (pos_ >= items_.size()) return false;
    const Item& item = items_[pos_];
    if (item.kind == Item::number) {
      ++pos_;
      out = item.value;
      return true;
    }
    if (item.kind == Item::op_kind && item.op == '(') {
      // Each '(' counts toward MAX_EXPRESSION_DEPTH, so nesting too deep fails instead of
      // recursing without bound.
      if (++depth_ > MAX_EXPRESSION_DEPTH) return false;
      ++pos_;
      if (!expression(out)) return false;
      if (!is(Item::op_kind, ')')) return false;
      ++pos_;
      --depth_;
      return true;
    }
    return false;
  }

  const std::vector<Item>& items_;
  size_t pos_ = 0;
  int depth_ = 0;
};

char operator_of(uint16_t type) {
  switch (type) {
    case TOK_PLUS: return '+';
    case TOK_MINUS: return '-';
    case TOK_TIMES: return '*';
    case TOK_DIVIDE: return '/';
    case TOK_MODULO: return '%';
    case TOK_POWER: return '^';
    case TOK_LPAREN: return '(';
    case TOK_RPAREN: return ')';
    default: return 0;
  }
}

}  // namespace

FoldResult fold_expression(const std::vector<Token>& tokens) {
  std::vector<Item> items;
  items.reserve(tokens.size());
  // A token that is neither number nor operator becomes an item of kind other, which no rule
  // accepts, so parsing stops there.
  for (size_t i = 0; i < tokens.size(); ++i) {
    Item item;
    item.offset = i;
    if (tokens[i].type == TOK_NUMBER) {
      // A text the reader refuses ends the usable part of the expression.
      if (!read_number_text(tokens[i].text, item.value)) break;
      item.kind = Item::number;
    } else if (char op = operator_of(tokens[i].type)) {
      item.kind = Item::op_kind;
      item.op = op;
    }
    items.push_back(item);
  }
  FoldResult result;
  Evaluator eval(items);
  double value;
  if (!eval.expression(value)) return result;
  result.ok = true;
  result.value = value;
  // used counts the items consumed and may be below the token count: for 1 + 2 X the value is 3
  // and used is 3.
  result.used = eval.pos();
  return result;
}

// Blanks and control bytes are skipped, and a digit starts one number made of digits, letters,
// periods and commas, with a sign allowed right after an E.
ByteValue byte_expression(std::string_view text) {
  std::vector<Item> items;
  size_t i = 0;
  ByteValue result;
  while (i < text.size()) {
    char c = text[i];
    if (static_cast<unsigned char>(c) <= ' ') {
      ++i;
      continue;
    }
    Item item;
    item.offset = i;
    if (is_ascii_digit(c)) {
      size_t start = i;
      while (i < text.size() &&
             (is_ascii_digit(text[i]) || is_ascii_letter(text[i]) || text[i] == '.' ||
              text[i] == ',')) {
        bool exponent = text[i] == 'E' || text[i] == 'e';
        ++i;
        if (exponent && i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
      }
      item.kind = Item::number;
      if (!read_number_text(text.substr(start, i - start), item.value)) {
        result.error_offset = start;
        return result;
      }
    } else if (c == 'M' && text.substr(i, 3) == "MOD") {
      i += 3;  // a word no rule accepts
    } else if (c == '*' && text.substr(i, 2) == "**") {
      i += 2;
    } else {
      if (std::string_view("+-*/%^()").find(c) != std::string_view::npos) {
        item.kind = Item::op_kind;
        item.op = c;
      }
      ++i;
    }
    items.push_back(item);
  }
  Evaluator eval(items);
  double value;
  // All the text must be consumed: "1 2" parses 1, then fails with error_offset 2, the second
  // number's position.
  bool ok = eval.expression(value) && eval.pos() == items.size();
  if (!ok) {
    // When the items ran out, as in "1+", the offset is the text's length.
    result.error_offset = eval.pos() < items.size() ? items[eval.pos()].offset : text.size();
    return result;
  }
  result.ok = true;
  result.value = value;
  return result;
}

std::string format_folded(double value) {
  // Negative zero compares equal to 0, so the assignment turns it into plain 0.
  if (value == 0) value = 0;  // no "-0"
  char buffer[40];
  // Up to 14 significant digits with an upper-case exponent, so 0.1+0.2 prints as 0.3.
  std::snprintf(buffer, sizeof buffer, "%.14G", value);
  return buffer;
}

bool read_number_text(std::string_view text, double& value) {
  bool error = false;
  value = text_to_real(text, &error);
  // Conversion errors and infinities both count as failure.
  return !error && std::isfinite(value);
}

}  // namespace tvor
