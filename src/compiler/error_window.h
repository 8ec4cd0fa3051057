// The keys of the Compiler Errors window, as a pure step the session's
// window drawing calls for each key: 8 message lines are shown at a time,
// starting with line `top` of the window lines (summary first).
#pragma once

#include <cstdint>

namespace tvor {

constexpr int ERROR_WINDOW_LINES = 8;

struct ErrorWindowStep {
  enum Action { redraw, beep, leave } action = beep;
  int top = 0;     // first line shown after the key
  int choice = 0;  // with leave: error_choice 1 (Esc, Ctrl-Esc, Ctrl-Q) or 2 (Enter, Ctrl-Enter)
};

// `count` is the number of window lines. A key that cannot move, and every
// key the window does not use, beeps and leaves `top` as it is.
ErrorWindowStep error_window_key(int top, int count, uint16_t key);

}  // namespace tvor
