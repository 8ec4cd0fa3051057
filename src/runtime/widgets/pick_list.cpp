// Pick lists: the list box (state in ListView, keys in list_key, drawing in
// draw_list) and the anchored pick list the session uses.
#include "runtime/widgets/pick_list.h"

#include <algorithm>
#include <cstring>

#include "platform/host_env.h"
#include "platform/printer.h"
#include "platform/shell_block.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/memory/far_pool.h"
#include "runtime/help/help_context.h"
#include "runtime/screen/key_codes.h"
#include "runtime/text/letter_case.h"
#include "runtime/startup/runtime_settings.h"
#include "runtime/screen/sound.h"
#include "runtime/screen/window.h"

namespace tvor {
namespace {

constexpr uint8_t ARROW_UP = 0x18;
constexpr uint8_t ARROW_DOWN = 0x19;
constexpr uint8_t EDGE_TOP = 0xDC;     // lower half block
constexpr uint8_t EDGE_BOTTOM = 0xDF;  // upper half block
// Each printed line is cut to this many characters.
constexpr int PRINT_WIDTH = 80;
// Bytes of the ColourSettings (the shell block's, its window style first).
constexpr size_t COLOUR_LIST_LINE = 17;     // a list line
constexpr size_t COLOUR_LIST_CURRENT = 18;  // the current element's line

// The display state of one list box call.
struct ListView {
  ListBox* box = nullptr;
  uint32_t count = 0;
  int row = 0, column = 0, height = 0, width = 0;  // the inner area
  // One row below row when edge rows are drawn, otherwise row itself.
  int first_row = 0;                               // the first list line (below an edge)
  int lines = 0;                                   // list lines shown
  bool edge = false;
  uint8_t edge_attribute = 0;
  uint32_t top = 1;  // the element on the first line
  // True only when the box came in with a nonzero shift; otherwise Home, End, Left and Right only
  // sound the error tone.
  bool shifting = false;
  // PICK_* results are 0, -1 and -2, so 1 never clashes with them.
  int result = 1;  // 1 while the list is open
};

ListNode node_at(const ListBox& box, uint32_t position) {
  // When fixed is set it is used and variable is ignored.
  if (box.fixed != nullptr) return list_at(*box.fixed, position);
  return list_at(*box.variable, position);
}

ListNode next_node(const ListBox& box, ListNode node) {
  return box.fixed != nullptr ? list_next(*box.fixed, node) : list_next(*box.variable, node);
}

// The element's text from the text start (and the shift), cut at its end, at
// its terminator and at `limit` characters.
std::string text_of(const ListBox& box, ListNode node, uint32_t skip, size_t limit) {
  const uint8_t* element;
  uint32_t size;
  if (box.fixed != nullptr) {
    element = list_element(*box.fixed, node);
    size = box.fixed->element_size;
  } else {
    element = list_element(*box.variable, node);
    size = list_element_size(*box.variable, node);
  }
  // E.g. text_start 2, shift 3, element size 20, limit 10: reading starts at byte 5 and takes at
  // most 10 bytes, fewer if a NUL comes first; a start past the element gives "".
  uint32_t from = box.text_start + skip;
  if (from >= size) return {};
  const char* text = reinterpret_cast<const char*>(element + from);
  return std::string(text, strnlen(text, std::min<size_t>(size - from, limit)));
}

uint32_t element_count(const ListBox& box) {
  return box.fixed != nullptr ? box.fixed->count : box.variable->count;
}

void draw_list(const ListView& v) {
  const ListBox& box = *v.box;
  const ColourSettings& colours = colour_settings();
  // The edge rows take the first and last rows of the inner area, so the list lines lie between
  // them.
  if (v.edge) {
    put_text("\xDC", v.row, v.column, v.width, v.edge_attribute, TF_ATTR | TF_PAD_REPEAT);
    put_text("\xDF", v.row + v.height - 1, v.column, v.width, v.edge_attribute,
             TF_ATTR | TF_PAD_REPEAT);
  }
  // Two columns on each side when width is at least 5, leaving the outer cells free for the
  // arrows; e.g. width 20 and text_width 30 show 16 characters.
  int margin = v.width >= 5 ? 2 : 0;
  int shown = std::max(0, std::min(box.text_width, v.width - 2 * margin));
  // Lines past the last element stay blank.
  ListNode node = v.count > 0 ? node_at(box, v.top) : NO_NODE;
  for (int line = 0; line < v.lines; ++line) {
    uint32_t position = v.top + static_cast<uint32_t>(line);
    std::string cells(static_cast<size_t>(v.width), ' ');
    bool present = position <= v.count && node != NO_NODE && node != LIST_HEADER;
    if (present) {
      std::string text =
          text_of(box, node, static_cast<uint32_t>(box.shift), static_cast<size_t>(shown));
      cells.replace(static_cast<size_t>(margin), text.size(), text);
      node = next_node(box, node);
    }
    uint8_t arrow = 0;
    // Arrows at both ends of the first line when elements lie above, and of the last line when
    // elements lie below.
    if (line == 0 && v.top > 1) arrow = ARROW_UP;
    if (line == v.lines - 1 && position < v.count) arrow = ARROW_DOWN;
    if (arrow != 0 && v.width >= 2) {
      cells.front() = static_cast<char>(arrow);
      cells.back() = static_cast<char>(arrow);
    }
    uint8_t attribute =
        colours[present && position == box.current ? COLOUR_LIST_CURRENT : COLOUR_LIST_LINE];
    put_text(cells.c_str(), v.first_row + line, v.column, v.width, attribute,
             TF_ATTR | TF_PAD_BLANK);
  }
  // The cursor row follows the current element.
  set_cursor(v.first_row + static_cast<int>(box.current - v.top), v.column);
}

// Moves the current element, scrolling the window just enough to show it.
void go_to(ListView& v, uint32_t position) {
  ListBox& box = *v.box;
  // Clamped to 1..count, which needs count at least 1; list_box only calls it then. E.g. 5 lines,
  // top 1, position 7: top becomes 3, showing 3 to 7.
  box.current = std::clamp<uint32_t>(position, 1, v.count);
  auto lines = static_cast<uint32_t>(v.lines);
  if (box.current < v.top)
    v.top = box.current;
  else if (box.current >= v.top + lines)
    v.top = box.current - lines + 1;
}

// Ctrl-L: every element on the printer; a break stops it, a form feed ends it.
void print_list(const ListView& v) {
  // The printer comes from the TVOR_PRINTER environment setting; without it, or when it will not
  // open, only the error tone sounds.
  auto setting = host_env("TVOR_PRINTER");
  Printer printer;
  if (!setting || printer.open(*setting) != 0) {
    error_tone();
    return;
  }
  const ListBox& box = *v.box;
  bool failed = false;
  uint32_t position = 1;
  for (ListNode node = node_at(box, position); node != NO_NODE && node != LIST_HEADER;
       node = next_node(box, node)) {
    // A pending break stops the elements, but the form feed is still sent.
    if (runtime_settings().break_pending) break;
    if (printer.write(text_of(box, node, 0, PRINT_WIDTH) + "\r\n") != 0) {
      failed = true;
      break;
    }
  }
  if (!failed && printer.write("\f") != 0) failed = true;
  if (printer.close() != 0) failed = true;
  if (failed) error_tone();
}

// The next element after the current one (going round) whose first
// character is the key's, regardless of case.
void find_letter(ListView& v, uint16_t key) {
  const ListBox& box = *v.box;
  uint8_t wanted = letter_upper(static_cast<uint8_t>(key));
  uint32_t position = box.current;
  ListNode node = node_at(box, position);
  // Checks each element once, the current one last: with 4 elements and current 3 the order is 4,
  // 1, 2, 3. Elements with empty text never match.
  for (uint32_t step = 0; step < v.count; ++step) {
    ++position;
    node = next_node(box, node);
    if (position > v.count) {
      position = 1;
      node = node_at(box, position);
    }
    std::string text = text_of(box, node, 0, 1);
    if (!text.empty() && letter_upper(static_cast<uint8_t>(text[0])) == wanted) {
      go_to(v, position);
      return;
    }
  }
}

int widest_text(const ListBox& box) {
  size_t widest = 0;
  uint32_t position = 1;
  for (ListNode node = node_at(box, position); node != NO_NODE && node != LIST_HEADER;
       node = next_node(box, node))
    widest = std::max(widest, text_of(box, node, 0, 0xFFFF).size());
  return static_cast<int>(widest);
}

void list_key(ListView& v, uint16_t key) {
  ListBox& box = *v.box;
  auto lines = static_cast<uint32_t>(v.lines);
  // The last element shown, or the last element when the window is not full.
  uint32_t bottom = std::min(v.count, v.top + lines - 1);
  switch (key) {
    case KEY_ENTER:
      v.result = PICK_CHOSEN;
      break;
    case KEY_CTRL_ENTER:
      v.result = PICK_CHOSEN_CTRL;
      break;
    case KEY_ESC:
    case KEY_CTRL_ESC:
    case KEY_CTRL_Q:
      v.result = PICK_LEFT;
      break;
    case KEY_UP:
      if (box.current <= 1)
        error_tone();
      else
        go_to(v, box.current - 1);
      break;
    case KEY_DOWN:
      if (box.current >= v.count)
        error_tone();
      else
        go_to(v, box.current + 1);
      break;
    case KEY_PGUP:
      // First to the top line; from there a page back, e.g. 5 lines, current and top 8: both
      // become 3; current 4 goes to 1.
      if (box.current <= 1) {
        error_tone();
      } else if (box.current != v.top) {
        box.current = v.top;
      } else {
        box.current = box.current > lines ? box.current - lines : 1;
        v.top = box.current;
      }
      break;
    case KEY_PGDN:
      // First to the bottom line; from there a page on, e.g. top 1, 5 lines, 12 elements: current
      // 2 goes to 5, then to 10 with top 6.
      if (box.current >= v.count) {
        error_tone();
      } else if (box.current != bottom) {
        box.current = bottom;
      } else {
        go_to(v, std::min(v.count, box.current + lines));
      }
      break;
    case KEY_CTRL_PGUP:
      go_to(v, 1);
      break;
    case KEY_CTRL_PGDN:
      go_to(v, v.count);
      break;
    case KEY_HOME:
    case KEY_END:
    case KEY_LEFT:
    case KEY_RIGHT: {
      if (!v.shifting) {
        error_tone();
        break;
      }
      // The shift stays in 0..largest, so End shows the tail of the widest text; e.g. widest 50
      // and text_width 30 give 0 to 20.
      int largest = std::max(0, widest_text(box) - box.text_width);
      if (key == KEY_HOME) box.shift = 0;
      if (key == KEY_END) box.shift = largest;
      if (key == KEY_LEFT) box.shift = std::max(0, box.shift - 1);
      if (key == KEY_RIGHT) box.shift = std::min(largest, box.shift + 1);
      break;
    }
    case key_ctrl('L'):
      print_list(v);
      break;
    default:
      // Any single-byte key searches by first letter; other keys only sound the error tone.
      if (key > 0 && key < 0x100)
        find_letter(v, key);
      else
        error_tone();
  }
}

}  // namespace

int list_box(ListBox& box) {
  ListView v;
  v.box = &box;
  v.count = element_count(box);
  v.shifting = box.shift != 0;
  bool framed = box.frame_style != NO_FRAME;
  const ColourSettings& colours = colour_settings();
  if (framed) {
    open_window(box.row, box.column, box.height, box.width, box.save, colours[COLOUR_LIST_FRAME],
                colours[COLOUR_LIST_INTERIOR], "", static_cast<unsigned>(box.frame_style));
    // The inner area is one row and two columns in from each side, e.g. a 10x40 window gives 8x36.
    v.row = box.row + 1;
    v.column = box.column + 2;
    v.height = box.height - 2;
    v.width = box.width - 4;
  } else {
    if (box.save != nullptr) save_area(box.row, box.column, box.height, box.width, *box.save);
    v.row = box.row;
    v.column = box.column;
    v.height = box.height;
    v.width = box.width;
  }
  v.first_row = v.row;
  v.lines = v.height;
  uint8_t under = read_attribute(v.row, v.column);
  // A nonzero pair with at least 3 rows draws edge rows in that attribute and shows two lines
  // fewer.
  uint8_t pair = pair_attribute(under, colours[COLOUR_LIST_LINE]);
  if (pair != 0 && v.height >= 3) {
    v.edge = true;
    v.edge_attribute = pair;
    v.first_row = v.row + 1;
    v.lines = v.height - 2;
  }
  // With no elements current ends as 1 after both clamps, e.g. 5 becomes 0 and then 1.
  if (box.current > v.count) box.current = v.count;
  if (box.current < 1) box.current = 1;
  // A window too small to show a line is treated as empty: the list is drawn once and PICK_LEFT
  // returned.
  if (v.lines < 1 || v.width < 1) v.count = 0;  // nothing could be shown
  if (v.count > 0) go_to(v, box.current);
  draw_list(v);
  int result = PICK_LEFT;
  if (v.count > 0) {
    std::string topic_before = help_context().topic;
    if (!box.help_topic.empty()) help_context().topic = box.help_topic;
    cursor_hidden();
    // Each key is handled and the whole list redrawn until list_key sets a result.
    while (v.result == 1) {
      list_key(v, box.read_key());
      draw_list(v);
    }
    result = v.result;
    help_context().topic = topic_before;
  }
  // The screen comes back on every path, also for an empty list.
  if (box.save != nullptr) restore_area(*box.save);
  return result;
}

int anchored_pick_list(const FixedList& list, int anchor_row, int anchor_column, int lines,
                       uint32_t& current, std::string& result, std::string_view help_topic) {
  if (list.count == 0) return PICK_EMPTY;
  // The last byte of each element is left out of the shown text.
  int text_width = static_cast<int>(list.element_size) - 1;
  ListBox box;
  box.fixed = &list;
  box.text_width = text_width;
  if (list.count == 1) {
    current = 1;
    uint32_t position = 1;
    std::string text = text_of(box, list_at(list, position), 0, static_cast<size_t>(text_width));
    put_text(text.c_str(), anchor_row, anchor_column, text_width, colour_settings()[COLOUR_FIELD],
             TF_ATTR | TF_PAD_BLANK);
    // Trailing blanks removed; an all-blank text gives "".
    result = text.substr(0, text.find_last_not_of(' ') + 1);
    if (text.find_first_not_of(' ') == std::string::npos) result.clear();
    return PICK_CHOSEN;
  }
  // The save area counts against the pool, as the list's own memory does.
  uint32_t save_bytes = static_cast<uint32_t>((lines + 5) * (text_width + 9) * 2 + 9);
  FarAddress reserve = far_allocate(save_bytes);
  if (reserve == NO_ADDRESS) return PICK_NO_MEMORY;
  const uint8_t* shell = runtime_settings().shell_block;
  int reach = (shell != nullptr && shell[SHELL_COLOURS_OFFSET] == 0) ? lines + 4 : lines + 5;
  box.row = anchor_row + reach <= SCREEN_ROWS ? anchor_row + 1 : anchor_row - reach;
  // Framed, the inner area is lines + 2 rows by text_width + 4 columns; the 2-column margins leave
  // exactly text_width, and the two spare rows hold edge rows when drawn.
  box.height = lines + 4;
  box.width = text_width + 8;
  // Four columns left of the anchor, moved so the box ends on the screen but never left of column
  // 1.
  box.column = std::clamp(anchor_column - 4, 1, std::max(1, SCREEN_COLUMNS + 1 - box.width));
  box.row = std::max(1, box.row);
  box.frame_style =
      shell != nullptr ? shell[SHELL_COLOURS_OFFSET] : colour_settings()[COLOUR_WINDOW_STYLE];
  box.current = current;
  box.help_topic = std::string(help_topic.substr(0, std::min<size_t>(help_topic.size(), 8)));
  // An all-blank topic becomes "", so list_box keeps the current topic.
  if (box.help_topic.find_first_not_of(' ') == std::string::npos) box.help_topic.clear();
  SavedArea save;
  box.save = &save;
  int r = list_box(box);
  // Only a choice writes result; on PICK_LEFT it keeps its value, while current is written back in
  // every case.
  if (r == PICK_CHOSEN || r == PICK_CHOSEN_CTRL) {
    uint32_t position = box.current;
    result = text_of(box, list_at(list, position), 0, static_cast<size_t>(text_width));
    size_t end = result.find_last_not_of(' ');
    result.erase(end == std::string::npos ? 0 : end + 1);
  }
  current = box.current;
  far_free(reserve, save_bytes);
  return r;
}

}  // namespace tvor
