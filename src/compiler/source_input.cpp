// Reading source lines from the main file and its INCLUDEs.
#include <algorithm>
#include <cstring>

#include "compiler/compile_state.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

// Marks the end of the text: read_raw_line stops there and takes no bytes after it, even if the
// file has more.
constexpr uint8_t CTRL_Z = 0x1A;
constexpr size_t INCLUDE_NAME_MAX = 78;
// Only this many characters of the include search path list go to find_on_path; the rest is
// dropped.
constexpr size_t PATH_CHARACTERS_USED = 126;

// A read buffer of 16384 bytes, or a tenth of the free pool when that is less.
bool allocate_buffer(SourceInput& input) {
  // Example: with 50000 bytes free in all, the tenth is 5000, which is below the full size; the
  // largest free block then caps it so the buffer fits in one piece.
  uint32_t size = std::min<uint32_t>(SOURCE_BUFFER_SIZE, far_total_free() / 10);
  size = std::min(size, far_largest_free());
  // The floor of 2 keeps buffer_size - 1 in read_chunk at least 1, so every read asks for at least
  // one byte.
  if (size < 2) size = 2;
  FarAddress buffer = far_allocate(size);
  if (buffer == NO_ADDRESS) return false;
  input.buffer = buffer;
  input.buffer_size = size;
  return true;
}

// Fills the buffer with the next chunk of the file.
void read_chunk(SourceInput& input) {
  uint32_t want = input.buffer_size - 1;
  int32_t got = read_file(input.handle.get(), far_pointer(input.buffer), want);
  if (got < 0) throw CompileFatal{MSG_ABORT};
  input.pos = 0;
  input.end = static_cast<uint32_t>(got);
  // A short read is taken as the end of the file, so once this chunk is used up read_raw_line
  // reads no more.
  if (static_cast<uint32_t>(got) < want) input.at_eof = true;
}

// Takes the next raw line (as read, before tab expansion). False when the
// file's text has ended and no line is left.
bool read_raw_line(SourceInput& input, std::string& raw) {
  raw.clear();
  bool got_any = false;
  for (;;) {
    // text_ended stays set after the end of the file or a Ctrl-Z, so later calls return false at
    // once.
    if (input.text_ended) return got_any;
    if (input.pos >= input.end) {
      if (input.at_eof) {
        input.text_ended = true;
        return got_any;
      }
      read_chunk(input);
      continue;
    }
    const uint8_t* bytes = far_pointer(input.buffer);
    // skip_lf is left by a CR that ended the previous line; a LF right after it, even at the start
    // of a new chunk, is dropped, so CR LF ends a single line.
    if (input.skip_lf) {
      input.skip_lf = false;
      if (bytes[input.pos] == '\n') {
        ++input.pos;
        continue;
      }
    }
    // Scan the rest of the chunk for the line's end in one pass.
    uint32_t i = input.pos;
    while (i < input.end) {
      uint8_t c = bytes[i];
      if (c == '\r' || c == '\n' || c == 0 || c == CTRL_Z) break;
      ++i;
    }
    raw.append(reinterpret_cast<const char*>(bytes + input.pos), i - input.pos);
    // got_any is set only for non-empty pieces: an empty line ended by CR or LF still returns true
    // below, but an empty tail at end of file returns false.
    if (i > input.pos) got_any = true;
    input.pos = i;
    // The check runs after every piece, so an over-long line fails before its end is found.
    if (raw.size() > SOURCE_LINE_MAX) {
      input.fault = CompileStop::line_too_long;
      throw CompileFatal{MSG_NOT_SOURCE};
    }
    // The terminator lies beyond this chunk; the loop reads the next chunk and appends to raw.
    if (i >= input.end) continue;  // the line goes on in the next chunk
    uint8_t c = bytes[i];
    ++input.pos;
    if (c == 0) {
      input.fault = CompileStop::zero_byte;
      throw CompileFatal{MSG_NOT_SOURCE};
    }
    if (c == CTRL_Z) {
      input.text_ended = true;
      // A last line cut short by Ctrl-Z still counts, but only if it has text.
      if (got_any) ++input.lines_read;
      return got_any;
    }
    if (c == '\r') input.skip_lf = true;
    ++input.lines_read;
    return true;
  }
}

// Tabs become blanks up to the next multiple of 8 outside quotes; the line is
// cut to 255 characters and loses its trailing blanks.
void expand_line(const std::string& raw, std::string& line) {
  line.clear();
  // quote holds the opening quote while inside a quoted span; the other quote kind is plain text
  // there, and tabs are kept as they are.
  char quote = 0;
  for (char c : raw) {
    if (line.size() >= SOURCE_LINE_MAX) break;
    if (c == '\t' && quote == 0) {
      // Example: a tab at column 3 adds five blanks, bringing the size to 8; a tab at column 8
      // adds eight.
      do line.push_back(' ');
      while (line.size() % 8 != 0 && line.size() < SOURCE_LINE_MAX);
      continue;
    }
    if (c == '\'' || c == '"') {
      if (quote == 0)
        quote = c;
      else if (quote == c)
        quote = 0;
    }
    line.push_back(c);
  }
  if (line.size() > SOURCE_LINE_MAX) line.resize(SOURCE_LINE_MAX);
  while (!line.empty() && line.back() == ' ') line.pop_back();
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

bool Compiler::open_main() {
  // The path is upper-cased and stripped of trailing blanks before the default extension is
  // applied; main_dir_ keeps its directory part.
  std::string path = upper(request_.source_path);
  rtrim(path);
  default_ext(path, ".TAL");
  main_dir_ = dir_part(path);
  input_ = SourceInput();
  input_.name = path;
  ended_in_ = path;
  input_.handle.reset(open_file(path, OPEN_READ));
  // If the file does not open no buffer is taken; if the buffer fails the file is closed, so
  // nothing stays open when false is returned.
  if (!input_.handle.is_open()) return false;
  if (!allocate_buffer(input_)) {
    input_.handle.reset();
    return false;
  }
  return true;
}

void Compiler::close_input(SourceInput& input) {
  input.handle.reset();
  // Setting buffer to NO_ADDRESS afterwards keeps a second close from freeing it again.
  if (input.buffer != NO_ADDRESS) far_free(input.buffer, input.buffer_size);
  input.buffer = NO_ADDRESS;
}

void Compiler::close_all_inputs() {
  close_input(input_);
  for (SourceInput& input : include_stack_) close_input(input);
  include_stack_.clear();
}

bool Compiler::read_line() {
  std::string raw;
  std::string& line = input_.line;
  for (;;) {
    if (!input_.handle.is_open()) return false;
    // When an included file runs out, the including file comes back from the top of the stack as
    // input_, and ended_in_ follows it.
    if (!read_raw_line(input_, raw)) {
      if (include_stack_.empty()) return false;
      close_input(input_);
      input_ = std::move(include_stack_.back());
      include_stack_.pop_back();
      ended_in_ = input_.name;
      // Go on with the rest of the including file's line, if any.
      if (!input_.need_line) return true;
      continue;
    }
    expand_line(raw, line);
    input_.col = 0;
    input_.need_line = false;
    if (!input_.in_include) {
      ++main_line_count_;
      // main_line_ stops at 0xFFFF while main_line_count_ keeps counting.
      main_line_ = static_cast<uint16_t>(std::min<uint32_t>(main_line_count_, 0xFFFF));
      ++listing_line_;
    } else if (input_.list && (input_.section.empty() || input_.section_found)) {
      ++listing_line_;
    }
    // While omitting_, lines are skipped up to and including the first whose first non-blank text
    // starts with omit_terminator_.
    if (omitting_) {
      size_t first = line.find_first_not_of(' ');
      if (first != std::string::npos &&
          line.compare(first, omit_terminator_.size(), omit_terminator_) == 0)
        omitting_ = false;
      input_.need_line = true;
      continue;
    }
    return true;
  }
}

bool Compiler::push_include(const std::string& name, const Token& at, bool list,
                            const std::string& section) {
  // A file already being read, the current one or any stacked one, is refused with an error at the
  // token.
  if (name == input_.name || std::any_of(include_stack_.begin(), include_stack_.end(),
                                         [&](const SourceInput& s) { return s.name == name; })) {
    raise_at(MSG_ALREADY_OPEN_FOR_INPUT, at);
    return false;
  }
  SourceInput next;
  next.in_include = true;
  next.list = list;
  next.section = section;
  next.first_word = true;
  if (options_.includes_enabled) {
    std::string path_list = options_.include_path;
    // Without a set include path, the PATH environment variable serves as the search list.
    if (!options_.include_path_set) get_env_text("PATH", path_list, 4096);
    if (path_list.size() > PATH_CHARACTERS_USED) path_list.resize(PATH_CHARACTERS_USED);
    std::string found;
    next.handle.reset(find_on_path(path_list, name, OPEN_READ, found));
    if (next.handle.is_open()) next.name = upper(found);
  } else {
    // With includes turned off the error code is set as if the file were not found, so the report
    // below uses it.
    set_last_dos_error(DOS_FILE_NOT_FOUND);
  }
  if (!next.handle.is_open()) {
    int code = last_dos_error();
    // A zero code means nothing is reported, but false is still returned.
    if (code != 0) {
      Token word = at;
      word.text = std::to_string(code);
      raise_at(MSG_INCLUDE_ACCESS_FAILED, word);
    }
    return false;
  }
  if (!allocate_buffer(next)) throw CompileFatal{MSG_OUT_OF_MEMORY};  // `next` closes its file
  // The current input is pushed whole, buffer and position included, so reading resumes where it
  // stopped once the include ends.
  include_stack_.push_back(std::move(input_));
  input_ = std::move(next);
  ended_in_ = input_.name;
  return true;
}

}  // namespace tvor
