/*
 * Shows the compiler's message lines in a framed window until the user leaves it with Esc or
 * Enter. compiler_errors_window opens the window and writes the two instruction lines, then loops
 * on keys: error_window_key changes only the ErrorWindowState, and draw_error_window_lines redraws
 * the eight lines from it after each scroll. A WindowScope held for the whole call sets the help
 * topic and keeps the screen on, and the saved area puts back what the window covered.
 */
#include "session/screens/compiler_errors_window.h"

#include <algorithm>

#include "compiler/compiler.h"
#include "runtime/dos/file_services.h"
#include "runtime/help/help_context.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/sound.h"
#include "runtime/screen/window.h"
#include "runtime/startup/runtime_settings.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

// Screen rows and columns: the eight message lines go in rows 10 to 17 from column 6, the
// instruction lines in rows 19 and 20 from column 7.
constexpr int WINDOW_ROW = 7;
constexpr int WINDOW_COLUMN = 4;
constexpr int WINDOW_HEIGHT = 15;
constexpr int WINDOW_WIDTH = 75;
constexpr int FIRST_LINE_ROW = 10;
constexpr int LINE_COLUMN = 6;
constexpr int LINE_WIDTH = 68;
constexpr int INSTRUCTION_COLUMN = 7;
constexpr int INSTRUCTION_WIDTH = 69;
constexpr int ESC_LINE_ROW = 19;
constexpr int ENTER_LINE_ROW = 20;
// Within this many lines of the end, PgDn shows the last eight.
constexpr int PGDN_NEAR_END = 15;

// Padding comes first so centre_text has the full width to centre within.
std::string centred(std::string text, size_t width) {
  pad_blanks(text, width);
  centre_text(text);
  return text;
}

// Puts the screen setting and help topic back however the window is left.
class WindowScope {
 public:
  // The whole help context is copied before the topic changes, so the destructor restores it
  // entirely, not just the topic.
  WindowScope() : help_(help_context()) { help_context().topic = "ERROR"; }
  ~WindowScope() { help_context() = help_; }
  WindowScope(const WindowScope&) = delete;
  WindowScope& operator=(const WindowScope&) = delete;

 private:
  // Declared before help_, it is constructed first and destroyed last, after the help context is
  // put back.
  ScreenOnScope screen_on_;  // the window is answered even in silent batch
  HelpContext help_;
};

}  // namespace

bool error_window_key(ErrorWindowState& state, uint16_t key) {
  // The highest top that still fills the window: 20 lines give 12; eight lines or fewer give 0, so
  // nothing scrolls.
  const int last_top = std::max(0, state.count - ERROR_WINDOW_LINES);
  int next = state.top;
  switch (key) {
    case KEY_ESC:
    case KEY_CTRL_ESC:
    case KEY_CTRL_Q:
      state.choice = 1;
      return true;
    case KEY_ENTER:
    case KEY_CTRL_ENTER:
      state.choice = 2;
      return true;
    case KEY_UP:
      next = state.top - 1;
      break;
    case KEY_DOWN:
      next = state.top + 1;
      break;
    case KEY_PGUP:
      next = state.top - ERROR_WINDOW_LINES;
      break;
    case KEY_PGDN:
      // Near the end PgDn jumps straight to the last eight: count 20, top 6 leaves 14 ≤ 15, so top
      // becomes 12; count 30, top 0 goes on to 8.
      next = state.count - state.top <= PGDN_NEAR_END ? last_top : state.top + ERROR_WINDOW_LINES;
      break;
    case KEY_HOME:
    case KEY_CTRL_PGUP:
      next = 0;
      break;
    case KEY_END:
    case KEY_CTRL_PGDN:
      next = last_top;
      break;
    default:
      return false;
  }
  // A key that ends where it started, such as Up at top 0, returns false so the caller beeps.
  next = std::clamp(next, 0, last_top);
  if (next == state.top) return false;
  state.top = next;
  return true;
}

void draw_error_window_lines(const ErrorWindowState& state, const std::vector<std::string>& lines) {
  const uint8_t colour = colour_settings()[COLOUR_MESSAGE_WINDOW];
  for (int i = 0; i < ERROR_WINDOW_LINES; ++i) {
    const int index = state.top + i;
    // Rows past the last line are drawn blank when there are fewer than eight lines.
    std::string line = index < state.count ? lines[static_cast<size_t>(index)] : std::string();
    // resize both cuts a longer line to 68 and pads a shorter one.
    line.resize(LINE_WIDTH, ' ');
    put_text(line.c_str(), FIRST_LINE_ROW + i, LINE_COLUMN, LINE_WIDTH, colour, TF_ATTR);
  }
}

int compiler_errors_window(const std::vector<std::string>& lines) {
  WindowScope scope;
  const ColourSettings& c = colour_settings();
  const uint8_t colour = c[COLOUR_MESSAGE_WINDOW];
  SavedArea saved;
  open_window(WINDOW_ROW, WINDOW_COLUMN, WINDOW_HEIGHT, WINDOW_WIDTH, &saved, colour, colour,
              ERROR_WINDOW_TITLE, c[COLOUR_WINDOW_STYLE]);
  // Only a parent shell can take the user to the errors to correct them.
  const bool shell = runtime_settings().shell_block != nullptr;
  // The Esc instruction differs when a parent shell is present.
  std::string esc_line =
      centred(shell ? ERROR_WINDOW_ESC_SHELL : ERROR_WINDOW_ESC, INSTRUCTION_WIDTH);
  std::string enter_line = centred(ERROR_WINDOW_ENTER, INSTRUCTION_WIDTH);
  put_text(esc_line.c_str(), ESC_LINE_ROW, INSTRUCTION_COLUMN, INSTRUCTION_WIDTH, colour, TF_ATTR);
  put_text(enter_line.c_str(), ENTER_LINE_ROW, INSTRUCTION_COLUMN, INSTRUCTION_WIDTH, colour,
           TF_ATTR);
  ErrorWindowState state;
  state.count = static_cast<int>(lines.size());
  draw_error_window_lines(state, lines);
  while (state.choice == 0) {
    screen_refresh();
    // With no one to answer (input ended), the window goes on as after Enter.
    if (!error_window_key(state, get_key_or(KEY_ENTER))) {
      error_tone();
      continue;
    }
    // Once a choice is made nothing is redrawn, since the saved area is restored next.
    if (state.choice == 0) draw_error_window_lines(state, lines);
  }
  restore_area(saved);
  screen_refresh();
  return state.choice;
}

}  // namespace tvor
