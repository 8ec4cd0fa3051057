// Framed windows: drawn straight into the screen grid; a window is only what
// was drawn, and closing it is restoring the area saved when it opened.
#pragma once

#include <cstdint>

#include "runtime/screen/screen.h"

namespace tvor {

// WindowStyle bits (ColourSettings byte 0 gives the low eight for the program's windows).
constexpr unsigned WS_SINGLE_H = 0x01;       // single horizontal lines (else double)
constexpr unsigned WS_SINGLE_V = 0x02;       // single vertical lines (else double)
constexpr unsigned WS_TEE_TOP = 0x04;        // top corners are downward T-junctions
constexpr unsigned WS_SHADOW = 0x08;         // shadow one column right and one row below
constexpr unsigned WS_NO_SAVE = 0x10;        // open_window does not save the area
constexpr unsigned WS_NO_FILL = 0x20;        // the interior is left as it is
constexpr unsigned WS_FRAME_ONLY = 0x40;     // frame characters keep the cells' attributes
constexpr unsigned WS_DESKTOP = 0x80;        // paint the desktop first; no save
constexpr unsigned WS_FRAME_KEEP_BG = 0x400; // frame written with TF_KEEP_BG

// Frame characters for a style: horizontal, vertical, top left, top right,
// bottom left, bottom right, T-junction.
struct FrameChars {
  uint8_t horizontal, vertical, top_left, top_right, bottom_left, bottom_right, tee;
};
FrameChars frame_chars(unsigned style);

// Saves the area into `save` (unless WS_NO_SAVE or WS_DESKTOP; one more row and
// column with WS_SHADOW), draws the window and writes a non-empty title on
// row + 1, centred, with TF_KEEP_BG in the frame attribute. Row and column are
// the top left corner; height and width include the frame.
void open_window(int row, int column, int height, int width, SavedArea* save,
                 uint8_t frame_attribute, uint8_t fill_attribute, const char* title,
                 unsigned style);

void draw_window(int row, int column, int height, int width, uint8_t frame_attribute,
                 uint8_t fill_attribute, unsigned style);

// Darkens the cells one column right of and one row below a window.
void draw_shadow(int row, int column, int height, int width);

}  // namespace tvor
