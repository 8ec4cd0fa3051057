/*
 * Draws texts centred on the one-row message line, or in silent batch turns errors and warnings
 * into standard-error lines. Errors record their text and their line before either path, so
 * last_error and last_why hold in every mode.
 */
#include "session/screens/message_line.h"

#include <cstdio>

#include "runtime/screen/colour_settings.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/sound.h"

namespace tvor {

int message_start_column(int length) {
  if (length > MESSAGE_WIDTH) length = MESSAGE_WIDTH;
  // The odd leftover goes left. For example, length 9 gives 16 + 42/2 = 37: 21 blanks to the left,
  // 20 to the right. Length 10 gives 36, with 20 on each side.
  return MESSAGE_COLUMN + (MESSAGE_WIDTH - length + 1) / 2;
}

void MessageLine::clear() {
  clear_area(MESSAGE_ROW, MESSAGE_COLUMN, 1, MESSAGE_WIDTH,
             colour_settings()[COLOUR_MAIN_INTERIOR]);
}

void MessageLine::draw(std::string_view text, unsigned char attribute) {
  clear();
  std::string shown(text.substr(0, MESSAGE_WIDTH));
  put_text(shown.c_str(), MESSAGE_ROW, message_start_column(static_cast<int>(shown.size())),
           static_cast<int>(shown.size()), attribute, TF_ATTR);
}

void write_error_line(std::string_view text) {
  std::string line = "tvor: " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void MessageLine::error(std::string_view text, std::string_view why) {
  last_error_.assign(text);
  last_why_.assign(why.empty() ? text : why);
  if (silent_batch_) {
    // When kept, the error is only recorded. Otherwise the hint is added in brackets.
    if (!kept_) write_error_line(hint_.empty() ? last_why_ : last_why_ + " (" + hint_ + ")");
    return;
  }
  draw(text, colour_settings()[COLOUR_ERROR_MESSAGE]);
  error_tone();
}

void MessageLine::warning(std::string_view text) {
  if (silent_batch_ && kept_) {
    kept_warnings_.emplace_back(text);
    return;
  }
  if (silent_batch_) {
    write_error_line("warning: " + std::string(text));
    return;
  }
  draw(text, colour_settings()[COLOUR_ERROR_MESSAGE]);
}

void MessageLine::status(std::string_view text) {
  if (silent_batch_) return;
  // The 0x80 bit of the attribute makes the status text blink.
  draw(text, static_cast<unsigned char>(colour_settings()[COLOUR_MAIN_INTERIOR] | 0x80));
}

}  // namespace tvor
