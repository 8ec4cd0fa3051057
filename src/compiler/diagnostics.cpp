// Adding messages, the summary, the error file and the Compiler Errors window.
#include <algorithm>
#include <cstdio>

#include "compiler/compile_state.h"
#include "platform/clock.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

// Longer names are cut to this many characters in the summary line.
constexpr size_t SUMMARY_NAME_MAX = 36;

std::string error_file_header() {
  DosDateTime now = read_dos_clock();
  int hour = now.hours;
  const char* half = hour >= 12 ? "PM" : "AM";
  // Converts to a 12-hour clock: 15 becomes 3 PM, 12 stays 12 PM and 0 stays 0 AM.
  if (hour > 12) hour -= 12;
  char text[80];
  // The year prints as two digits; "year - 1900" would print 126 after 1999.
  std::snprintf(text, sizeof text, " Compiled on %2u/%02u/%02u %2d:%02d %s {}",
                static_cast<unsigned>(now.month), static_cast<unsigned>(now.day),
                static_cast<unsigned>(now.year % 100), hour, now.minutes, half);
  std::string line = text;
  // The header line is padded or cut to exactly ERROR_FILE_WIDTH characters.
  line.resize(ERROR_FILE_WIDTH, ' ');
  return line;
}

// Orders messages by line, then listing line, then column. finish uses it to slot held-aside
// messages into the stored list.
bool position_less(const CompilerMessage& a, const CompilerMessage& b) {
  if (a.line != b.line) return a.line < b.line;
  if (a.listing_line != b.listing_line) return a.listing_line < b.listing_line;
  return a.column < b.column;
}

}  // namespace

void Compiler::raise_at(int number, const Token& at, char severity) {
  if (number == 0) return;
  // Only no_memory falls through. Added and dropped messages need nothing more.
  switch (messages_.add(number, severity, at)) {
    case MessageList::added:
    case MessageList::dropped:
      return;
    case MessageList::no_memory:
      break;
  }
  // No room in the pool for the message: keep it aside so it is still
  // reported, and end the compile.
  CompilerMessage m;
  m.number = number;
  m.severity = severity;
  m.line = at.line;
  m.listing_line = at.listing_line;
  m.column = at.column;
  m.type = at.type;
  m.word = at.text;
  unstored_.push_back(m);
  // The summary and the out-of-memory message itself are kept aside without throwing. Any other
  // message that found no room ends the compile.
  if (number != MSG_OUT_OF_MEMORY && number != MSG_SUMMARY) throw CompileFatal{MSG_OUT_OF_MEMORY};
}

void Compiler::finish() {
  // The count includes the messages that were held aside.
  uint32_t count = messages_.message_count() + static_cast<uint32_t>(unstored_.size());
  std::string name = name_part(ended_in_);
  if (name.size() > SUMMARY_NAME_MAX) name.resize(SUMMARY_NAME_MAX);
  std::string summary = count == 0   ? std::string("NO MESSAGES")
                        : count == 1 ? std::string("1 MESSAGE")
                                     : std::to_string(count) + " MESSAGES";
  summary += " FOR " + name;
  Token summary_token;
  summary_token.text = summary;
  summary_token.type = TOK_NAME;
  raise_at(MSG_SUMMARY, summary_token);
  std::vector<CompilerMessage> list = messages_.messages();
  if (list.empty() || list.front().number != MSG_SUMMARY || list.front().line != 0) {
    // The summary itself found no room: it still leads the list.
    list.insert(list.begin(), CompilerMessage{MSG_SUMMARY, 'E', 0, 0, 0, TOK_NAME, summary});
    unstored_.erase(
        std::remove_if(unstored_.begin(), unstored_.end(),
                       [](const CompilerMessage& m) { return m.number == MSG_SUMMARY; }),
        unstored_.end());
  }
  for (const CompilerMessage& m : unstored_) {
    // Starting after the first entry keeps the summary in front. upper_bound places each message
    // after any message with an equal position.
    auto at = std::upper_bound(list.begin() + 1, list.end(), m, position_less);
    list.insert(at, m);
  }
  result_.summary = summary;
  result_.message_count = static_cast<int>(count);

  // The error file: deleted first, written only when there is more than the summary.
  std::string error_file = name;
  force_ext(error_file, ".ERR");
  // An old .ERR file is deleted only when error files are written at all.
  if (options_.write_error_file) delete_file(error_file);
  int errors = 0;
  // Without an error file, errors counts the 'E' messages that have a nonzero line, which leaves
  // out the line-0 summary.
  if (list.size() > 1 && !options_.write_error_file) {
    for (const CompilerMessage& m : list)
      if (m.severity == 'E' && m.line != 0) ++errors;
  } else if (list.size() > 1) {
    OwnedFile file(create_file(error_file, 0));
    if (!file.is_open()) {
      const int code = last_dos_error();
      CompilerMessage failure;
      failure.number = MSG_CANNOT_CREATE_ERR;
      failure.type = TOK_NAME;
      failure.word = code ? std::to_string(code) : "";
      // The failure message goes directly after the summary, carrying the DOS error code as its
      // word when the code is nonzero.
      list.insert(list.begin() + 1, failure);
      errors = 1;
    } else {
      std::string text = error_file_header() + "\r\n";
      for (const CompilerMessage& m : list) {
        text += message_line(m, false) + "\r\n";
        if (m.severity == 'E' && m.line != 0) ++errors;
      }
      // A failed write or close sets the count to 1, replacing whatever was counted in the loop.
      if (write_file(file.get(), text.data(), static_cast<uint32_t>(text.size())) != 0 ||
          file.close() != 0)
        errors = 1;
    }
  }
  for (const CompilerMessage& m : list) result_.message_lines.push_back(message_line(m, false));
  result_.error_count = errors;

  // The Compiler Errors window.
  result_.error_choice = 0;
  if (list.size() > 1) {
    // error_choice is 1 only when the window returns 1; batch mode and having no window both give
    // 2.
    if (options_.silent_batch) {
      for (const std::string& line : result_.message_lines) {
        std::string trimmed = line;
        rtrim(trimmed);
        std::fprintf(stderr, "%s\n", trimmed.c_str());
      }
      result_.error_choice = 2;
    } else if (options_.error_window) {
      std::vector<std::string> lines;
      for (const CompilerMessage& m : list) lines.push_back(message_line(m, true));
      result_.error_choice = options_.error_window(lines) == 1 ? 1 : 2;
    } else {
      result_.error_choice = 2;
    }
  }
  // Both message stores are emptied once their lines have been copied into result_.
  messages_.release();
  unstored_.clear();
}

}  // namespace tvor
