/*
 * Shows the field-mapping list in the main window's lower area and moves through it. mapping_key
 * changes only the MappingView and returns what a key means; the caller draws with
 * draw_mapping_list and highlight_mapping_entry, and on Enter calls change_mapping_entry, which
 * lets the user pick a new input field for the current entry and writes the re-encoded entry back
 * into the list. View numbers are 1-based and are passed to list_at unchanged.
 */
#include "session/screens/mapping_screen.h"

#include <algorithm>
#include <cstring>

#include "datafile/convert/field_mapping.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen.h"
#include "runtime/widgets/form.h"
#include "runtime/widgets/pick_list.h"
#include "session/steps/field_mapping_auto.h"

namespace tvor {
namespace {

constexpr int HEADING_ROW = 10;
constexpr int LIST_COLUMN = 17;
constexpr int LIST_WIDTH = 48;
constexpr int BLANK_ROW = 11;
constexpr int FIRST_LINE_ROW = 12;
constexpr int HIGHLIGHT_COLUMN = 18;
constexpr int HIGHLIGHT_WIDTH = 46;
constexpr int PICK_COLUMN = 42;
constexpr int PICK_LINES = 5;
constexpr int PICK_HELP_WIDTH = 22;
// A page is one line less than the window, so one line of the old page stays in view.
constexpr int PAGE = MAPPING_WINDOW_LINES - 1;
constexpr char HEADING[] = "  Get Output Field       From Input Field";
constexpr uint8_t UP_ARROW = 0x18;
constexpr uint8_t DOWN_ARROW = 0x19;

// The top entry whose window ends on the last entry: 25 entries give 16 (entries 16 to 25); 4 give
// 1.
int last_full_window(const MappingView& view) {
  return std::max(1, view.count - MAPPING_WINDOW_LINES + 1);
}

// Can lie beyond count when the list is shorter than the window.
int bottom_line(const MappingView& view) {
  return view.first + MAPPING_WINDOW_LINES - 1;
}

// A missing node gives an empty line; strnlen bounds the text by its field size in case it has no
// terminating zero.
std::string entry_line(const FixedList& mapping, int number) {
  uint32_t position = static_cast<uint32_t>(number);
  ListNode node = list_at(mapping, position);
  if (node == NO_NODE) return {};
  FieldMappingEntry entry = decode_mapping_entry(list_element(mapping, node));
  return std::string(entry.line_text, strnlen(entry.line_text, sizeof entry.line_text));
}

}  // namespace

// The leaving keys return before touching the view; only the movement keys change it.
int mapping_key(MappingView& view, uint16_t key) {
  switch (key) {
    case KEY_ESC:
      return MAPPING_BACK;
    case KEY_CTRL_ESC:
    case KEY_CTRL_Q:
      return MAPPING_END_PROGRAM;
    case KEY_CTRL_ENTER:
      return MAPPING_CONVERT;
    case KEY_ENTER:
      return MAPPING_CHANGE;
    case KEY_CTRL_S:
      return MAPPING_SAVE;
    case key_f(3):
      return MAPPING_PLAN;
    case KEY_UP:
      if (view.current <= 1) return MAPPING_BEEP;
      --view.current;
      // Scrolls by one only when the current entry would leave the top.
      if (view.current < view.first) view.first = view.current;
      return MAPPING_MOVED;
    case KEY_DOWN:
      if (view.current >= view.count) return MAPPING_BEEP;
      ++view.current;
      if (view.current > bottom_line(view)) ++view.first;
      return MAPPING_MOVED;
    case KEY_PGUP:
      if (view.current <= 1) return MAPPING_BEEP;
      // PgUp on the top line moves a page back, e.g. first = current = 15 goes to 6; otherwise it
      // first jumps to the top line.
      if (view.current == view.first) {
        view.current = std::max(1, view.current - PAGE);
        view.first = view.current;
      } else {
        view.current = view.first;
      }
      return MAPPING_MOVED;
    case KEY_PGDN:
      if (view.current >= view.count) return MAPPING_BEEP;
      // PgDn first goes to the window's bottom line; from there a page on: 25 entries, first 1,
      // current 10 gives current 19 and first min(10, 16) = 10.
      if (view.current != bottom_line(view)) {
        view.current = std::min(bottom_line(view), view.count);
      } else {
        view.current = std::min(view.current + PAGE, view.count);
        view.first = std::min(view.first + PAGE, last_full_window(view));
      }
      return MAPPING_MOVED;
    case KEY_HOME:
    case KEY_CTRL_PGUP:
      // Beeps only when both the highlight and the window are already at the top.
      if (view.current == 1 && view.first == 1) return MAPPING_BEEP;
      view.current = view.first = 1;
      return MAPPING_MOVED;
    case KEY_END:
    case KEY_CTRL_PGDN:
      if (view.current == view.count) return MAPPING_BEEP;
      view.current = view.count;
      view.first = last_full_window(view);
      return MAPPING_MOVED;
    default:
      return MAPPING_BEEP;
  }
}

void draw_mapping_list(const MappingView& view, const FixedList& mapping) {
  const ColourSettings& c = colour_settings();
  const uint8_t list_colour = c[COLOUR_MAPPING_LIST];
  put_text(HEADING, HEADING_ROW, LIST_COLUMN, 0, c[COLOUR_MAIN_INTERIOR], TF_ATTR);
  clear_area(BLANK_ROW, LIST_COLUMN, 1, LIST_WIDTH, list_colour);
  for (int i = 0; i < MAPPING_WINDOW_LINES; ++i) {
    const int row = FIRST_LINE_ROW + i;
    const int number = view.first + i;
    // Lines past the last entry are drawn as blank list lines.
    std::string line = number <= view.count ? entry_line(mapping, number) : std::string();
    line.resize(LIST_WIDTH, ' ');
    put_text(line.c_str(), row, LIST_COLUMN, LIST_WIDTH, list_colour, TF_ATTR);
  }
  auto arrows = [list_colour](int row, uint8_t arrow) {
    put_text(&arrow, row, LIST_COLUMN, 1, list_colour, TF_ATTR);
    put_text(&arrow, row, LIST_COLUMN + LIST_WIDTH - 1, 1, list_colour, TF_ATTR);
  };
  // Arrows appear on the first line when entries lie above, on the last when entries lie below.
  if (view.first > 1) arrows(FIRST_LINE_ROW, UP_ARROW);
  if (bottom_line(view) < view.count) arrows(FIRST_LINE_ROW + MAPPING_WINDOW_LINES - 1, DOWN_ARROW);
}

void highlight_mapping_entry(const MappingView& view, bool on) {
  const ColourSettings& c = colour_settings();
  // The highlight reads back what is on the screen and repaints the same characters in the other
  // colour, so the list must be drawn first.
  const int row = view.current - view.first + FIRST_LINE_ROW;
  uint8_t chars[HIGHLIGHT_WIDTH];
  int got = read_chars(row, HIGHLIGHT_COLUMN, HIGHLIGHT_WIDTH, chars);
  if (got <= 0) return;
  put_text(chars, row, HIGHLIGHT_COLUMN, got, c[on ? COLOUR_MAPPING_SCREEN : COLOUR_MAPPING_LIST],
           TF_ATTR);
}

int change_mapping_entry(const MappingView& view, MappingScreenData& data) {
  uint32_t position = static_cast<uint32_t>(view.current);
  ListNode node = list_at(*data.mapping, position);
  if (node == NO_NODE) return MAPPING_MOVED;
  FieldMappingEntry entry = decode_mapping_entry(list_element(*data.mapping, node));
  const int row = view.current - view.first + FIRST_LINE_ROW;
  set_anchor(row, PICK_COLUMN, PICK_HELP_WIDTH, "VOREN");
  // Pick-list lines are 1-based, the entry's input field 0-based.
  const uint32_t before = entry.input_field + 1u;
  uint32_t line = before;
  std::string chosen;
  int result = anchored_pick_list(*data.input_field_list, row, PICK_COLUMN, PICK_LINES, line,
                                  chosen, "VOREN");
  if (result == PICK_NO_MEMORY) return MAPPING_END_PROGRAM;
  // Any other pick-list result leaves the entry as it was.
  if (result != PICK_CHOSEN && result != PICK_CHOSEN_CTRL) return MAPPING_MOVED;
  // Choosing the line already set writes nothing and leaves the choice record unchanged.
  if (line == before) return MAPPING_MOVED;
  // The entry is rebuilt from both layouts, then encoded and written over its node in place.
  change_input_field(entry, line - 1, data.output_header, data.output_fields, data.input_header,
                     data.input_fields);
  uint8_t bytes[FIELD_MAPPING_ENTRY_SIZE];
  encode_mapping_entry(entry, bytes);
  list_overwrite(*data.mapping, node, bytes);
  // The choice is recorded only when there is a choice list and the position lies inside it.
  if (data.choices != nullptr && position >= 1 && position <= data.choices->size())
    (*data.choices)[position - 1] = MappingChoice{MappingOrigin::screen, 0};
  return MAPPING_MOVED;
}

}  // namespace tvor
