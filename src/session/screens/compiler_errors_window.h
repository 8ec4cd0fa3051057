// The Compiler Errors window: 15 rows by 75 at row 7, column 4, the compile's
// message lines (summary first) eight at a time in rows 10 to 17, and the two
// instruction lines. The compiler hands it the lines; the window draws them,
// takes the keys and answers the error_choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvor {

constexpr int ERROR_WINDOW_LINES = 8;

// What the window shows and how it was left.
struct ErrorWindowState {
  int top = 0;     // first line shown
  int count = 0;   // number of lines
  int choice = 0;  // 0 still open; 1 Esc, Ctrl-Esc, Ctrl-Q; 2 Enter, Ctrl-Enter
};

// One key: leaves (sets `choice`), scrolls (moves `top`; returns true), or
// cannot move or is not the window's key (returns false: the caller beeps).
bool error_window_key(ErrorWindowState& state, uint16_t key);

// Draws the eight message lines from `top`, each cut or padded to 68.
void draw_error_window_lines(const ErrorWindowState& state, const std::vector<std::string>& lines);

// Opens the window, runs its keys, puts the screen back. The screen is
// switched on for it even in silent batch, and the help topic is "ERROR"
// while it is open. Returns the error_choice, 1 or 2.
int compiler_errors_window(const std::vector<std::string>& lines);

}  // namespace tvor
