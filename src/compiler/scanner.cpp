// The scanner: source lines to tokens, one statement at a time, into the
// token queue (token_queue.cpp), one reader per kind of token.
#include <algorithm>

#include "compiler/compile_state.h"
#include "compiler/keywords.h"
#include "compiler/names.h"

namespace tvor {
namespace {

// Character classes. A character that starts an operator or punctuation has
// the class of its token type; letters, digits and all others have class 0.
enum CharClass : int {
  CLASS_OTHER = 0,
  CLASS_COMMENT = 1,        // !
  CLASS_AT = 46,            // @: a picture or a print token
  CLASS_CONTINUATION = 47,  // |
};

int char_class(unsigned char c) {
  switch (c) {
    case '!':
      return CLASS_COMMENT;
    case '%':
      return TOK_MODULO;
    case '&':
      return TOK_CONCAT;
    case '\'':
      return TOK_STRING;
    case '(':
      return TOK_LPAREN;
    case ')':
      return TOK_RPAREN;
    case '*':
      return TOK_TIMES;
    case '+':
      return TOK_PLUS;
    case ',':
      return TOK_COMMA;
    case '-':
      return TOK_MINUS;
    case '/':
      return TOK_DIVIDE;
    case ';':
      return TOK_END_STMT;
    case '<':
      return TOK_LESS;
    case '=':
      return TOK_ASSIGN;
    case '>':
      return TOK_GREATER;
    case '@':
      return CLASS_AT;
    case '[':
      return TOK_LBRACKET;
    case ']':
      return TOK_RBRACKET;
    case '^':
      return TOK_POWER;
    case '_':
      return TOK_UNDERSCORE;
    case '|':
      return CLASS_CONTINUATION;
    case '~':
      return TOK_NOT;
    default:
      return CLASS_OTHER;
  }
}

char upper_char(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool blank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}
bool digit_at(const std::string& line, size_t i) {
  return i < line.size() && is_ascii_digit(line[i]);
}

// Token types after which '-' is a unary minus (when no digit follows): the
// operators, comparisons and code words up to '(', '[', ',', the end of a
// statement, and keywords.
bool unary_context(uint16_t type) {
  return (type > TOK_NONE && type <= TOK_LPAREN) || type == TOK_LBRACKET || type == TOK_COMMA ||
         type == TOK_END_STMT || (type > TOK_STRING && type < TOK_LABEL) ||
         (type >= TOK_FIRST_KEYWORD && type < TOK_NAME);
}

// Ends of an identifier: a blank, a period or a character of non-zero class other than '_'.
bool identifier_char(char c) {
  return !blank(c) && c != '.' &&
         (char_class(static_cast<unsigned char>(c)) == CLASS_OTHER || c == '_');
}

}  // namespace

// ---- scanning one statement ----

void Compiler::scan_omit(const Token& omit_token) {
  const std::string& line = input_.line;
  size_t j = input_.col;
  auto skip = [&]() {
    while (j < line.size() && blank(line[j])) ++j;
  };
  bool ok = false;
  std::string terminator;
  skip();
  if (j < line.size() && line[j] == '(') {
    ++j;
    skip();
    if (j < line.size() && line[j] == '\'') {
      ++j;
      bool closed = false;
      while (j < line.size()) {
        if (line[j] == '\'') {
          if (j + 1 < line.size() && line[j + 1] == '\'') {
            terminator.push_back('\'');
            j += 2;
            continue;
          }
          ++j;
          closed = true;
          break;
        }
        terminator.push_back(line[j++]);
      }
      skip();
      ok = closed && j < line.size() && line[j] == ')';
    }
  }
  if (ok) {
    omitting_ = true;
    omit_terminator_ = terminator;
  } else {
    raise_at(placed_after_word(MSG_NEED_LPAREN), omit_token);
  }
  input_.col = line.size();
}

void Compiler::scan_statement() {
  for (size_t i = 0; i < stored_; ++i) free_slot(i);
  stored_ = 0;
  cursor_ = -1;
  processed_upto_ = -1;
  last_type_ = TOK_END_STMT;
  in_condition_ = false;
  continuing_ = false;
  for (;;) {
    if (input_.need_line && !read_line()) {
      source_ended_ = true;
      end_statement_token();
      return;
    }
    const std::string& line = input_.line;
    size_t& col = input_.col;
    while (col < line.size() && blank(line[col])) ++col;
    if (col >= line.size()) {
      input_.need_line = true;
      // A label alone, or a continued line without a token yet, goes on.
      if (stored_ == 0 || last_type_ == TOK_LABEL || continuing_) continue;
      end_statement_token();
      return;
    }
    if (scan_token()) return;
  }
}

// Scans the token at input_.col (not a blank); true when it ended the statement.
bool Compiler::scan_token() {
  const std::string& line = input_.line;
  size_t& col = input_.col;
  const char c = line[col];
  const char next = col + 1 < line.size() ? line[col + 1] : '\0';
  Token t;
  t.column = static_cast<uint8_t>(std::min<size_t>(col, 254));
  switch (const int cls = char_class(static_cast<unsigned char>(c))) {
    case CLASS_COMMENT:
      col = line.size();
      return false;
    case CLASS_CONTINUATION:
      col = line.size();
      continuing_ = true;
      return false;
    case TOK_END_STMT:
      ++col;
      if (last_type_ == TOK_LABEL || stored_ == 0) return false;
      end_statement_token();
      return true;
    case TOK_STRING:
      read_string(t);
      return false;
    case CLASS_AT:
      if (std::string_view("BCFL").find(upper_char(next)) != std::string_view::npos)
        read_print(t);
      else
        read_picture(t);
      return false;
    case CLASS_OTHER:
      if (c == '.' && !is_ascii_digit(next)) return read_period(t);
      if (c == '.' || is_ascii_digit(c)) {
        read_number(t);
        return false;
      }
      return read_name(t);
    case TOK_MINUS:
      // A minus right before a digit starts a number unless an operand precedes it.
      if (last_type_ != TOK_RPAREN && last_type_ != TOK_RBRACKET && last_type_ != TOK_NUMBER &&
          last_type_ != TOK_NAME && is_ascii_digit(next)) {
        read_number(t);
        return false;
      }
      read_operator(t, cls);
      return false;
    default:
      read_operator(t, cls);
      return false;
  }
}

// string = "'" ( character | "''" )* "'"; an unclosed one is closed at the
// end of its line and raises INVALID STRING CONSTANT.
void Compiler::read_string(Token& t) {
  const std::string& line = input_.line;
  size_t& col = input_.col;
  size_t j = col + 1;
  bool closed = false;
  while (j < line.size()) {
    if (line[j] == '\'') {
      if (j + 1 < line.size() && line[j + 1] == '\'') {
        j += 2;
        continue;
      }
      ++j;
      closed = true;
      break;
    }
    ++j;
  }
  t.type = TOK_STRING;
  t.text = line.substr(col, j - col);
  col = j;
  if (closed) {
    store_token(t);
    return;
  }
  while (t.text.size() > 1 && t.text.back() == ' ') t.text.pop_back();
  t.text.push_back('\'');
  store_token(t);
  t.line = main_line_;
  t.listing_line = listing_line_;
  raise_at(MSG_INVALID_STRING_CONSTANT, t);
}

// print = "@B" | "@C" ["F" | "R"] | "@F" ["F" | "R"] | "@L" ["F" | "R"], then
// name characters (a count)
void Compiler::read_print(Token& t) {
  const std::string& line = input_.line;
  size_t& col = input_.col;
  const char kind = upper_char(line[col + 1]);
  size_t j = col + 2;
  t.type = TOK_PRINT;
  t.text = "@";
  t.text.push_back(kind);
  if (kind != 'B' && j < line.size() &&
      (upper_char(line[j]) == 'F' || upper_char(line[j]) == 'R')) {
    t.text.push_back(upper_char(line[j]));
    ++j;
  }
  while (j < line.size() && identifier_char(line[j])) t.text.push_back(line[j++]);
  col = j;
  store_token(t);
}

// picture = "@" kind text: up to a blank, quote, comma, semicolon or an
// unmatched ')'; text between '~' is literal; a pattern (@P) runs to the
// closing P of its own case, with an optional B after it.
void Compiler::read_picture(Token& t) {
  const std::string& line = input_.line;
  size_t& col = input_.col;
  const char next = col + 1 < line.size() ? line[col + 1] : '\0';
  const char kind = upper_char(next);
  size_t j = col + 1;
  t.type = TOK_PICTURE;
  t.text = "@";
  const bool pattern = kind == 'P';
  const char pattern_end = next;  // the closing P has the case of the opening one
  if (j < line.size() && line[j] != '\0') {
    t.text.push_back(std::string_view("DENSTP").find(kind) != std::string_view::npos ? kind
                                                                                     : line[j]);
    ++j;
  }
  bool in_pattern = pattern;
  bool literal = false;
  int parens = 0;
  auto take_b = [&]() {
    if (j < line.size() && upper_char(line[j]) == 'B') {
      t.text.push_back('B');
      ++j;
    }
  };
  while (j < line.size() && line[j] != '\0') {
    char p = line[j];
    if (in_pattern) {
      if (p == pattern_end) {
        t.text.push_back('P');
        ++j;
        in_pattern = false;
        take_b();
        continue;
      }
      t.text.push_back(p);
      ++j;
      continue;
    }
    if (p == '~') {
      literal = !literal;
    } else if (!literal) {
      if (blank(p) || p == '\'' || p == ',' || p == ';') break;
      if (p == '(') ++parens;
      if (p == ')') {
        if (parens == 0) break;
        t.text.push_back(p);
        ++j;
        if (--parens == 0) {
          if (pattern) take_b();
          break;
        }
        continue;
      }
    }
    t.text.push_back(p);
    ++j;
  }
  col = j;
  store_token(t);
}

// operator = one of + - * / % ^ with an optional "=", = < > ~ and their
// two- and three-character comparisons, or a single punctuation character
void Compiler::read_operator(Token& t, int cls) {
  const std::string& line = input_.line;
  size_t& col = input_.col;
  const char c = line[col];
  const char next = col + 1 < line.size() ? line[col + 1] : '\0';
  const char third = col + 2 < line.size() ? line[col + 2] : '\0';
  size_t length = 1;
  switch (cls) {
    case TOK_PLUS:
    case TOK_MINUS:
    case TOK_TIMES:
    case TOK_DIVIDE:
    case TOK_MODULO:
    case TOK_POWER:
    case TOK_GREATER:
      if (next == '=') {
        t.type = static_cast<uint16_t>(cls == TOK_GREATER ? TOK_GREATER_EQUAL
                                                          : TOK_PLUS_ASSIGN + (cls - TOK_PLUS));
        length = 2;
      } else if (c == '-') {
        t.type = unary_context(last_type_) && !is_ascii_digit(next) ? TOK_UNARY_MINUS : TOK_MINUS;
      } else {
        t.type = static_cast<uint16_t>(cls);
      }
      break;
    case TOK_ASSIGN:
      if (next == '<' || next == '>') {
        t.type = next == '<' ? TOK_LESS_EQUAL : TOK_GREATER_EQUAL;
        length = 2;
      } else {
        t.type = in_condition_ ? TOK_EQUAL : TOK_ASSIGN;
      }
      break;
    case TOK_LESS:
      if (next == '>' || next == '=') {
        t.type = next == '>' ? TOK_NOT_EQUAL : TOK_LESS_EQUAL;
        length = 2;
      } else {
        t.type = TOK_LESS;
      }
      break;
    case TOK_NOT:
      t.type = TOK_NOT;
      if (next == '=') {
        t.type = TOK_NOT_EQUAL;
        length = 2;
      } else if (next == '>') {
        t.type = third == '=' ? TOK_NOT_GREATER_EQUAL : TOK_NOT_GREATER;
        length = third == '=' ? 3 : 2;
      } else if (next == '<') {
        t.type = third == '='   ? TOK_NOT_LESS_EQUAL
                 : third == '>' ? TOK_NOT_NOT_EQUAL
                                : TOK_NOT_LESS;
        length = third == '=' || third == '>' ? 3 : 2;
      }
      break;
    default:
      t.type = static_cast<uint16_t>(cls);
      break;
  }
  t.text = line.substr(col, length);
  col += length;
  store_token(t);
}

// A period that is not part of a number first ends the statement it follows,
// then closes a structure. True when it ended the statement.
bool Compiler::read_period(Token& t) {
  if (stored_ > 0 && last_type_ != TOK_END_STMT && last_type_ != TOK_STRUCT_END) {
    end_statement_token();
    return true;
  }
  ++input_.col;
  t.type = TOK_STRUCT_END;
  t.text = ".";
  store_token(t);
  return false;
}

// number = ["-"] digits ["." digits] ["E" ["-"] digits] ["H" | "O"]: the text
// upper-cased, a leading "." read as "0."
void Compiler::read_number(Token& t) {
  const std::string& line = input_.line;
  size_t j = input_.col;
  if (line[j] == '-') {
    t.text.push_back('-');
    ++j;
  } else if (line[j] == '.') {
    t.text.push_back('0');
  }
  while (j < line.size()) {
    char d = line[j];
    if (blank(d) || char_class(static_cast<unsigned char>(d)) != CLASS_OTHER) break;
    if (d == '.') {
      if (!digit_at(line, j + 1)) break;
      t.text.push_back('.');
      ++j;
      continue;
    }
    char u = upper_char(d);
    if (u == 'H' || u == 'O') {
      t.text.push_back(u);
      ++j;
      break;
    }
    if (u == 'E' && j + 1 < line.size() && (is_ascii_digit(line[j + 1]) || line[j + 1] == '-')) {
      t.text.push_back('E');
      t.text.push_back(line[j + 1]);
      j += 2;
      continue;
    }
    t.text.push_back(u);
    ++j;
  }
  input_.col = j;
  t.type = TOK_NUMBER;
  store_token(t);
}

// An identifier: a label in the first column, END, a keyword of the current
// phase's table or a name. Some words end the statement before them, some
// are acted on here. True when the statement ended before the word.
bool Compiler::read_name(Token& t) {
  const std::string& line = input_.line;
  size_t& col = input_.col;
  const size_t start = col;
  size_t j = col;
  while (j < line.size() && identifier_char(line[j])) t.text.push_back(upper_char(line[j++]));
  const bool first_word = input_.first_word;
  if (t.text == "END") {
    t.type = TOK_STRUCT_END;
  } else if (start == 0) {
    t.type = TOK_LABEL;
  } else if (first_word && input_.in_include && (t.text == "TITLE" || t.text == "SUBTITLE")) {
    input_.first_word = false;
    col = line.size();  // listing directives: their text is passed over
    return false;
  } else {
    t.type = phase_ == 2 ? code_keyword(t.text) : data_keyword(t.text);
  }
  switch (t.type) {
    case TOK_STRUCT_END:
      if (stored_ > 0 && last_type_ != TOK_END_STMT && last_type_ != TOK_STRUCT_END) {
        end_statement_token();
        return true;
      }
      break;
    case KW_SOURCE:
    case KW_EJECT:
      col = line.size();
      return false;
    case KW_OMIT: {
      Token omit = t;
      omit.line = main_line_;
      omit.listing_line = listing_line_;
      col = j;
      scan_omit(omit);
      return false;
    }
    case TOK_ELSIF:
    case TOK_ELSE:
      if (phase_ == 2 && stored_ > 0) {
        end_statement_token();
        return true;
      }
      break;
    case KW_ROW:
    case KW_COL:
    case KW_CTL:
      if (phase_ == 1 && stored_ > 0 && last_type_ != TOK_LPAREN && last_type_ != TOK_LABEL &&
          last_type_ != TOK_END_STMT) {
        end_statement_token();
        return true;
      }
      break;
    default:
      break;
  }
  col = j;
  store_token(t);
  return false;
}

}  // namespace tvor
