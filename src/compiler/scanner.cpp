// The scanner: source lines to tokens, one statement at a time, through the
// token queue; the statement readers built on next_token().
#include <algorithm>

#include "compiler/compile_state.h"
#include "compiler/keywords.h"
#include "compiler/names.h"

namespace tvor {
namespace {

int char_class(unsigned char c) {
  switch (c) {
    case '!': return 1;
    case '%': return 8;
    case '&': return 3;
    case '\'': return 45;
    case '(': return 39;
    case ')': return 40;
    case '*': return 6;
    case '+': return 4;
    case ',': return 43;
    case '-': return 5;
    case '/': return 7;
    case ';': return 44;
    case '<': return 17;
    case '=': return 16;
    case '>': return 21;
    case '@': return 46;
    case '[': return 41;
    case ']': return 42;
    case '^': return 9;
    case '_': return 48;
    case '|': return 47;
    case '~': return 31;
    default: return 0;
  }
}

char upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool blank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool digit_at(const std::string& line, size_t i) { return i < line.size() && is_ascii_digit(line[i]); }

// Token types after which '-' is a unary minus (when no digit follows).
bool unary_context(uint16_t type) {
  return (type >= 1 && type <= 39) || type == 41 || type == 43 || type == 44 ||
         (type >= 46 && type <= 58) || (type >= 64 && type <= 126);
}

// Words that open a structure closed by a period or END; an included section
// ends when the structure it starts is closed.
bool opens_structure(uint16_t type) {
  switch (type) {
    case KW_DETAIL: case KW_DOS: case KW_FILE: case KW_FOOTER: case KW_GROUP: case KW_HEADER:
    case KW_RECORD: case KW_REPORT: case KW_SCREEN: case KW_TABLE: case KW_MAP: case KW_MODULE:
      return true;
    default:
      return false;
  }
}

bool section_word(uint16_t type) {
  switch (type) {
    case KW_DETAIL: case KW_DOS: case KW_FILE: case KW_FOOTER: case KW_GROUP: case KW_HEADER:
    case KW_RECORD: case KW_REPORT: case KW_SCREEN: case KW_TABLE:
      return true;
    default:
      return false;
  }
}

// Ends of an identifier: a blank, a period or a character of non-zero class other than '_'.
bool identifier_char(char c) {
  return !blank(c) && c != '.' && (char_class(static_cast<unsigned char>(c)) == 0 || c == '_');
}

}  // namespace

// ---- token queue ----

bool Compiler::slot_free(size_t index) const {
  return list_element(token_queue_, slots_[index])[0] == TOKEN_SLOT_FREE;
}

void Compiler::free_slot(size_t index) {
  list_element(token_queue_, slots_[index])[0] = TOKEN_SLOT_FREE;
}

void Compiler::read_slot(size_t index, Token& token) const {
  decode_token(list_element(token_queue_, slots_[index]), token);
}

void Compiler::write_slot(size_t index, const Token& token) {
  encode_token(token, list_element(token_queue_, slots_[index]));
}

void Compiler::store_token(Token t) {
  t.line = main_line_;
  t.listing_line = listing_line_;
  if (t.text.size() > TOKEN_TEXT_MAX) {
    // A 255-character line can grow by a closing quote or a leading zero.
    t.text.resize(TOKEN_TEXT_MAX);
    if (t.type == TOK_STRING) t.text.back() = '\'';
  }
  if (t.type >= TOK_IF && t.type <= TOK_UNTIL) in_condition_ = true;
  if (t.type == TOK_THEN || t.type == TOK_END_STMT) in_condition_ = false;
  if (input_.section_found) {
    bool statement_word = stored_ == 0 || (stored_ == 1 && last_type_ == TOK_LABEL);
    if (statement_word && opens_structure(t.type)) ++input_.section_depth;
    if (t.type == TOK_STRUCT_END && --input_.section_depth <= 0) {
      // The included section is closed: its file ends after this statement.
      input_.text_ended = true;
      input_.col = input_.line.size();
    }
  }
  if (stored_ == slots_.size()) {
    uint8_t blank_slot[TOKEN_SLOT_SIZE] = {};
    ListNode node = list_append(token_queue_, blank_slot);
    if (node == NO_NODE) throw CompileFatal{MSG_OUT_OF_MEMORY};
    slots_.push_back(node);
  }
  write_slot(stored_, t);
  ++stored_;
  last_type_ = t.type;
  if (t.type != TOK_END_STMT) continuing_ = false;
  input_.first_word = false;
}

void Compiler::end_statement_token() {
  if (stored_ == 0 || last_type_ == TOK_END_STMT) return;
  Token t;
  t.type = TOK_END_STMT;
  t.column = static_cast<uint8_t>(std::min<size_t>(input_.col, 254));
  store_token(t);
}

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
    raise_at(-4, omit_token);  // placed right after the word OMIT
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
    const size_t start = col;
    const char c = line[col];
    const int cls = char_class(static_cast<unsigned char>(c));
    Token t;
    t.column = static_cast<uint8_t>(std::min<size_t>(start, 254));
    const char next = col + 1 < line.size() ? line[col + 1] : '\0';
    bool is_number = false;
    switch (cls) {
      case 1:  // comment
        col = line.size();
        continue;
      case 47:  // continuation
        col = line.size();
        continuing_ = true;
        continue;
      case 44:
        ++col;
        if (last_type_ == TOK_LABEL || stored_ == 0) continue;
        end_statement_token();
        return;
      case 45: {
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
        if (!closed) {
          while (t.text.size() > 1 && t.text.back() == ' ') t.text.pop_back();
          t.text.push_back('\'');
          store_token(t);
          Token stored = t;
          stored.line = main_line_;
          stored.listing_line = listing_line_;
          raise_at(174, stored);
          continue;
        }
        store_token(t);
        continue;
      }
      case 46: {
        char kind = upper_char(next);
        size_t j = col + 1;
        t.text = "@";
        if (kind == 'B' || kind == 'C' || kind == 'F' || kind == 'L') {
          t.type = TOK_PRINT;
          t.text.push_back(kind);
          ++j;
          if (kind != 'B' && j < line.size() &&
              (upper_char(line[j]) == 'F' || upper_char(line[j]) == 'R')) {
            t.text.push_back(upper_char(line[j]));
            ++j;
          }
          while (j < line.size() && identifier_char(line[j])) t.text.push_back(line[j++]);
        } else {
          t.type = TOK_PICTURE;
          const bool pattern = kind == 'P';
          const char pattern_end = next;  // the closing P has the case of the opening one
          if (j < line.size() && line[j] != '\0') {
            t.text.push_back(std::string_view("DENSTP").find(kind) != std::string_view::npos
                                 ? kind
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
        }
        col = j;
        store_token(t);
        continue;
      }
      case 5:
        if (last_type_ != TOK_RPAREN && last_type_ != TOK_RBRACKET && last_type_ != TOK_NUMBER &&
            last_type_ != TOK_NAME && is_ascii_digit(next)) {
          is_number = true;
          break;
        }
        [[fallthrough]];
      case 4: case 6: case 7: case 8: case 9: case 21:
        if (next == '=') {
          t.type = static_cast<uint16_t>(cls == 21 ? TOK_GREATER_EQUAL : cls + 6);
          t.text = line.substr(col, 2);
          col += 2;
        } else {
          t.type = static_cast<uint16_t>(cls);
          if (c == '-') t.type = unary_context(last_type_) && !is_ascii_digit(next) ? TOK_UNARY_MINUS : TOK_MINUS;
          t.text = std::string(1, c);
          ++col;
        }
        store_token(t);
        continue;
      case 16:
        if (next == '<' || next == '>') {
          t.type = next == '<' ? TOK_LESS_EQUAL : TOK_GREATER_EQUAL;
          t.text = line.substr(col, 2);
          col += 2;
        } else {
          t.type = in_condition_ ? TOK_EQUAL : TOK_ASSIGN;
          t.text = "=";
          ++col;
        }
        store_token(t);
        continue;
      case 17:
        if (next == '>' || next == '=') {
          t.type = next == '>' ? TOK_NOT_EQUAL : TOK_LESS_EQUAL;
          t.text = line.substr(col, 2);
          col += 2;
        } else {
          t.type = 17;
          t.text = "<";
          ++col;
        }
        store_token(t);
        continue;
      case 31: {
        const char third = col + 2 < line.size() ? line[col + 2] : '\0';
        size_t length = 1;
        t.type = TOK_NOT;
        if (next == '=') {
          t.type = TOK_NOT_EQUAL;
          length = 2;
        } else if (next == '>') {
          t.type = third == '=' ? 24 : 23;
          length = third == '=' ? 3 : 2;
        } else if (next == '<') {
          t.type = third == '=' ? 20 : third == '>' ? 27 : 19;
          length = third == '=' || third == '>' ? 3 : 2;
        }
        t.text = line.substr(col, length);
        col += length;
        store_token(t);
        continue;
      }
      case 0:
        if (c == '.' && !is_ascii_digit(next)) {
          // A period first ends the statement it follows, then closes a structure.
          if (stored_ > 0 && last_type_ != TOK_END_STMT && last_type_ != TOK_STRUCT_END) {
            end_statement_token();
            return;
          }
          ++col;
          t.type = TOK_STRUCT_END;
          t.text = ".";
          store_token(t);
          continue;
        }
        is_number = c == '.' || is_ascii_digit(c);
        break;
      default:
        t.type = static_cast<uint16_t>(cls);
        t.text = std::string(1, c);
        ++col;
        store_token(t);
        continue;
    }
    if (is_number) {
      size_t j = col;
      if (line[j] == '-') {
        t.text.push_back('-');
        ++j;
      } else if (line[j] == '.') {
        t.text.push_back('0');
      }
      while (j < line.size()) {
        char d = line[j];
        if (blank(d) || char_class(static_cast<unsigned char>(d)) != 0) break;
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
      col = j;
      t.type = TOK_NUMBER;
      store_token(t);
      continue;
    }
    // Identifier.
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
      continue;
    } else {
      t.type = phase_ == 2 ? code_keyword(t.text) : data_keyword(t.text);
    }
    switch (t.type) {
      case TOK_STRUCT_END:
        if (stored_ > 0 && last_type_ != TOK_END_STMT && last_type_ != TOK_STRUCT_END) {
          end_statement_token();
          return;
        }
        break;
      case KW_SOURCE:
      case KW_EJECT:
        col = line.size();
        continue;
      case KW_OMIT: {
        Token omit = t;
        omit.line = main_line_;
        omit.listing_line = listing_line_;
        col = j;
        scan_omit(omit);
        continue;
      }
      case TOK_ELSIF:
      case TOK_ELSE:
        if (phase_ == 2 && stored_ > 0) {
          end_statement_token();
          return;
        }
        break;
      case KW_ROW:
      case KW_COL:
      case KW_CTL:
        if (phase_ == 1 && stored_ > 0 && last_type_ != TOK_LPAREN && last_type_ != TOK_LABEL &&
            last_type_ != TOK_END_STMT) {
          end_statement_token();
          return;
        }
        break;
      default:
        break;
    }
    col = j;
    store_token(t);
  }
}

// ---- taking tokens ----

int Compiler::next_token() {
  long n = cursor_ + 1;
  while (n < static_cast<long>(stored_) && slot_free(static_cast<size_t>(n))) ++n;
  if (n >= static_cast<long>(stored_)) {
    for (;;) {
      if (source_ended_) {
        current_.type = TOK_END_STMT;
        return -1;
      }
      const bool searching =
          input_.in_include && !input_.section.empty() && !input_.section_found;
      const std::string section = input_.section;
      const size_t depth = include_stack_.size();
      scan_statement();
      if (stored_ == 0) {
        source_ended_ = true;
        current_.type = TOK_END_STMT;
        return -1;
      }
      // Until its section is found, an included file is passed over; a
      // statement read after the file ended belongs to the including file.
      if (!searching || include_stack_.size() != depth || input_.section != section ||
          !input_.in_include)
        break;
      Token first, second;
      read_slot(0, first);
      if (stored_ > 1) read_slot(1, second);
      if (first.type == TOK_LABEL && first.text == section && section_word(second.type)) {
        input_.section_found = true;
        input_.section_depth = 1;
        break;
      }
    }
    n = 0;
  }
  cursor_ = n;
  read_slot(static_cast<size_t>(n), current_);
  if (n > processed_upto_) {
    processed_upto_ = n;
    post_process();
  }
  return 1;
}

void Compiler::unread() {
  long p = cursor_ - 1;
  while (p >= 0 && slot_free(static_cast<size_t>(p))) --p;
  cursor_ = p;
}

// The rest of the statement is still taken token by token, so that INCLUDE,
// equates, SIZE() and folding (with their messages) take effect in it.
void Compiler::skip_statement() {
  while (current_.type != TOK_END_STMT && !source_ended_) {
    if (next_token() < 0) return;
  }
}

int Compiler::next() {
  if (next_token() < 0) {
    error(25);
    return -1;
  }
  return current_.ends_statement() ? 0 : 1;
}

int Compiler::next_strict() {
  int r = next();
  if (r == 0) error(26);
  return r;
}

int Compiler::next_operand(bool comma_checked, bool strict) {
  for (;;) {
    int r = next();
    if (r == 0 && strict) error(26);
    if (r <= 0) return r;
    if (current_.type != TOK_COMMA) return 1;
    if (comma_checked) error(121);
  }
}

int Compiler::expect(uint16_t type, int message) {
  int r = next();
  if (r < 0) return -1;
  if (r == 1 && (current_.type == type || (type == TOK_NAME && current_.type >= TOK_NAME)))
    return 1;
  if (message == 0) return 0;
  error(message);
  return -1;
}

int Compiler::expect_end(int message) {
  int r = next();
  if (r <= 0) return 0;
  error(message);
  return 1;
}

// ---- post-processing of a new current token ----

void Compiler::post_process() {
  switch (current_.type) {
    case KW_INCLUDE:
      do_include();
      return;
    case KW_SIZE:
      size_of();
      return;
    case TOK_NAME:
      substitute_equate();
      break;
    default:
      break;
  }
  if (current_.type == TOK_NUMBER && phase_ == 1 && !folding_) fold();
}

void Compiler::substitute_equate() {
  if (equates_.empty()) return;
  bool changed = false;
  Equate equate;
  // Equates are substituted before they are stored, so chains are short; the
  // bound only guards against a cycle.
  for (int round = 0; round < 64 && current_.type == TOK_NAME; ++round) {
    if (!equates_.find(current_.text, equate)) break;
    current_.type = equate.type;
    current_.text = equate.text;
    changed = true;
  }
  if (changed) write_slot(static_cast<size_t>(cursor_), current_);
}

}  // namespace tvor
