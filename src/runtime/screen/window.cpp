/*
 * Draws framed text-mode windows straight into the screen grid through put_text, read_cells and
 * the cursor calls. open_window may save the area first, then calls draw_window. draw_window
 * paints the optional desktop, the two frame lines, the side bars and the interior rows, and
 * finally the shadow through draw_shadow. frame_chars picks the character set from the style, and
 * map_attribute converts both attributes before drawing. open_window, draw_window and draw_shadow
 * all return at once when the runtime settings say the screen is off.
 */
#include "runtime/screen/window.h"

#include <vector>

#include "runtime/screen/colour_settings.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {

FrameChars frame_chars(unsigned style) {
  static constexpr FrameChars kFrames[4] = {
      {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC, 0xCB},  // double / double
      {0xC4, 0xBA, 0xD6, 0xB7, 0xD3, 0xBD, 0xD2},  // single horizontal / double vertical
      {0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE, 0xD1},  // double horizontal / single vertical
      {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9, 0xC2},  // single / single
  };
  // Only WS_SINGLE_H (1) and WS_SINGLE_V (2) choose the row and every other bit is masked off, so
  // style 0x0B (shadow plus both single bits) gives row 3, single/single.
  return kFrames[style & (WS_SINGLE_H | WS_SINGLE_V)];
}

namespace {

// Wraps ch in a one-character zero-terminated text and adds TF_PAD_REPEAT to the caller's flags.
// That flag is what lets count exceed the text's length, as the full-row desktop fill relies on.
void put_char(uint8_t ch, int row, int column, int count, uint8_t attribute, unsigned flags) {
  uint8_t text[2] = {ch, 0};
  put_text(text, row, column, count, attribute, flags | TF_PAD_REPEAT);
}

// Characters 0xDB to 0xDF get attribute 0x00. Otherwise only the foreground nibble counts and the
// background is dropped: foregrounds 0 to 8 and 14 give 0x08, the rest drop by 8. For example,
// 0x1F gives 0x07 and 0x1E gives 0x08.
uint8_t shadow_attribute(uint8_t ch, uint8_t attribute) {
  if (ch >= 0xDB && ch <= 0xDF) return 0x00;
  int fg = attribute & 0x0F;
  if (fg <= 8 || fg == 14) return 0x08;
  return static_cast<uint8_t>(fg - 8);
}

}  // namespace

void draw_shadow(int row, int column, int height, int width) {
  if (runtime_settings().screen_off) return;
  bool mono = (runtime_settings().display_class & MONO_ATTRIBUTES) != 0;
  // Cells outside the 1-based SCREEN_ROWS by SCREEN_COLUMNS grid are skipped, so a window at the
  // edge loses that part of its shadow. Monochrome replaces both character and attribute, while
  // colour keeps the character just read.
  auto shade = [&](int r, int c) {
    if (r < 1 || r > SCREEN_ROWS || c < 1 || c > SCREEN_COLUMNS) return;
    uint8_t cell[2];
    read_cells(r, c, 1, cell);
    if (mono) {
      cell[0] = MONO_SHADOW_CHAR;
      cell[1] = MONO_SHADOW_ATTRIBUTE;
    } else {
      cell[1] = shadow_attribute(cell[0], cell[1]);
    }
    put_text(cell, r, c, 1, 0, TF_CELLS);
  };
  // The right column is shaded first, then the bottom row. For row 5, column 10, height 4, width
  // 6, this is column 16 on rows 6 to 9, then row 9 on columns 11 to 15, so cell (9,16) is shaded
  // once.
  for (int r = row + 1; r <= row + height; ++r) shade(r, column + width);
  for (int c = column + 1; c <= column + width - 1; ++c) shade(row + height, c);
}

void draw_window(int row, int column, int height, int width, uint8_t frame_attribute,
                 uint8_t fill_attribute, unsigned style) {
  // Sizes below 2 draw nothing, not even the desktop.
  if (runtime_settings().screen_off || width < 2 || height < 2) return;
  FrameChars fc = frame_chars(style);
  if (style & WS_DESKTOP) {
    for (int r = 1; r <= SCREEN_ROWS; ++r)
      put_char(DESKTOP_CHAR, r, 1, SCREEN_COLUMNS, DESKTOP_ATTRIBUTE, TF_ATTR);
  }
  uint8_t f = map_attribute(frame_attribute);
  uint8_t b = map_attribute(fill_attribute);
  // WS_FRAME_ONLY is tested first and wins over WS_FRAME_KEEP_BG.
  unsigned frame_flags = TF_ATTR;
  if (style & WS_FRAME_ONLY) {
    frame_flags = 0;
  } else if (style & WS_FRAME_KEEP_BG) {
    frame_flags = TF_KEEP_BG;
  }

  // One buffer of width characters plus a terminator serves both frame lines: only its two ends
  // change between the top line and the bottom line. With width 2 each line is just its two
  // corners.
  std::vector<uint8_t> line(static_cast<size_t>(width) + 1, fc.horizontal);
  line[static_cast<size_t>(width)] = 0;
  line[0] = (style & WS_TEE_TOP) ? fc.tee : fc.top_left;
  line[static_cast<size_t>(width - 1)] = (style & WS_TEE_TOP) ? fc.tee : fc.top_right;
  put_text(line.data(), row, column, width, f, frame_flags);
  line[0] = fc.bottom_left;
  line[static_cast<size_t>(width - 1)] = fc.bottom_right;
  put_text(line.data(), row + height - 1, column, width, f, frame_flags);
  for (int r = row + 1; r <= row + height - 2; ++r) {
    put_char(fc.vertical, r, column, 1, f, frame_flags);
    put_char(fc.vertical, r, column + width - 1, 1, f, frame_flags);
  }

  int inner = width - 2;
  if (inner > 0) {
    bool no_fill = (style & WS_NO_FILL) != 0;
    // Holds one interior row as character/attribute pairs and is reused for every interior row.
    // With WS_NO_FILL the characters are 0 and TF_HOLES goes with them.
    std::vector<uint8_t> cells(static_cast<size_t>(2 * inner));
    for (int i = 0; i < inner; ++i) {
      cells[static_cast<size_t>(2 * i)] = no_fill ? 0 : ' ';
      cells[static_cast<size_t>(2 * i + 1)] = b;
    }
    // For example, frame 0x1F and fill 0x70 differ in these bits and give edge 0x70 | 0x01 = 0x71.
    // With inner 1 both ends fall on the same pair, and the second write is the one kept.
    if (((b ^ f) & 0x70) != 0) {
      // Half a cell of the frame's background lines each side of the interior.
      auto edge = static_cast<uint8_t>((b & 0x70) | ((f >> 4) & 0x07));
      cells[0] = 0xDD;
      cells[1] = edge;
      cells[static_cast<size_t>(2 * inner - 2)] = 0xDE;
      cells[static_cast<size_t>(2 * inner - 1)] = edge;
    }
    unsigned cell_flags = TF_CELLS | (no_fill ? TF_HOLES : 0u);
    for (int r = row + 1; r <= row + height - 2; ++r)
      put_text(cells.data(), r, column + 1, inner, 0, cell_flags);
  }

  if (style & WS_SHADOW) {
    int saved_row = cursor_row();
    int saved_column = cursor_column();
    uint16_t saved_shape = cursor_shape();
    draw_shadow(row, column, height, width);
    set_cursor(saved_row, saved_column);
    set_cursor_shape(saved_shape);
  }
}

void open_window(int row, int column, int height, int width, SavedArea* save,
                 uint8_t frame_attribute, uint8_t fill_attribute, const char* title,
                 unsigned style) {
  if (runtime_settings().screen_off) return;
  // A null save or WS_DESKTOP skips saving. With WS_SHADOW one extra row and column are saved, so
  // restoring also brings back the shadowed cells.
  if (save != nullptr && (style & (WS_NO_SAVE | WS_DESKTOP)) == 0) {
    int extra = (style & WS_SHADOW) ? 1 : 0;
    save_area(row, column, height + extra, width + extra, *save);
  }
  draw_window(row, column, height, width, frame_attribute, fill_attribute, style);
  // The title goes on the first interior row with count 0, shifted by centre_offset within width.
  if (title != nullptr && title[0] != '\0') {
    put_text(title, row + 1, column + static_cast<int>(centre_offset(width, title)), 0,
             frame_attribute, TF_KEEP_BG);
  }
}

}  // namespace tvor
