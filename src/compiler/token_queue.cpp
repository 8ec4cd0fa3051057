// The token queue: the slots of one statement's tokens, and the statement
// readers built on it (next_token, next, expect, ...) with the post-processing
// of each new current token (INCLUDE, SIZE(), equates, folding).
#include "compiler/compile_state.h"
#include "compiler/keywords.h"

namespace tvor {
namespace {

// Words that open a structure closed by a period or END; an included section
// ends when the structure it starts is closed.
bool opens_structure(uint16_t type) {
  switch (type) {
    case KW_DETAIL:
    case KW_DOS:
    case KW_FILE:
    case KW_FOOTER:
    case KW_GROUP:
    case KW_HEADER:
    case KW_RECORD:
    case KW_REPORT:
    case KW_SCREEN:
    case KW_TABLE:
    case KW_MAP:
    case KW_MODULE:
      return true;
    default:
      return false;
  }
}

// Words that can follow the label an INCLUDE names: the structures that open
// a section (MAP and MODULE do not).
bool section_word(uint16_t type) {
  return opens_structure(type) && type != KW_MAP && type != KW_MODULE;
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
      const bool searching = input_.in_include && !input_.section.empty() && !input_.section_found;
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
    error(MSG_INVALID_END_OF_SOURCE);
    return -1;
  }
  return current_.ends_statement() ? 0 : 1;
}

int Compiler::next_operand(bool comma_checked, bool strict) {
  for (;;) {
    int r = next();
    if (r == 0 && strict) error(MSG_INVALID_END_OF_STATEMENT);
    if (r <= 0) return r;
    if (current_.type != TOK_COMMA) return 1;
    if (comma_checked) error(MSG_INVALID_COMMA);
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
