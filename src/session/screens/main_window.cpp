/*
 * Draws the main window's fixed parts and the lower area's message boxes, reading the colours from
 * colour_settings on each call. draw_main_window opens the desktop window, lays the separator and
 * writes the field texts; clear_lower_area, open_prompt_box and put_prompt_line then work on the
 * area below the separator.
 */
#include "session/screens/main_window.h"

#include "runtime/dos/file_services.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/window.h"
#include "runtime/text/text_ops.h"

namespace tvor {

const char* const MAIN_FIELD_TEXTS[4] = {
    "Source File:", "Label      :", "Input File :", "Output File:"};

void draw_field_texts() {
  const ColourSettings& c = colour_settings();
  // Text i goes on the row of field i + 1, so each label lines up with its form field on rows 5 to
  // 8.
  for (int i = 0; i < 4; ++i)
    put_text(MAIN_FIELD_TEXTS[i], form_field_row(i + 1), FIELD_TEXT_COLUMN, 0,
             c[COLOUR_MAIN_LABELS], TF_ATTR);
}

void draw_main_window() {
  const ColourSettings& c = colour_settings();
  unsigned style = c[COLOUR_WINDOW_STYLE] | WS_DESKTOP;
  open_window(MAIN_WINDOW_ROW, MAIN_WINDOW_COLUMN, MAIN_WINDOW_HEIGHT, MAIN_WINDOW_WIDTH, nullptr,
              c[COLOUR_MAIN_FRAME], c[COLOUR_MAIN_INTERIOR], MAIN_WINDOW_TITLE, style);
  // The separator joins the window's vertical lines: single or double ones.
  bool single_vertical = (style & WS_SINGLE_V) != 0;
  // Each piece is a one-byte text ended by 0, as put_text takes a terminated string.
  uint8_t left[2] = {static_cast<uint8_t>(single_vertical ? 0xC3 : 0xC7), 0};
  uint8_t right[2] = {static_cast<uint8_t>(single_vertical ? 0xB4 : 0xB6), 0};
  uint8_t line[2] = {0xC4, 0};
  uint8_t frame = c[COLOUR_MAIN_FRAME];
  put_text(left, SEPARATOR_ROW, MAIN_WINDOW_COLUMN, 1, frame, TF_ATTR);
  // TF_PAD_REPEAT repeats the one character over 52 columns, the window width less the two end
  // pieces.
  put_text(line, SEPARATOR_ROW, MAIN_WINDOW_COLUMN + 1, 52, frame, TF_ATTR | TF_PAD_REPEAT);
  put_text(right, SEPARATOR_ROW, MAIN_WINDOW_COLUMN + MAIN_WINDOW_WIDTH - 1, 1, frame, TF_ATTR);
  draw_field_texts();
}

void clear_lower_area() {
  // Height is 23 − 10 + 1 = 14 rows.
  clear_area(LOWER_AREA_FIRST_ROW, LOWER_AREA_COLUMN,
             LOWER_AREA_LAST_ROW - LOWER_AREA_FIRST_ROW + 1, LOWER_AREA_WIDTH,
             colour_settings()[COLOUR_MAIN_INTERIOR]);
}

void open_prompt_box(const std::string& title, SavedArea& saved) {
  const ColourSettings& c = colour_settings();
  open_window(PROMPT_BOX_ROW, PROMPT_BOX_COLUMN, PROMPT_BOX_HEIGHT, PROMPT_BOX_WIDTH, &saved,
              c[COLOUR_MESSAGE_WINDOW], c[COLOUR_MESSAGE_WINDOW], title.c_str(),
              c[COLOUR_WINDOW_STYLE]);
}

void put_prompt_line(int row, std::string text) {
  // Padding before centring gives centre_text all 46 columns to centre within.
  pad_blanks(text, PROMPT_TEXT_WIDTH);
  centre_text(text);
  put_text(text.c_str(), row, PROMPT_TEXT_COLUMN, PROMPT_TEXT_WIDTH,
           colour_settings()[COLOUR_MESSAGE_WINDOW], TF_ATTR);
}

}  // namespace tvor
