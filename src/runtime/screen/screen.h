// runtime/screen: The screen and the keyboard: the cell grid, windows, colours,
// key codes, sound.
//
// The 80x25 text screen: a grid of (code page 437 character, attribute) cells
// that every screen operation writes and reads, mirrored onto the terminal by
// the presenter. Rows and columns are 1-based. While `screen_off` is set, the
// operations that write, save, restore, clear or read the screen and the
// cursor-shape operations do nothing (read_attribute then gives 0xFF).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvor {

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;

// TextFlags, the options of put_text.
constexpr unsigned TF_ATTR = 0x0001;        // write the given attribute
constexpr unsigned TF_SWAP = 0x0002;        // exchange foreground and background colours
constexpr unsigned TF_BRIGHT = 0x0004;      // set the intensity bit
constexpr unsigned TF_BLINK = 0x0008;       // set the blink bit
constexpr unsigned TF_HOLES = 0x0010;       // a zero character leaves its cell untouched
constexpr unsigned TF_CELLS = 0x0080;       // the source is (character, attribute) cells
constexpr unsigned TF_PAD_BLANK = 0x0100;   // cells after the text get blanks
constexpr unsigned TF_PAD_REPEAT = 0x0200;  // cells after the text repeat its last character
constexpr unsigned TF_KEEP_BG = 0x0400;     // keep the cell's background colour

// Cursor shapes: start line in the high byte, end line in the low byte.
constexpr uint16_t CURSOR_NORMAL = 0x0607;
constexpr uint16_t CURSOR_INSERT = 0x0407;
constexpr uint16_t CURSOR_BLOCK = 0x0107;
constexpr uint16_t CURSOR_HIDDEN = 0x3132;
constexpr uint16_t CURSOR_MONO_NORMAL = 0x0B0D;
constexpr uint16_t CURSOR_MONO_INSERT = 0x050D;
constexpr uint16_t CURSOR_MONO_BLOCK = 0x020B;
constexpr uint16_t CURSOR_OFF = 0x0F00;  // the exit handler's first shape

// SavedArea: what a pop-up keeps of the screen under it.
//   offset  size        content
//   0       1           DisplayClass at the time of saving
//   1       1           row
//   2       1           column
//   3       1           width
//   4       1           height
//   5       2           cursor position, 0-based: row high byte, column low byte
//   7       2           cursor shape: start line high byte, end line low byte
//   9       2 x w x h   the cells, row by row, character then attribute
constexpr size_t SAVED_AREA_HEADER = 9;
struct SavedArea {
  std::vector<uint8_t> bytes;
};

// Turns the screen on for a dialog that is answered even when the screen is
// off (the critical-error dialog, the Compiler Errors window) and puts the
// screen_off setting back when it goes, on every way out. A terminal that
// the screen being off had left alone is borrowed for the dialog alone: the
// picture goes on its alternate screen, and when the scope ends the terminal
// is given back showing what it showed before, its modes as they were.
class ScreenOnScope {
 public:
  ScreenOnScope();
  ~ScreenOnScope();
  ScreenOnScope(const ScreenOnScope&) = delete;
  ScreenOnScope& operator=(const ScreenOnScope&) = delete;

 private:
  bool was_off_;
  bool borrowed_ = false;
};

// Writes up to `length` cells from (row, column) to the right (0: the text's
// length); cut at the right edge, nothing for row 0 or column 0 or > 80.
void put_text(const void* source, int row, int column, int length, uint8_t attribute,
              unsigned flags);

// The monochrome mapping when the display has MONO_ATTRIBUTES, else the identity.
uint8_t map_attribute(uint8_t attribute);

// Row/column 0 mean 1; height 0 means to row 25, width 0 to column 80.
void save_area(int row, int column, int height, int width, SavedArea& area);
// Puts back cells, cursor position and shape; attributes are remapped when the
// display took MONO_ATTRIBUTES since the save. An empty area does nothing.
void restore_area(const SavedArea& area);
void clear_area(int row, int column, int height, int width, uint8_t attribute);

void set_cursor(int row, int column);
int cursor_row();
int cursor_column();
void set_cursor_shape(uint16_t shape);
uint16_t cursor_shape();
void cursor_normal();
void cursor_insert();
void cursor_block();
void cursor_hidden();

// Copy characters (read_chars) or cells (read_cells) of up to `length` cells,
// cut at the right edge; return the count copied.
int read_chars(int row, int column, int length, uint8_t* buffer);
int read_cells(int row, int column, int length, uint8_t* buffer);
// 0xFF for a position off the screen or while the screen is off.
uint8_t read_attribute(int row, int column);

// 0 when the two (mapped) backgrounds are equal, else a's background with b's
// background as foreground.
uint8_t pair_attribute(uint8_t a, uint8_t b);
unsigned centre_offset(int width, const char* text);
int fit_width(int column, int width);

// The idle blanker: a blank screen shows nothing until unblanked; writes go
// on into the grid meanwhile.
void blank_screen();
void unblank_screen();
bool screen_is_blank();

// Sets up the terminal on first use (not while the screen is off, not before
// start_runtime). Returns true when the terminal is set up.
bool ensure_console();

// Sends the grid to the terminal now (when the screen is on and the terminal
// was set up).
void screen_refresh();
// Sends the grid unless a frame went out within the last 1/30 s; the next
// refresh or wait for a key shows what was held back.
void screen_touched();

// The grid as it is (for tests and the presenter): character of a cell, its
// attribute, and a row as 80 characters.
uint8_t screen_char_at(int row, int column);
uint8_t screen_attribute_at(int row, int column);
std::string screen_row_text(int row);
// Blank cells in attribute 0x07, cursor home and normal, screen visible.
void reset_screen();

}  // namespace tvor
