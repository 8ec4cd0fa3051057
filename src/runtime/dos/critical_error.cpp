#include "runtime/dos/critical_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/terminal.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/sound.h"
#include "runtime/screen/window.h"
#include "runtime/startup/options_block.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {

namespace {

// Dialog position and size.
constexpr int kRow = 7;
constexpr int kColumn = 12;
constexpr int kTextColumn = 14;
constexpr int kChoiceColumn = 30;

// A text of the OptionsBlock, cut at its terminator or the end of its slot (a
// damaged OPTIONS.CTL cannot make it run on).
std::string slot(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Indices into the critical-error texts.
enum ErrorText { GENERAL, PRINTER_OFF_LINE, FILE_ALLOCATION_TABLE, MEMORY_IMAGE_CORRUPT,
                 WRITE_PROTECTED, NOT_READY, CRC_ERROR, SECTOR_NOT_FOUND, OUT_OF_PAPER };

// Indices into the choices and the response letters.
enum Choice { CHOICE_ABORT, CHOICE_IGNORE, CHOICE_RETRY, CHOICE_FAIL };

std::string error_slot(int index) {
  return slot(options_block().critical_error_text[index], sizeof options_block().critical_error_text[0]);
}

std::string choice_slot(Choice choice) {
  return slot(options_block().critical_choice_text[choice], sizeof options_block().critical_choice_text[0]);
}

bool is_printer(const CriticalError& error) {
  return error.character_device && std::strncmp(error.device_name, "PRN", 3) == 0;
}

int error_text_index(const CriticalError& error) {
  switch (error.code) {
    case 0: return WRITE_PROTECTED;
    case 2: return is_printer(error) ? PRINTER_OFF_LINE : NOT_READY;
    case 4: return CRC_ERROR;
    case 8: return SECTOR_NOT_FOUND;
    case 9: return OUT_OF_PAPER;
    default: return is_printer(error) ? PRINTER_OFF_LINE : GENERAL;
  }
}

uint8_t upper_case(uint16_t key) {
  if (key == 0 || key > 0xFF) return 0;
  const OptionsBlock& o = options_block();
  size_t n = strnlen(o.lower_alphabet, sizeof o.lower_alphabet);
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<uint8_t>(o.lower_alphabet[i]) == key) return static_cast<uint8_t>(o.upper_alphabet[i]);
  }
  return static_cast<uint8_t>(key);
}

void put(const std::string& text, int row, int column, uint8_t attribute, unsigned flags) {
  put_text(text.c_str(), row, column, 0, attribute, flags);
}

}  // namespace

const char* critical_error_text(const CriticalError& error) {
  return options_block().critical_error_text[error_text_index(error)];
}

namespace {

// The dialog's two lines about the error: "Error on disk C: during write" and
// "Write to write protected disk", or the allocation table's two.
struct ErrorLines {
  std::string first;
  std::string second;
};

ErrorLines error_lines(const CriticalError& error) {
  const OptionsBlock& o = options_block();
  if (error.allocation_table) return {error_slot(FILE_ALLOCATION_TABLE), error_slot(MEMORY_IMAGE_CORRUPT)};
  std::string first;
  if (error.disk && !error.character_device) {
    first = slot(o.disk_error_text, sizeof o.disk_error_text);
    first += static_cast<char>('A' + (error.drive & 0x1F));
    first += ':';
    first += slot(o.during_text, sizeof o.during_text);
    first += error.writing ? slot(o.write_text, sizeof o.write_text) : slot(o.read_text, sizeof o.read_text);
  } else {
    first = slot(o.device_error_text, sizeof o.device_error_text);
    std::string name = is_printer(error) ? error_slot(PRINTER_OFF_LINE) : slot(error.device_name, 8);
    name.resize(8, ' ');
    first += name;
  }
  return {first, error_slot(error_text_index(error))};
}

// Draws the dialog and waits for an answer: the index of the chosen response
// letter (Abort, Retry, Ignore, Fail). The screen is as it was afterwards:
// the saved rectangle goes back (and out to the terminal) before the screen
// is switched off again.
int ask(const CriticalError& error) {
  RuntimeSettings& settings = runtime_settings();
  ScreenOnScope screen_on;
  SavedArea saved;
  save_area(kRow, kColumn, 10, 55, saved);
  uint8_t attribute = colour_settings()[COLOUR_MESSAGE_WINDOW];
  draw_window(kRow, kColumn, 9, 54, attribute, attribute, WS_SHADOW);
  const OptionsBlock& o = options_block();
  const ErrorLines lines = error_lines(error);
  if (error.allocation_table) {
    put(lines.first, 8, kTextColumn, attribute, TF_ATTR);
    put(lines.second, 9, kTextColumn, attribute, TF_ATTR);
  } else {
    put(lines.first, 9, kTextColumn, attribute, TF_ATTR);
    put(lines.second, 10, kTextColumn, attribute, TF_ATTR);
  }
  put(slot(o.action_text, sizeof o.action_text), 11, kTextColumn, attribute, TF_ATTR);

  struct Offer {
    Choice choice;
    int row;
  };
  const Offer offers[] = {{CHOICE_RETRY, 11}, {CHOICE_ABORT, 12}, {CHOICE_FAIL, 13}, {CHOICE_IGNORE, 14}};
  int offered = error.character_device ? 4 : 2;
  for (int i = 0; i < offered; ++i) {
    put(choice_slot(offers[i].choice), offers[i].row, kChoiceColumn, 0, 0);
    put_text("", offers[i].row, kChoiceColumn + 1, 1, 0, TF_BLINK);  // the letter blinks
  }

  KeyFilter filter = settings.key_filter;
  settings.key_filter = nullptr;
  set_cursor(11, 21);
  cursor_normal();
  // The choices in the order of the response letters: Abort, Retry, Ignore, Fail.
  const Choice texts[] = {CHOICE_ABORT, CHOICE_RETRY, CHOICE_IGNORE, CHOICE_FAIL};
  constexpr uint16_t kInputEnded = 0xFFFF;
  int chosen = -1;
  while (chosen < 0) {
    uint16_t key = get_key_or(kInputEnded);
    if (key == kInputEnded) {
      chosen = 3;  // no more input: nobody can answer, the operation fails
      break;
    }
    uint8_t letter = upper_case(key);
    for (int i = 0; i < 4 && letter != 0; ++i) {
      if (static_cast<uint8_t>(o.response_letters[i]) != letter) continue;
      if (i >= 2 && !error.character_device) continue;  // Ignore and Fail: devices only
      chosen = i;
      break;
    }
    if (chosen < 0) error_tone();
  }
  put(choice_slot(texts[chosen]), 11, 21, 0, 0);
  screen_refresh();

  cursor_hidden();
  restore_area(saved);
  screen_refresh();
  settings.key_filter = filter;
  return chosen;
}

}  // namespace

ErrorAction critical_error_dialog(const CriticalError& error) {
  // Nobody to ask: the operation fails as if the user had chosen Fail.
  if (runtime_settings().screen_off && !terminal_input_is_tty() && !keys_scripted())
    return ErrorAction::Fail;
  // Response letters in the order Abort, Retry, Ignore, Fail.
  const ErrorAction actions[] = {ErrorAction::Abort, ErrorAction::Retry, ErrorAction::Ignore,
                                 ErrorAction::Fail};
  const bool silent = runtime_settings().screen_off;
  const ErrorAction action = actions[ask(error)];
  if (action == ErrorAction::Abort) {
    // A batch job's log says why it ended; on the screen the dialog said it.
    if (silent) {
      const ErrorLines lines = error_lines(error);
      std::string line = "tvor: aborted: " + lines.first;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      line += " (" + lines.second + ")\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
    }
    // The drive and directory the program started with die with the process.
    std::exit(255);
  }
  return action;
}

}  // namespace tvor
