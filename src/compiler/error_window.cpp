/*
 * Maps one key of the Compiler Errors window to a step. Esc, Ctrl-Esc and Ctrl-Q leave with choice
 * 1, and Enter and Ctrl-Enter leave with choice 2. The moving keys give a new top line, clamped to
 * the list.
 */
#include "compiler/error_window.h"

#include <algorithm>

#include "runtime/key_codes.h"

namespace tvor {

ErrorWindowStep error_window_key(int top, int count, uint16_t key) {
  ErrorWindowStep step;
  step.top = top;
  if (key == KEY_ESC || key == KEY_CTRL_ESC || key == KEY_CTRL_Q) {
    step.action = ErrorWindowStep::leave;
    step.choice = 1;
    return step;
  }
  if (key == KEY_ENTER || key == KEY_CTRL_ENTER) {
    step.action = ErrorWindowStep::leave;
    step.choice = 2;
    return step;
  }
  const int last_top = std::max(0, count - ERROR_WINDOW_LINES);
  int next = top;
  switch (key) {
    case KEY_UP: next = top - 1; break;
    case KEY_DOWN: next = top + 1; break;
    case KEY_PGUP: next = top - ERROR_WINDOW_LINES; break;
    // Within 15 lines of the end, PgDn shows the last 8.
    case KEY_PGDN: next = count - top <= 15 ? last_top : top + ERROR_WINDOW_LINES; break;
    case KEY_HOME: case KEY_CTRL_PGUP: next = 0; break;
    case KEY_END: case KEY_CTRL_PGDN: next = last_top; break;
    default: return step;
  }
  next = std::clamp(next, 0, last_top);
  // A key clamped back onto the current top keeps the default beep action.
  if (next == top) return step;
  step.action = ErrorWindowStep::redraw;
  step.top = next;
  return step;
}

}  // namespace tvor
