// The session's main window: a framed window of 23 rows and 54 columns at
// row 2, column 14, titled "The TALVORA Voren", over the desktop, with a
// single-line separator across row 9 and the four field texts on rows 5 to 8.
#pragma once

namespace tvor {

constexpr int MAIN_WINDOW_ROW = 2;
constexpr int MAIN_WINDOW_COLUMN = 14;
constexpr int MAIN_WINDOW_HEIGHT = 23;
constexpr int MAIN_WINDOW_WIDTH = 54;
constexpr int MESSAGE_LINE_ROW = 4;
constexpr int SEPARATOR_ROW = 9;
constexpr int LOWER_AREA_FIRST_ROW = 10;
constexpr int LOWER_AREA_LAST_ROW = 23;
constexpr int LOWER_AREA_COLUMN = 16;
constexpr int LOWER_AREA_WIDTH = 50;
constexpr int FIELD_TEXT_COLUMN = 17;

constexpr char MAIN_WINDOW_TITLE[] = "The TALVORA Voren";
extern const char* const MAIN_FIELD_TEXTS[4];

// Opens the window (desktop, frame, title), draws the separator and the field texts.
void draw_main_window();

// Draws the four field texts ("Source File:" ... "Output File:") in byte 11.
void draw_field_texts();

// Until the form arrives: draws the main window and reads keys until the
// user leaves with Ctrl-Q or Ctrl-Esc. Returns the exit code 0.
int wait_on_main_window();

// Blanks rows 10 to 23, columns 16 to 65, in the main window's interior colour.
void clear_lower_area();

}  // namespace tvor
