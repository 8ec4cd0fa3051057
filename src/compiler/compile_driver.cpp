// The compile driver: starting and ending a compile, the phases that walk the
// source, INCLUDE and EQUATE.
#include <cstring>

#include "compiler/compile_state.h"
#include "compiler/keywords.h"
#include "compiler/names.h"
#include "compiler/string_constant.h"
#include "runtime/text/text_ops.h"
#include "values/picture.h"

namespace tvor {
namespace {

// The first limit is for the decoded INCLUDE string, the second for the path after the main
// directory is prefixed, so the built path may be at most 78 characters.
constexpr size_t INCLUDE_STRING_MAX = 78;
constexpr size_t FILE_NAME_MAX = 78;

// Only ASCII a to z are raised; every other byte passes unchanged, whatever the locale.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

// Only references are held, so the request, tables, result and options must outlive the Compiler.
Compiler::Compiler(const CompileRequest& request, DeclarationTables& tables, CompileResult& result,
                   const CompileOptions& options)
    : request_(request), tables_(tables), result_(result), options_(options) {
  list_init(token_queue_, TOKEN_SLOT_SIZE);
}

// The inputs and token queue are released here as well as in run(), which covers a Compiler that
// never ran.
Compiler::~Compiler() {
  close_all_inputs();
  list_release(token_queue_);
}

// A zeroed first token slot is queued before anything is scanned; the main file is opened only
// when the symbol data area started.
bool Compiler::start() {
  uint8_t first_slot[TOKEN_SLOT_SIZE] = {};
  ListNode slot = list_append(token_queue_, first_slot);
  if (slot == NO_NODE) return false;
  slots_.push_back(slot);
  tables_ready_ = symbol_data_.start();
  return tables_ready_ && open_main();
}

int Compiler::run() {
  // Resetting the result first means a reused CompileResult carries nothing from an earlier
  // compile.
  result_ = CompileResult();
  ensure_far_pool();
  bool opened = false;
  try {
    opened = start();
    if (opened) walk();
  } catch (const CompileFatal& fatal) {
    raise_at(fatal.number, current_);
    // OUT OF MEMORY takes precedence, then the input's own fault, then other; with 40 lines read,
    // stop_line becomes 41, and it is 0 when the input reported no fault.
    result_.stop = fatal.number == MSG_OUT_OF_MEMORY ? CompileStop::out_of_memory
                   : input_.fault != CompileStop::none ? input_.fault
                                                       : CompileStop::other;
    result_.stop_file = input_.name;
    // The line being read when reading stopped is the one after those read.
    result_.stop_line = input_.fault != CompileStop::none ? input_.lines_read + 1 : 0;
  }
  // The single way out: release the working tables, then report.
  close_all_inputs();
  list_release(token_queue_);
  slots_.clear();
  stored_ = 0;
  symbols_.release();
  symbol_data_.release();
  equates_.release();
  // A failed start gets an abort message and at least the stop reason other, and run returns -1.
  if (!opened) {
    Token at;
    raise_at(MSG_ABORT, at);
    if (result_.stop == CompileStop::none) result_.stop = CompileStop::other;
  }
  result_.file_found = file_found_;
  result_.omit_unclosed = omitting_;
  finish();
  return opened ? 0 : -1;
}

// Phase 1 reads data statements; phase 2, entered at CODE, skips everything until a label followed
// by PROCEDURE or FUNCTION returns to phase 1; phase 3 is set once the wanted FILE is compiled and
// ends the walk.
void Compiler::walk() {
  for (;;) {
    if (next_token() < 0) return;
    const Token& t = current_;
    if (phase_ == 2) {
      if (t.type == TOK_LABEL && next() == 1 &&
          (current_.type == KW_PROCEDURE || current_.type == KW_FUNCTION))
        phase_ = 1;  // the procedure's own data section
      skip_statement();
      continue;
    }
    if (t.type == KW_CODE) {
      phase_ = 2;
      skip_statement();
      continue;
    }
    if (t.type != TOK_LABEL) {
      skip_statement();
      continue;
    }
    const Token label = t;
    int r = next();
    if (r < 0) return;
    // A label with nothing after it has already ended its statement, so the loop goes on without
    // skipping.
    if (r == 0) continue;
    // A label failing the name check is skipped with its whole statement, EQUATE or FILE included.
    if (check_name(label.text, NameMode::label) != 0) {
      skip_statement();
      continue;
    }
    if (current_.type == KW_EQUATE) {
      compile_equate(label);
    } else if (current_.type == KW_FILE) {
      // Only FILE labels of up to 12 characters are recorded, zero-padded; longer ones are left
      // out of the list and so never count as an occurrence.
      if (label.text.size() <= 12) {
        uint8_t record[FILE_LABEL_SIZE] = {};
        std::memcpy(record, label.text.data(), label.text.size());
        if (list_append(tables_.file_label_list, record) == NO_NODE)
          throw CompileFatal{MSG_OUT_OF_MEMORY};
      }
      // The occurrence compares with the list's total count, so wanted_occurrence 2 matches only
      // when this FILE is the second recorded label overall and carries the wanted name; 0 or less
      // takes the first FILE with that name.
      if (label.text == upper(request_.wanted_label) &&
          (request_.wanted_occurrence <= 0 ||
           tables_.file_label_list.count == static_cast<uint32_t>(request_.wanted_occurrence))) {
        file_found_ = true;
        compile_file(label);
        phase_ = 3;
        return;
      }
    }
    skip_statement();
  }
}

// INCLUDE('name'[,section]) [LIST]
void Compiler::do_include() {
  // Each failure below reports, skips the rest of the statement and opens nothing.
  if (expect(TOK_LPAREN, MSG_NEED_LPAREN) != 1) {
    skip_statement();
    return;
  }
  if (next() != 1 || current_.type != TOK_STRING) {
    error(MSG_INVALID_INCLUDE_FILENAME);
    skip_statement();
    return;
  }
  const Token name_token = current_;
  StringPieces pieces = read_string_pieces();
  if (!pieces.ok) {
    raise_at(MSG_INVALID_INCLUDE_FILENAME, pieces.bad_join ? pieces.fault : name_token);
    skip_statement();
    return;
  }
  if (pieces.bytes.size() > INCLUDE_STRING_MAX) {
    raise_at(MSG_STRING_TOO_LONG, name_token);
    skip_statement();
    return;
  }
  std::string section;
  int r = next();
  // An optional section name after a comma must pass the label check.
  if (r == 1 && current_.type == TOK_COMMA) {
    r = next();
    if (r == 1 && current_.is_word()) {
      if (int message = check_name(current_.text, NameMode::label)) {
        error(message);
        skip_statement();
        return;
      }
      section = current_.text;
      r = next();
    } else {
      error(MSG_NAME_NEEDS_LETTER);
      skip_statement();
      return;
    }
  }
  if (r != 1 || current_.type != TOK_RPAREN) {
    error(MSG_NEED_RPAREN);
    skip_statement();
    return;
  }
  bool list = false;
  bool complained = false;
  // Tokens after ')' are read as attributes: commas pass, LIST may appear once, and any other
  // token raises one INVALID ATTRIBUTE.
  while (next() == 1) {
    if (current_.type == TOK_COMMA) continue;
    if (current_.type == KW_LIST) {
      if (list) error(MSG_ATTRIBUTE_REPEATED);
      list = true;
    } else if (!complained) {
      error(MSG_ATTRIBUTE_INVALID);
      complained = true;
    }
  }
  // The name is upper-cased and given a default extension, and a name without a directory is
  // placed under main_dir_, the main source's directory.
  std::string name = upper(pieces.bytes);
  rtrim(name);
  bool valid = !name.empty() && valid_path(name) == 1;
  if (valid) {
    default_ext(name, ".TAL");
    if (dir_part(name).empty()) name = main_dir_ + name;
    valid = name.size() < FILE_NAME_MAX + 1 && valid_path(name) == 1;
  }
  // The statement is finished in the current file before the include is pushed.
  skip_statement();
  if (!valid) {
    raise_at(MSG_INVALID_PATH, name_token);
    return;
  }
  push_include(name, name_token, list, section);
}

// label EQUATE(value)
void Compiler::compile_equate(const Token& label) {
  // A label that is a keyword of the current phase's vocabulary is reported, but the EQUATE is
  // still read.
  uint16_t keyword = phase_ == 2 ? code_keyword(label.text) : data_keyword(label.text);
  if (keyword != TOK_NAME) raise_at(MSG_INVALID_EQUATE, label);
  if (expect(TOK_LPAREN, MSG_NEED_LPAREN) != 1) {
    skip_statement();
    return;
  }
  int r = next_operand(false, true);
  if (r <= 0) {
    skip_statement();
    return;
  }
  const Token value = current_;
  bool ok = true;
  if (value.is_word()) {
    // An EQUATE whose value is its own label is refused.
    if (value.text == label.text) {
      error(MSG_INVALID_EQUATE);
      skip_statement();
      return;
    }
    if (value.type == TOK_NAME) {
      if (int message = check_name(value.text, NameMode::general)) {
        error(message);
        ok = false;
      }
    }
  } else if (value.type == TOK_NUMBER) {
    double number;
    ok = check_number(value, Width::real, number);
  } else if (value.type == TOK_PICTURE) {
    Picture picture;
    // The picture token's first character is dropped before compiling.
    ok = compile_picture(std::string_view(value.text).substr(1), picture) == 0;
    if (!ok) error(MSG_INVALID_PICTURE);
  } else if (value.type == TOK_PRINT) {
    std::string bytes;
    ok = print_token_bytes(value.text, bytes);
    if (!ok) error(MSG_INVALID_PRINT_TOKEN);
  } else if (value.type == TOK_STRING) {
    std::string bytes;
    size_t fault;
    ok = decode_string(value.text, bytes, fault) == 0;
    if (!ok) error(MSG_INVALID_STRING_CONSTANT);
  } else {
    error(MSG_INVALID_EQUATE);
    skip_statement();
    return;
  }
  if (expect(TOK_RPAREN, MSG_NEED_RPAREN) != 1) {
    skip_statement();
    return;
  }
  // Only a value that checked out is defined, stored with its token type and text as read.
  if (ok) equates_.define(label.text, value.type, value.text);
  skip_statement();
}

int compile(const CompileRequest& request, DeclarationTables& tables, CompileResult& result,
            const CompileOptions& options) {
  Compiler compiler(request, tables, result, options);
  return compiler.run();
}

}  // namespace tvor
