// The declaration compiler's entry.
//
// compile() reads a source program (its main file and INCLUDEs, DOS names),
// collects every FILE label in tables.file_label_list, compiles the EQUATEs and
// the FILE declaration carrying the wanted label into tables.decl_list and
// tables.dim_list (layouts in compiler/decl_tables.h), and stops at the end of
// that FILE. Its messages are written to the error file "<source name>.ERR" in
// the current directory (deleted first; none is written when there are no
// messages) and shown in the Compiler Errors window through
// CompileOptions::error_window.
//
// The caller passes the three lists empty (a new DeclarationTables is) and
// they are released when its DeclarationTables goes; the compiler only appends to them
// and releases its own working tables, whatever the outcome. An exhausted pool
// ends the compile with the fatal message 184 "OUT OF MEMORY".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/decl_tables.h"

namespace tvor {

struct CompileRequest {
  std::string source_path;    // ".TAL" is added when it has no extension
  std::string wanted_label;   // compared after upper-casing
  int wanted_occurrence = 0;  // 1-based position in file_label_list; 0 or less: the first
};

// Shows the Compiler Errors window. `lines` are its message lines, 68
// characters each, the summary first. Returns the error_choice: 1 when the user
// left with Esc, Ctrl-Esc or Ctrl-Q, 2 with Enter or Ctrl-Enter.
using ErrorWindow = std::function<int(const std::vector<std::string>& lines)>;

struct CompileOptions {
  // The session's window; when empty the window is not shown and the compile
  // goes on as if Enter had been pressed.
  ErrorWindow error_window;
  // Screen off and standard input not a terminal: no window (as Enter, so a
  // batch never waits), and the message lines go to standard error.
  bool silent_batch = false;
  // false: the error file is neither deleted nor written (a plan writes no
  // file); the messages are counted and shown all the same.
  bool write_error_file = true;
  // The program PATH searched for INCLUDE files (";"-separated DOS folders);
  // when unset, the PATH setting of the runtime is read.
  std::string include_path;
  bool include_path_set = false;
  // false: every INCLUDE fails as a file that cannot be opened (fuzzing).
  bool includes_enabled = true;
};

// Why the compile gave up on the source before its end.
enum class CompileStop : uint8_t {
  none,
  out_of_memory,  // the pool ran out (OUT OF MEMORY)
  line_too_long,  // a line of more than 255 characters: not a source (NOT A VALID ... SOURCE FILE)
  zero_byte,      // a zero byte in a line: not a source either
  other,          // the source could not be read, or INCLUDEs nest too deep
};

struct CompileResult {
  bool file_found = false;                 // the wanted FILE was read
  CompileStop stop = CompileStop::none;    // the compile gave up early
  std::string stop_file;                   // in which file (as opened) ...
  uint32_t stop_line = 0;                  // ... and on which of its lines (1-based; 0 unknown)
  bool omit_unclosed = false;              // the source ended inside an OMIT block
  int error_count = 0;                     // error messages with a source position
  int error_choice = 0;                    // 0 no window, 1 Esc, 2 Enter
  int message_count = 0;                   // every message, warnings included, without the summary
  std::string summary;                     // "NO MESSAGES FOR X.TAL", "1 MESSAGE FOR ...", ...
  std::vector<std::string> message_lines;  // the error-file lines (without the header)
};

// Returns 0 when the source was read (whatever the messages), -1 when the main
// source file could not be opened or the compile's first tables could not be had.
int compile(const CompileRequest& request, DeclarationTables& tables, CompileResult& result,
            const CompileOptions& options = {});

// The texts of the Compiler Errors window.
constexpr const char* ERROR_WINDOW_TITLE = "Compiler Errors";
constexpr const char* ERROR_WINDOW_ESC_SHELL = "Press Esc to correct errors";
constexpr const char* ERROR_WINDOW_ESC = "Press Esc to continue";
constexpr const char* ERROR_WINDOW_ENTER = "Press Enter to continue";

}  // namespace tvor
