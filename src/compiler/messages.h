// Compiler messages: the message table, the sorted message list of one
// compile, and the lines of the error file and the Compiler Errors window.
//
// Message record (variable-size list element, 11 + word length bytes):
//   +0  number        int16   negative: place the message right after the word
//   +2  severity      uint8   'E' or 'W'
//   +3  line          uint16  high byte first (so +3..+7 compare as one position key)
//   +5  listing line  uint16  high byte first
//   +7  column        uint8
//   +8  token type    uint16  little-endian
//   +10 word          NUL-terminated
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/message_numbers.h"
#include "compiler/token.h"
#include "runtime/memory/record_list.h"

namespace tvor {

constexpr size_t ERROR_FILE_WIDTH = 78;
constexpr size_t ERROR_WINDOW_WIDTH = 68;

// The table text of a message; numbers outside 0..209 give text 0.
std::string_view message_text(int number);

// Appends the message text with the word put in place of a leading '?'
// (quoted when more text follows; cut to 20 characters, 55 for the summary).
void format_message(int number, std::string_view word, std::string& line);

struct CompilerMessage {
  int number = 0;
  char severity = 'E';
  uint16_t line = 0;
  uint16_t listing_line = 0;
  uint8_t column = 0;
  uint16_t type = 0;
  std::string word;
};

// One line of the error file (window false: 78 characters) or of the
// Compiler Errors window (window true: ": " after the position, 68 characters).
std::string message_line(const CompilerMessage& message, bool window);

// The messages of one compile, sorted by position; among messages at one
// position the one added last comes first, and the same number twice at one
// position is kept once.
class MessageList {
 public:
  enum AddResult { added, dropped, no_memory };

  MessageList();
  ~MessageList();
  MessageList(const MessageList&) = delete;
  MessageList& operator=(const MessageList&) = delete;

  AddResult add(int number, char severity, const Token& at);
  std::vector<CompilerMessage> messages() const;
  uint32_t message_count() const { return message_count_; }
  uint32_t error_count() const { return error_count_; }
  void release();

 private:
  VariableList list_;
  uint32_t message_count_ = 0;
  uint32_t error_count_ = 0;
};

}  // namespace tvor
