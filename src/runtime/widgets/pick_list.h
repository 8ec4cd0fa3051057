// Pick lists: the elements of a record list in a framed, scrolling window,
// chosen with the cursor keys or by first letter. The list box is the general
// form (also used by the file list); the anchored pick list is the session's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/screen/keyboard.h"
#include "runtime/memory/record_list.h"
#include "runtime/screen/screen.h"

namespace tvor {

// Results of the list box and the anchored pick list.
constexpr int PICK_CHOSEN = 0;        // Enter
constexpr int PICK_LEFT = -1;         // Esc, Ctrl-Esc, Ctrl-Q (list box: or an empty list)
constexpr int PICK_CHOSEN_CTRL = -2;  // Ctrl-Enter
constexpr int PICK_NO_MEMORY = -3;    // anchored: no memory for the save area
constexpr int PICK_EMPTY = -4;        // anchored: the list is empty

constexpr int NO_FRAME = -1;  // ListBox::frame_style: the window area is used as it is

// One call of the list box. Exactly one of `fixed` and `variable` is set.
struct ListBox {
  const FixedList* fixed = nullptr;                // fixed-size elements, or
  const VariableList* variable = nullptr;          // variable-size elements
  uint32_t text_start = 0;                         // offset of the shown text in each element
  int text_width = 0;                              // characters shown per line
  uint32_t current = 1;                            // 1-based current element, in and out
  int row = 1, column = 1, height = 3, width = 3;  // the window, frame included
  int frame_style = NO_FRAME;                      // WindowStyle bits, or NO_FRAME
  int shift = 0;                                   // horizontal shift; 0 disables shifting
  std::string help_topic;            // F1's topic while open; "" keeps the current one
  SavedArea* save = nullptr;         // receives the screen under the window, or none
  uint16_t (*read_key)() = get_key;  // where keys come from
};

// Runs the list box: PICK_CHOSEN, PICK_CHOSEN_CTRL or PICK_LEFT (also for an
// empty list). On return the saved screen and the help topic are back and
// `box.current` holds the last current element.
int list_box(ListBox& box);

// The session's pick list over fixed-size text elements (the text width is the
// element size less one), placed below the anchor row when it fits, else
// above. A single element is chosen at once without a window (written at the
// anchor in the field colour). Returns PICK_CHOSEN or PICK_CHOSEN_CTRL with
// the chosen text (trailing blanks removed) in `result`, PICK_LEFT,
// PICK_NO_MEMORY or PICK_EMPTY. `current` is in and out.
int anchored_pick_list(const FixedList& list, int anchor_row, int anchor_column, int lines,
                       uint32_t& current, std::string& result, std::string_view help_topic);

}  // namespace tvor
