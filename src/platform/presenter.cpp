/*
 * Turns a ScreenFrame into terminal bytes. render compares each cell with the last frame it drew
 * and emits cursor moves, SGR changes and UTF-8 text only for cells that differ. It draws every
 * cell instead after invalidate, a monochrome switch or a change of blank. present_frame owns the
 * one presenter of the process and invalidates it on a pending redraw. While the terminal is below
 * 80x25 it shows a size notice instead of the picture.
 */
#include "platform/presenter.h"

#include "platform/codepage437.h"
#include "platform/terminal.h"

namespace tvor {

namespace {

// Swaps bits 0 and 2, because PC colours run blue-green-red and ANSI ones red-green-blue: PC 1
// (blue) gives 4, PC 4 (red) gives 1 and PC 6 gives 3.
int ansi_colour(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

const char* cursor_style_sequence(CursorStyle style) {
  switch (style) {
    case CursorStyle::Underline: return "\x1b[3 q\x1b[?25h";
    case CursorStyle::Block: return "\x1b[1 q\x1b[?25h";
    case CursorStyle::Hidden: break;
  }
  return "\x1b[?25l";
}

void move_to(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
}

}  // namespace

std::string attribute_sgr(uint8_t attribute, bool monochrome) {
  std::string sgr = "0";
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  if (monochrome) {
    // Mask 0x77 ignores intensity and blink, so foreground 0 on background 0 counts as hidden (SGR
    // 8), whatever bits 3 and 7 hold.
    if ((attribute & 0x77) == 0x00) {
      sgr += ";8";
    } else {
      if (attribute & 0x08) sgr += ";1";
      if ((attribute & 0x77) == 0x01) sgr += ";4";
      if (bg == 7) sgr += ";7";
    }
  } else {
    sgr += ';';
    sgr += std::to_string(fg < 8 ? 30 + ansi_colour(fg) : 90 + ansi_colour(fg - 8));
    sgr += ';';
    sgr += std::to_string(40 + ansi_colour(bg));
  }
  if (attribute & 0x80) sgr += ";5";
  return sgr;
}

std::string Presenter::render(const ScreenFrame& next) {
  std::string out;
  // A change between blank and picture needs a full clear, since the blank frame leaves the screen
  // empty rather than matching last_.
  bool whole = !valid_ || next.blank != last_.blank;
  if (whole) out += "\x1b[0m\x1b[2J";
  if (next.blank) {
    out += "\x1b[?25l";
    last_ = next;
    valid_ = true;
    return out;
  }
  out += "\x1b[?25l";
  int at_row = -1;
  int at_column = -1;
  // Set to -1, which no attribute byte equals, so the first cell drawn always gets its SGR.
  int attribute = -1;
  for (int row = 0; row < GRID_ROWS; ++row) {
    for (int column = 0; column < GRID_COLUMNS; ++column) {
      size_t i = static_cast<size_t>((row * GRID_COLUMNS + column) * 2);
      uint8_t ch = next.cells[i];
      uint8_t attr = next.cells[i + 1];
      if (!whole && ch == last_.cells[i] && attr == last_.cells[i + 1]) continue;
      // at_column is left one past the last cell written, so a run of changed cells on one row
      // needs a single move. After column 79 it is 80, so the next row always moves.
      if (row != at_row || column != at_column) move_to(out, row, column);
      if (attr != attribute) {
        out += "\x1b[";
        out += attribute_sgr(attr, monochrome_);
        out += 'm';
        attribute = attr;
      }
      // Hidden cells print a space so the character cannot show on terminals that ignore SGR 8.
      bool hidden = monochrome_ && (attr & 0x77) == 0;
      append_utf8(out, hidden ? ' ' : cp437_to_unicode(ch));
      at_row = row;
      at_column = column + 1;
    }
  }
  out += "\x1b[0m";
  if (next.cursor != CursorStyle::Hidden) {
    move_to(out, next.cursor_row, next.cursor_column);
    out += cursor_style_sequence(next.cursor);
  }
  last_ = next;
  valid_ = true;
  return out;
}

std::string too_small_notice(int columns, int rows) {
  std::string out = "\x1b[0m\x1b[2J\x1b[H\x1b[?25l";
  out += "This program needs a terminal of 80 columns and 25 rows (this one has ";
  out += std::to_string(columns) + "x" + std::to_string(rows) + ").";
  return out;
}

namespace {

// The one presenter of the process, behind the screen grid.
Presenter& terminal_presenter() {
  static Presenter presenter;
  return presenter;
}

}  // namespace

void present_frame(const ScreenFrame& frame, bool monochrome) {
  if (!terminal_output_is_tty()) return;
  Presenter& presenter = terminal_presenter();
  if (terminal_take_redraw()) presenter.invalidate();
  presenter.set_monochrome(monochrome);
  int columns = GRID_COLUMNS;
  int rows = GRID_ROWS;
  // Remember the size the notice was written for, so it is written once per size rather than every
  // frame.
  static int notice_columns = 0;
  static int notice_rows = 0;
  // If the size cannot be read, the frame is drawn as though the terminal were large enough.
  if (terminal_size(columns, rows) && (columns < GRID_COLUMNS || rows < GRID_ROWS)) {
    presenter.invalidate();
    if (columns != notice_columns || rows != notice_rows) {
      terminal_write(too_small_notice(columns, rows));
      notice_columns = columns;
      notice_rows = rows;
    }
    return;
  }
  // Reset so that shrinking again to an earlier small size writes the notice again.
  notice_columns = 0;
  notice_rows = 0;
  std::string bytes = presenter.render(frame);
  terminal_write(bytes);
}

}  // namespace tvor
