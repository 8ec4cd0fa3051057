// The state of one compile and the operations the compiler's phases share.
// Internal to the compiler: the public entry is compiler/compiler.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/messages.h"
#include "compiler/symbols.h"
#include "compiler/token.h"
#include "runtime/dos/file_services.h"
#include "runtime/dos/owned_file.h"
#include "runtime/memory/far_pool.h"
#include "runtime/memory/record_list.h"

namespace tvor {

constexpr size_t SOURCE_LINE_MAX = 255;
constexpr uint32_t SOURCE_BUFFER_SIZE = 16384;
// FILE, RECORD and GROUP nest at most this deep (message 187 beyond).
constexpr int MAX_STRUCTURE_DEPTH = 64;
// SIZE() inside SIZE() nests at most this deep (message 180 beyond).
constexpr int MAX_SIZE_DEPTH = 16;

// One source file being read: what the include stack saves and restores.
struct SourceInput {
  OwnedFile handle;
  FarAddress buffer = NO_ADDRESS;
  uint32_t buffer_size = 0;
  uint32_t pos = 0;         // next unread byte of the buffer
  uint32_t end = 0;         // end of the bytes read into the buffer
  bool at_eof = false;      // a short chunk was read
  bool text_ended = false;  // Ctrl-Z, end of file, or the end of an included section
  bool skip_lf = false;     // a CR ended the last line: a LF right after it belongs to it
  uint32_t lines_read = 0;  // the lines of this file read so far
  // What made reading stop with NOT A VALID SOURCE FILE.
  CompileStop fault = CompileStop::none;
  std::string name;         // the path the file was opened by
  bool in_include = false;
  bool list = false;
  std::string section;  // section label; empty when the whole file is included
  bool section_found = false;
  int section_depth = 0;
  // The scanner's place in this file.
  std::string line;
  size_t col = 0;
  bool need_line = true;
  bool first_word = false;  // the next identifier is the file's first word
};

class Compiler {
 public:
  Compiler(const CompileRequest& request, DeclarationTables& tables, CompileResult& result,
           const CompileOptions& options);
  ~Compiler();
  int run();
  // Takes the first tables and opens the main source; false when either fails.
  bool start();

  // ---- diagnostics (diagnostics.cpp) ----
  void error(int number) { raise_at(number, current_, 'E'); }
  void warning(int number) { raise_at(number, current_, 'W'); }
  void raise_at(int number, const Token& at, char severity = 'E');
  void finish();

  // ---- source input (source_input.cpp) ----
  bool open_main();
  // Makes input_.line the next line to scan; false at the end of the source.
  bool read_line();
  bool push_include(const std::string& name, const Token& at, bool list,
                    const std::string& section);
  void close_input(SourceInput& input);
  void close_all_inputs();

  // ---- scanner and token queue (scanner.cpp, token_queue.cpp) ----
  int next_token();
  void unread();
  int next();
  int next_operand(bool comma_checked = false, bool strict = false);
  int expect(uint16_t type, int message);
  void skip_statement();
  const Token& current() const { return current_; }

  // ---- constant expressions and strings (expressions.cpp) ----
  // check_number widths
  enum class Width { byte, short_, long_, real };
  // Reads the current number token; false (message raised) when it does not
  // convert or does not fit the width.
  bool check_number(const Token& token, Width width, double& value);
  // Reads string pieces joined by '&' from the current token on.
  struct StringPieces {
    std::string bytes;
    bool ok = true;
    bool bad_join = false;  // '&' without a piece after it, or two pieces without '&'
    Token fault;            // where decoding failed (column moved to the faulty character)
  };
  StringPieces read_string_pieces();

  // ---- driver (compile_driver.cpp) ----
  void walk();
  void do_include();
  void compile_equate(const Token& label);

  // ---- data declarations (declarations.cpp) ----
  void compile_file(const Token& label);

 private:
  friend struct ScannerAccess;
  // scanner internals
  void scan_statement();
  bool scan_token();
  void read_string(Token& t);
  void read_print(Token& t);
  void read_picture(Token& t);
  void read_operator(Token& t, int char_class);
  bool read_period(Token& t);
  void read_number(Token& t);
  bool read_name(Token& t);
  void store_token(Token token);
  void end_statement_token();
  void post_process();
  void substitute_equate();
  void size_of();
  void fold();
  void scan_omit(const Token& omit_token);
  void free_slot(size_t index);
  bool slot_free(size_t index) const;
  void read_slot(size_t index, Token& token) const;
  void write_slot(size_t index, const Token& token);

 public:
  const CompileRequest& request_;
  DeclarationTables& tables_;
  CompileResult& result_;
  const CompileOptions& options_;

  // input
  SourceInput input_;
  std::vector<SourceInput> include_stack_;
  std::string main_dir_;  // drive and directory of the main source file
  std::string ended_in_;  // name of the file being read when the compile ended
  uint16_t main_line_ = 0;
  uint16_t listing_line_ = 0;
  uint32_t main_line_count_ = 0;  // unclipped line count
  bool omitting_ = false;
  std::string omit_terminator_;
  bool source_ended_ = false;
  int phase_ = 1;
  int structure_depth_ = 0;
  bool tables_ready_ = false;

  // token queue
  FixedList token_queue_;
  std::vector<ListNode> slots_;
  size_t stored_ = 0;         // tokens stored for the current statement
  long cursor_ = -1;          // slot index of the current token; -1 before the first
  long processed_upto_ = -1;  // slots up to here have been post-processed
  Token current_;
  uint16_t last_type_ = TOK_END_STMT;
  bool in_condition_ = false;
  bool continuing_ = false;
  bool folding_ = false;
  int size_depth_ = 0;

  // tables
  MessageList messages_;
  std::vector<CompilerMessage> unstored_;  // messages the pool had no room for
  SymbolIndex symbols_;
  SymbolDataArea symbol_data_;
  EquateTable equates_;
  uint32_t alloc_offset_ = 0;
  uint16_t field_counter_ = 0;
  bool file_found_ = false;
  bool finished_file_ = false;
};

}  // namespace tvor
