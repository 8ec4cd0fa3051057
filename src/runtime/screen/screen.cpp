/*
 * Keeps one 80x25 grid of (character, attribute) byte pairs in a lazily built static Screen,
 * together with the 1-based cursor position, the cursor shape, the blank flag and the time the
 * last frame went out. Writers (put_text, clear_area, restore_area, set_cursor, set_cursor_shape)
 * change the grid or cursor and then call screen_touched. screen_touched marks the grid dirty and
 * calls screen_refresh only when 33 ms have passed since the last frame. screen_refresh sets up
 * the terminal on first use through ensure_console, copies cursor and blank state into the frame
 * and hands it to the presenter. Attributes pass through map_attribute on the way in, so under
 * MONO_ATTRIBUTES the grid holds mapped values.
 */
#include "runtime/screen/screen.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/coding.h"
#include "platform/presenter.h"
#include "platform/terminal.h"
#include "runtime/screen/keyboard.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {

namespace {

// The video buffer and the display state owned by this module.
struct Screen {
  // The cells, plus the cursor and blank fields that screen_refresh copies in just before each
  // frame is presented.
  ScreenFrame frame;
  int cursor_row = 1;
  int cursor_column = 1;
  uint16_t cursor_shape = CURSOR_NORMAL;
  bool blank = false;
  bool dirty = true;
  std::chrono::steady_clock::time_point last_sent{};
};

// Each cell gets a space in attribute 0x07; the loop steps two bytes at a time, one character and
// one attribute per cell.
Screen make_screen() {
  Screen s;
  for (size_t i = 0; i < s.frame.cells.size(); i += 2) {
    s.frame.cells[i] = ' ';
    s.frame.cells[i + 1] = 0x07;
  }
  return s;
}

// The function-local static builds the grid on first use; reset_screen replaces it by assignment.
Screen& screen() {
  static Screen s = make_screen();
  return s;
}

bool screen_off() { return runtime_settings().screen_off; }

// Offset of the character byte, with the attribute at +1; for example, row 2 column 3 gives ((1 *
// 80) + 2) * 2 = 164. There is no bounds check, so callers test on_screen or normalise first.
uint8_t* cell(int row, int column) {
  return &screen().frame.cells[static_cast<size_t>(((row - 1) * SCREEN_COLUMNS + column - 1) * 2)];
}

bool on_screen(int row, int column) {
  return row >= 1 && row <= SCREEN_ROWS && column >= 1 && column <= SCREEN_COLUMNS;
}

// Keeps the blink and intensity bits (0x88) and exchanges the 3-bit colours: 0x1E becomes 0x08 |
// 0x60 | 0x01 = 0x69.
uint8_t swap_colours(uint8_t a) {
  return static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
}

// Row/column 0 mean 1, height/width 0 mean to the edge; cut at the edges.
// Returns false when nothing of the rectangle is on the screen.
bool normalise_rect(int& row, int& column, int& height, int& width) {
  if (row == 0) row = 1;
  if (column == 0) column = 1;
  if (!on_screen(row, column) || height < 0 || width < 0) return false;
  // For example, row 20 with height 0 gives 25 + 1 - 20 = 6 rows, 20 to 25; a larger height is cut
  // to the same value.
  if (height == 0 || height > SCREEN_ROWS + 1 - row) height = SCREEN_ROWS + 1 - row;
  if (width == 0 || width > SCREEN_COLUMNS + 1 - column) width = SCREEN_COLUMNS + 1 - column;
  return true;
}

// Start line is the high byte and end line the low byte. CURSOR_HIDDEN (start 0x31, bit 0x20 set)
// and CURSOR_OFF (start 15 > end 0) both hide the cursor, as does a position off the grid. Only
// the two normal shapes give an underline; every other shape gives a block.
CursorStyle cursor_style(const Screen& s) {
  uint16_t shape = s.cursor_shape;
  int start = shape >> 8;
  int end = shape & 0xFF;
  if ((start & 0x20) != 0 || start > end) return CursorStyle::Hidden;
  if (!on_screen(s.cursor_row, s.cursor_column)) return CursorStyle::Hidden;
  if (shape == CURSOR_NORMAL || shape == CURSOR_MONO_NORMAL) return CursorStyle::Underline;
  return CursorStyle::Block;
}

}  // namespace

uint8_t map_attribute(uint8_t a) {
  // The colour bits are reduced to 0x00, 0x01, 0x07 or 0x70, with blink and intensity kept. For
  // example, 0x1E has intensity set and background 1, not 7, so it becomes 0x07 | 0x08 = 0x0F.
  if ((runtime_settings().display_class & MONO_ATTRIBUTES) == 0) return a;
  uint8_t c = a & 0x77;
  int fg = a & 0x07;
  int bg = (a >> 4) & 0x07;
  if (c == 0x01) {
    // underline stays
  } else if (a & 0x08) {
    c = bg == 7 ? 0x70 : 0x07;
  } else if (fg == bg) {
    c = 0x00;
  } else if (bg != 7 && fg != 0) {
    c = 0x07;
  } else {
    c = 0x70;
  }
  return static_cast<uint8_t>(c | (a & 0x88));
}

void put_text(const void* source, int row, int column, int length, uint8_t attribute,
              unsigned flags) {
  if (screen_off() || source == nullptr || !on_screen(row, column)) return;
  const auto* src = static_cast<const uint8_t*>(source);
  bool cells = (flags & TF_CELLS) != 0;
  bool holes = (flags & TF_HOLES) != 0;
  // A cell source needs an explicit length; a text source with length 0 or less is taken as
  // NUL-terminated.
  if (length <= 0) {
    if (cells) return;
    length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(src)));
    if (length == 0) return;
  }
  // Cut at the right edge: column 75 with length 10 writes 6 cells.
  int count = std::min(length, SCREEN_COLUMNS + 1 - column);
  uint8_t given = attribute;
  // Clears the background bits so that, at the TF_KEEP_BG step below, the cell's own background is
  // ORed in before mapping.
  if (flags & TF_KEEP_BG) given &= 0x8F;
  uint8_t prepared = map_attribute(given);

  size_t pos = 0;
  bool at_end = false;
  uint8_t last_char = 0;
  for (int i = 0; i < count; ++i) {
    uint8_t* target = cell(row, column + i);
    uint8_t ch;
    uint8_t attr;
    if (cells) {
      ch = src[2 * i];
      // With TF_HOLES a zero character skips its cell, while the loop still moves on to the next
      // source pair. Without it, the zero keeps the cell's character but still writes the new
      // attribute.
      if (ch == 0 && holes) continue;
      if (ch == 0) ch = target[0];
      attr = map_attribute(src[2 * i + 1]);
    } else {
      // pos walks the string apart from i. A zero under TF_HOLES uses up a cell and leaves it
      // untouched; otherwise the first zero ends the text, and the remaining cells get padding or
      // keep their own characters.
      if (!at_end) {
        uint8_t c = src[pos];
        if (c == 0 && holes) {
          ++pos;
          continue;
        }
        if (c == 0) {
          at_end = true;
        } else {
          ++pos;
          last_char = c;
        }
      }
      if (!at_end) {
        ch = last_char;
      } else if (flags & TF_PAD_BLANK) {
        ch = ' ';
      } else if ((flags & TF_PAD_REPEAT) && last_char != 0) {
        ch = last_char;
      } else {
        ch = target[0];
      }
      if (flags & TF_ATTR) {
        attr = prepared;
      } else if (flags & TF_KEEP_BG) {
        attr = map_attribute(static_cast<uint8_t>((target[1] & 0x70) | given));
      } else {
        attr = target[1];
      }
    }
    // These bits are added after mapping, so they are never remapped; the swap comes last and also
    // moves them.
    if (flags & TF_BRIGHT) attr |= 0x08;
    if (flags & TF_BLINK) attr |= 0x80;
    if (flags & TF_SWAP) attr = swap_colours(attr);
    target[0] = ch;
    target[1] = attr;
  }
  // One touch for the whole write, not one per cell.
  screen_touched();
}

ScreenOnScope::ScreenOnScope() : was_off_(runtime_settings().screen_off) {
  // The terminal is borrowed only when the screen was off and nothing had set the terminal up.
  if (was_off_ && !terminal_is_set_up()) {
    borrowed_ = true;
    terminal_use_alternate_screen(true);
  }
  runtime_settings().screen_off = false;
}

ScreenOnScope::~ScreenOnScope() {
  if (borrowed_) {
    // Modes are restored before leaving the alternate screen. console_set_up is then cleared, so
    // the terminal counts as not set up, as it was before the scope.
    terminal_restore();
    terminal_use_alternate_screen(false);
    runtime_settings().console_set_up = false;
  }
  runtime_settings().screen_off = was_off_;
}

void save_area(int row, int column, int height, int width, SavedArea& area) {
  // Cleared first so that a refused save leaves an empty area, which restore_area ignores.
  area.bytes.clear();
  if (screen_off() || !normalise_rect(row, column, height, width)) return;
  const Screen& s = screen();
  // For example, 3 rows by 10 columns take 9 + 2 * 10 * 3 = 69 bytes.
  area.bytes.resize(SAVED_AREA_HEADER + static_cast<size_t>(2 * width * height));
  uint8_t* b = area.bytes.data();
  b[0] = runtime_settings().display_class;
  b[1] = static_cast<uint8_t>(row);
  b[2] = static_cast<uint8_t>(column);
  b[3] = static_cast<uint8_t>(width);
  b[4] = static_cast<uint8_t>(height);
  // The cursor is stored 0-based, column at offset 5 and row at 6; restore_area adds 1 back.
  b[5] = static_cast<uint8_t>(s.cursor_column - 1);
  b[6] = static_cast<uint8_t>(s.cursor_row - 1);
  put_u16(b + 7, s.cursor_shape);
  uint8_t* out = b + SAVED_AREA_HEADER;
  for (int r = 0; r < height; ++r) {
    std::memcpy(out, cell(row + r, column), static_cast<size_t>(2 * width));
    out += 2 * width;
  }
}

void restore_area(const SavedArea& area) {
  if (screen_off() || area.bytes.size() < SAVED_AREA_HEADER) return;
  const uint8_t* b = area.bytes.data();
  int row = b[1];
  int column = b[2];
  int width = b[3];
  int height = b[4];
  // Refuses a position off the grid or bytes too short for width x height cells; rows and columns
  // past the edges are cut below, and each row still advances by the full stored width.
  if (!on_screen(row, column) || area.bytes.size() < SAVED_AREA_HEADER +
                                                         static_cast<size_t>(2 * width * height))
    return;
  // Remaps only one way: the save was made without mono attributes and the display now has them.
  bool remap = (b[0] & MONO_ATTRIBUTES) == 0 &&
               (runtime_settings().display_class & MONO_ATTRIBUTES) != 0;
  const uint8_t* in = b + SAVED_AREA_HEADER;
  for (int r = 0; r < height && row + r <= SCREEN_ROWS; ++r) {
    int n = std::min(width, SCREEN_COLUMNS + 1 - column);
    uint8_t* target = cell(row + r, column);
    for (int i = 0; i < n; ++i) {
      target[2 * i] = in[2 * i];
      target[2 * i + 1] = remap ? map_attribute(in[2 * i + 1]) : in[2 * i + 1];
    }
    in += 2 * width;
  }
  Screen& s = screen();
  s.cursor_row = b[6] + 1;
  s.cursor_column = b[5] + 1;
  s.cursor_shape = get_u16(b + 7);
  screen_touched();
}

void clear_area(int row, int column, int height, int width, uint8_t attribute) {
  if (screen_off() || !normalise_rect(row, column, height, width)) return;
  uint8_t attr = map_attribute(attribute);
  for (int r = 0; r < height; ++r) {
    uint8_t* target = cell(row + r, column);
    for (int i = 0; i < width; ++i) {
      target[2 * i] = ' ';
      target[2 * i + 1] = attr;
    }
  }
  screen_touched();
}

// Stored even while the screen is off and without a range check; a position off the grid hides the
// cursor in the next frame.
void set_cursor(int row, int column) {
  Screen& s = screen();
  s.cursor_row = row;
  s.cursor_column = column;
  if (!screen_off()) screen_touched();
}

int cursor_row() { return screen().cursor_row; }
int cursor_column() { return screen().cursor_column; }

void set_cursor_shape(uint16_t shape) {
  if (screen_off()) return;
  screen().cursor_shape = shape;
  screen_touched();
}

uint16_t cursor_shape() { return screen().cursor_shape; }

namespace {
// Tests MONO_ADAPTER, a different bit from the MONO_ATTRIBUTES bit that map_attribute uses.
bool mono_cursor() { return (runtime_settings().display_class & MONO_ADAPTER) != 0; }
}  // namespace

void cursor_normal() { set_cursor_shape(mono_cursor() ? CURSOR_MONO_NORMAL : CURSOR_NORMAL); }
void cursor_insert() { set_cursor_shape(mono_cursor() ? CURSOR_MONO_INSERT : CURSOR_INSERT); }
void cursor_block() { set_cursor_shape(mono_cursor() ? CURSOR_MONO_BLOCK : CURSOR_BLOCK); }
void cursor_hidden() { set_cursor_shape(CURSOR_HIDDEN); }

int read_chars(int row, int column, int length, uint8_t* buffer) {
  if (screen_off() || !on_screen(row, column) || length <= 0 || buffer == nullptr) return 0;
  // For example, column 78 with length 5 copies 3 and returns 3.
  int n = std::min(length, SCREEN_COLUMNS + 1 - column);
  for (int i = 0; i < n; ++i) buffer[i] = cell(row, column + i)[0];
  return n;
}

int read_cells(int row, int column, int length, uint8_t* buffer) {
  if (screen_off() || !on_screen(row, column) || length <= 0 || buffer == nullptr) return 0;
  int n = std::min(length, SCREEN_COLUMNS + 1 - column);
  std::memcpy(buffer, cell(row, column), static_cast<size_t>(2 * n));
  return n;
}

uint8_t read_attribute(int row, int column) {
  if (screen_off() || !on_screen(row, column)) return 0xFF;
  return cell(row, column)[1];
}

// For example, with no mono mapping, a = 0x1F and b = 0x70 have backgrounds 1 and 7, giving 0x10 |
// 0x07 = 0x17.
uint8_t pair_attribute(uint8_t a, uint8_t b) {
  uint8_t ma = map_attribute(a);
  uint8_t mb = map_attribute(b);
  if (((ma ^ mb) & 0x70) == 0) return 0;
  return static_cast<uint8_t>((ma & 0x70) | ((mb >> 4) & 0x07));
}

unsigned centre_offset(int width, const char* text) {
  size_t length = text == nullptr ? 0 : std::strlen(text);
  // 16-bit unsigned arithmetic: a text wider than the window lands off the screen.
  auto value = static_cast<uint16_t>(width + 1 - static_cast<int>(length));
  // Width 20 with a 6-character text gives (21 - 6) / 2 = 7; width 10 with 15 characters wraps to
  // 65532 and gives 32766.
  return value / 2u;
}

int fit_width(int column, int width) {
  if (column <= 0 || column > SCREEN_COLUMNS) return 0;
  // Width 0 gives 1 here, not the rest of the row; otherwise the width is cut at the edge, so
  // column 75 with width 10 gives 6.
  if (width == 0) return 1;
  return std::min(width, SCREEN_COLUMNS + 1 - column);
}

void blank_screen() {
  Screen& s = screen();
  // Refreshes only on a change; the grid is kept, and the frame carries the blank flag.
  if (s.blank) return;
  s.blank = true;
  screen_refresh();
}

void unblank_screen() {
  Screen& s = screen();
  if (!s.blank) return;
  s.blank = false;
  screen_refresh();
}

bool screen_is_blank() { return screen().blank; }

bool ensure_console() {
  RuntimeSettings& settings = runtime_settings();
  // A terminal already set up counts even while the screen is off.
  if (terminal_is_set_up()) return true;
  if (!settings.console_wanted || settings.screen_off) return false;
  if (terminal_set_up() != 0) return false;
  settings.console_set_up = true;
  // After setup, the key decoder takes the options learnt from the terminal.
  key_decoder_options() = terminal_decoder_options();
  return true;
}

void screen_refresh() {
  Screen& s = screen();
  if (screen_off() || !ensure_console()) return;
  // The frame takes a 0-based cursor.
  s.frame.cursor_row = s.cursor_row - 1;
  s.frame.cursor_column = s.cursor_column - 1;
  s.frame.cursor = cursor_style(s);
  s.frame.blank = s.blank;
  present_frame(s.frame, (runtime_settings().display_class & MONO_ATTRIBUTES) != 0);
  s.dirty = false;
  // The time stamp that screen_touched throttles against.
  s.last_sent = std::chrono::steady_clock::now();
}

void screen_touched() {
  Screen& s = screen();
  // Marked dirty even when no frame can be sent.
  s.dirty = true;
  if (screen_off() || !ensure_console()) return;
  auto now = std::chrono::steady_clock::now();
  // About 1/30 s; a change held back here is shown by the next refresh.
  if (now - s.last_sent >= std::chrono::milliseconds(33)) screen_refresh();
}

// These accessors read the grid directly and ignore screen_off; off the grid they give 0 or 0xFF.
uint8_t screen_char_at(int row, int column) {
  return on_screen(row, column) ? cell(row, column)[0] : 0;
}

uint8_t screen_attribute_at(int row, int column) {
  return on_screen(row, column) ? cell(row, column)[1] : 0xFF;
}

std::string screen_row_text(int row) {
  std::string text;
  if (row < 1 || row > SCREEN_ROWS) return text;
  // The raw cell bytes of all 80 columns; a row out of range gives an empty string.
  for (int c = 1; c <= SCREEN_COLUMNS; ++c) text.push_back(static_cast<char>(cell(row, c)[0]));
  return text;
}

// Replaces cursor, blank flag and last frame time along with the cells.
void reset_screen() { screen() = make_screen(); }

}  // namespace tvor
