// session/screens: The session's screens: the main window and form, the message
// line, the mapping screen, the compiler errors window, prompts, the key
// filter.
//
// The session's main window: a framed window of 23 rows and 54 columns at
// row 2, column 14, titled "The TALVORA Voren", over the desktop, with a
// single-line separator across row 9 and the four field texts on rows 5 to 8.
#pragma once

#include <string>

#include "runtime/screen/screen.h"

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

// The main form's fields: Source File, Label, Input File, Output File on rows
// 5 to 8 from column 29, and the button on the separator.
constexpr int FORM_FIRST_ROW = 5;
constexpr int FORM_FIELD_COLUMN = 29;
constexpr int NAME_FIELD_WIDTH = 36;
constexpr int LABEL_FIELD_WIDTH = 16;
constexpr int BUTTON_COLUMN = 25;
constexpr int SOURCE_FIELD = 1;
constexpr int LABEL_FIELD = 2;
constexpr int INPUT_FIELD = 3;
constexpr int OUTPUT_FIELD = 4;
constexpr int GO_FIELD = 5;
inline int form_field_row(int field) {
  return FORM_FIRST_ROW + field - 1;
}

// The message windows of the lower area (memo loss, duplicate keys): 5 rows
// by 50 at row 10, column 16; their texts are centred in 46 columns from
// column 18.
constexpr int PROMPT_BOX_ROW = 10;
constexpr int PROMPT_BOX_COLUMN = 16;
constexpr int PROMPT_BOX_HEIGHT = 5;
constexpr int PROMPT_BOX_WIDTH = 50;
constexpr int PROMPT_TEXT_COLUMN = 18;
constexpr int PROMPT_TEXT_WIDTH = 46;

// The owner-ID prompt windows (5 rows by 56): the input file's below the
// Input File field, the new file's (OWNER naming a variable) a little right.
struct ScreenPlace {
  int row;
  int column;
};
constexpr ScreenPlace INPUT_OWNER_PROMPT = {8, 12};
constexpr ScreenPlace OUTPUT_OWNER_PROMPT = {8, 18};
// "Press Ctrl-Enter to Create Memo File", written into the lower area.
constexpr ScreenPlace MEMO_CREATE_PROMPT = {10, 22};

constexpr char MAIN_WINDOW_TITLE[] = "The TALVORA Voren";
extern const char* const MAIN_FIELD_TEXTS[4];

// Opens the window (desktop, frame, title), draws the separator and the field texts.
void draw_main_window();

// Draws the four field texts ("Source File:" ... "Output File:") in byte 11.
void draw_field_texts();

// Blanks rows 10 to 23, columns 16 to 65, in the main window's interior colour.
void clear_lower_area();

// Opens a message window in the prompt box (colour of message windows, the
// window style), titled, saving the screen under it into `saved`.
void open_prompt_box(const std::string& title, SavedArea& saved);
// Writes `text` padded to 46 columns and centred, at `row`, column 18.
void put_prompt_line(int row, std::string text);

}  // namespace tvor
