// Folding of numeric constant expressions in the token stream, SIZE(), the
// numeric width checks and joined string constants.
#include <cmath>

#include "compiler/compile_state.h"
#include "compiler/const_expr.h"
#include "compiler/names.h"
#include "compiler/string_constant.h"
#include "values/picture.h"

namespace tvor {

// Folds, in place, the constant expression that starts at the current token. Its tokens are
// gathered and evaluated by fold_expression. On success the first slot takes the result and the
// other slots are freed, and reading resumes at that slot.
void Compiler::fold() {
  // size_of starts a fold only while this flag is false, so a SIZE met during this look-ahead does
  // not begin a second fold.
  folding_ = true;
  const long start = cursor_;
  const Token start_token = current_;
  std::vector<Token> expression{start_token};
  std::vector<long> indexes;
  int depth = 0;
  // Look ahead to the stopper: an end of statement, a comma, a name, or a ')'
  // that closes no '(' opened after the start.
  for (;;) {
    if (next() <= 0) break;
    uint16_t type = current_.type;
    if (type == TOK_COMMA || type == TOK_NAME) break;
    // In f(2 + 3), folding starts at 2 and the ')' that closes f's parenthesis ends the expression
    // after 3, since depth is 0 there.
    if (type == TOK_RPAREN && depth == 0) break;
    if (type == TOK_LPAREN) ++depth;
    if (type == TOK_RPAREN) --depth;
    expression.push_back(current_);
    indexes.push_back(cursor_);
  }
  folding_ = false;
  if (expression.size() > 1) {
    FoldResult result = fold_expression(expression);
    if (!result.ok) {
      error(MSG_INVALID_CONSTANT_EXPRESSION);
    } else {
      Token folded = start_token;
      folded.text = format_folded(result.value);
      write_slot(static_cast<size_t>(start), folded);
      for (long index : indexes) free_slot(static_cast<size_t>(index));
    }
  }
  // The cursor returns to the start, so the caller next reads the folded token, or the first token
  // unchanged when nothing was folded or folding failed.
  cursor_ = start;
  read_slot(static_cast<size_t>(start), current_);
}

// Replaces SIZE(operand) in the token stream with a number token holding the operand's byte size,
// and frees the '(', operand and ')' slots.
void Compiler::size_of() {
  const long size_index = cursor_;
  Token size_token = current_;
  if (size_depth_ >= MAX_SIZE_DEPTH) {
    error(MSG_INVALID_SIZE);
    return;
  }
  ++size_depth_;
  struct DepthGuard {
    int& depth;
    ~DepthGuard() { --depth; }
  } guard{size_depth_};

  if (next() != 1 || current_.type != TOK_LPAREN) {
    error(MSG_NEED_LPAREN);
    // A missing '(' leaves the statement as it is.
    if (!current_.ends_statement()) unread();
    // Without a '(' nothing is rewritten, and reading resumes at the SIZE token itself.
    cursor_ = size_index;
    current_ = size_token;
    return;
  }
  const long paren_index = cursor_;
  double value = 0;
  long operand_index = -1;
  int r = next_operand(false, true);
  if (r <= 0) {
    error(MSG_INVALID_SIZE);
  } else {
    operand_index = cursor_;
    const Token& x = current_;
    SymbolEntry entry;
    bool ambiguous = false;
    // A name found in the symbol table gives its stored length; an ambiguous name is reported and
    // reading goes on with the look-up result.
    ListNode node = x.type == TOK_NAME ? symbols_.look_up(x.text, ambiguous) : NO_NODE;
    if (ambiguous) error(MSG_NEEDS_PREFIX);
    if (node != NO_NODE) {
      entry = symbols_.read(node);
      if (entry.doubly_defined) error(MSG_DOUBLY_DEFINED);
      value = entry.length;
    } else if (x.type == TOK_STRING) {
      std::string bytes;
      size_t fault;
      if (decode_string(x.text, bytes, fault) == 0) value = static_cast<double>(bytes.size());
    } else if (x.type == TOK_PRINT) {
      std::string bytes;
      if (print_token_bytes(x.text, bytes))
        value = static_cast<double>(bytes.size());
      else
        error(MSG_INVALID_PRINT_TOKEN);
    } else if (x.type == TOK_PICTURE) {
      Picture picture;
      if (compile_picture(std::string_view(x.text).substr(1), picture) == 0 && picture.width > 0)
        value = picture.width;
      else
        error(MSG_INVALID_PICTURE);
    } else if (x.type == TOK_NUMBER) {
      double v = 0;
      bool readable = read_number_text(x.text, v);
      // A number gives the narrowest width that holds it: 200 gives 1, -5 or 300 give 2, 70000
      // gives 4, and 1.5, 1E3 or 3000000000 give 8.
      if (x.text.find_first_of(".E") != std::string::npos || !readable) {
        value = 8;
      } else if (v == std::trunc(v) && v >= 0 && v <= 255) {
        value = 1;
      } else if (v == std::trunc(v) && v >= -32768 && v <= 32767) {
        value = 2;
      } else if (v == std::trunc(v) && v >= -2147483648.0 && v <= 2147483647.0) {
        value = 4;
      } else {
        value = 8;
      }
    } else if (x.type == TOK_NAME && check_name(x.text, NameMode::general) == 0 &&
               (x.text.back() == '#' || x.text.back() == '$' || x.text.back() == '"')) {
      value = x.text.back() == '#' ? 4 : x.text.back() == '$' ? 8 : 32;
    } else if (x.type == TOK_NAME) {
      error(MSG_SIZE_UNKNOWN);
    } else {
      error(MSG_INVALID_SIZE);
    }
    if (next() == 1 && current_.type == TOK_RPAREN) {
      free_slot(static_cast<size_t>(cursor_));
    } else {
      error(MSG_NEED_RPAREN);
      if (!current_.ends_statement()) unread();
    }
  }
  // Even after an error the SIZE token becomes a number, which is 0 unless it was set above.
  free_slot(static_cast<size_t>(paren_index));
  if (operand_index >= 0) free_slot(static_cast<size_t>(operand_index));
  Token number = size_token;
  number.type = TOK_NUMBER;
  number.text = format_folded(value);
  write_slot(static_cast<size_t>(size_index), number);
  cursor_ = size_index;
  current_ = number;
  // In the first phase the new number may start a constant expression, which is folded at once.
  if (phase_ == 1 && !folding_) fold();
}

// Reports at the token and returns false when the token is not a readable number or does not fit
// the width. Byte needs a whole number from 0 to 255, short and long need their signed ranges, and
// real takes fractions too.
bool Compiler::check_number(const Token& token, Width width, double& value) {
  if (token.type != TOK_NUMBER || !read_number_text(token.text, value)) {
    raise_at(MSG_INVALID_NUMBER, token);
    return false;
  }
  bool whole = value == std::trunc(value);
  switch (width) {
    case Width::byte:
      if (!whole || value < 0 || value > 255) {
        raise_at(MSG_INVALID_BYTE_NUMBER, token);
        return false;
      }
      return true;
    case Width::short_:
      if (!whole || value < -32768 || value > 32767) {
        raise_at(MSG_TOO_LARGE, token);
        return false;
      }
      return true;
    case Width::long_:
      if (!whole || value < -2147483648.0 || value > 2147483647.0) {
        raise_at(MSG_TOO_LARGE, token);
        return false;
      }
      return true;
    case Width::real:
      return true;
  }
  return true;
}

// Joins string and print-token constants linked by the concat token into one byte string. On
// failure ok is false and fault holds the failing token; bad_join marks a wrong join or a piece of
// the wrong type.
Compiler::StringPieces Compiler::read_string_pieces() {
  StringPieces pieces;
  for (;;) {
    const Token piece = current_;
    std::string bytes;
    if (piece.type == TOK_STRING) {
      size_t fault = 0;
      if (decode_string(piece.text, bytes, fault) != 0) {
        pieces.ok = false;
        pieces.fault = piece;
        // The fault column points at the bad byte inside the string, capped at 254.
        pieces.fault.column = static_cast<uint8_t>(std::min<size_t>(piece.column + fault, 254));
        return pieces;
      }
    } else if (piece.type == TOK_PRINT) {
      if (!print_token_bytes(piece.text, bytes)) {
        raise_at(MSG_INVALID_PRINT_TOKEN, piece);
        pieces.ok = false;
        pieces.fault = piece;
        return pieces;
      }
    } else {
      pieces.ok = false;
      pieces.bad_join = true;
      pieces.fault = piece;
      return pieces;
    }
    pieces.bytes += bytes;
    int r = next();
    if (r == 1 && current_.type == TOK_CONCAT) {
      // A concat must be followed by another string or print token.
      if (next() != 1 || (current_.type != TOK_STRING && current_.type != TOK_PRINT)) {
        pieces.ok = false;
        pieces.bad_join = true;
        pieces.fault = current_;
        return pieces;
      }
      continue;
    }
    // Two constants side by side without a concat count as a bad join.
    if (r == 1 && (current_.type == TOK_STRING || current_.type == TOK_PRINT)) {
      pieces.ok = false;
      pieces.bad_join = true;
      pieces.fault = current_;
      return pieces;
    }
    // The token after the last piece is put back unless it ends the statement, and a 0 result is
    // put back as well.
    if (r >= 0 && !current_.ends_statement()) unread();
    if (r == 0) unread();
    return pieces;
  }
}

}  // namespace tvor
