// The field-mapping screen in the lower area of the main window: the heading
// on row 10, ten mapping lines in rows 12 to 21 (arrows at both ends of the
// first and last line when entries lie above or below), the current entry
// highlighted. Enter changes the current entry's input field through a pick
// list; the mapping changed here is the one the conversion follows. Ctrl-S
// writes it to a mapping file that a batch run can take (--mapping=FILE);
// F3 shows the plan of converting with it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "datafile/format/data_file_format.h"
#include "runtime/memory/record_list.h"
#include "session/mapping/mapping_entries.h"

namespace tvor {

constexpr int MAPPING_WINDOW_LINES = 10;

// Results of the mapping screen.
constexpr int MAPPING_END_PROGRAM = 1;  // Ctrl-Esc, Ctrl-Q, or no memory for the pick list
constexpr int MAPPING_BACK = 2;         // Esc: back to the Output File field
constexpr int MAPPING_CONVERT = 3;      // Ctrl-Enter
// What a key does besides leaving with one of the three.
constexpr int MAPPING_MOVED = 0;   // the view changed (or stayed where it may)
constexpr int MAPPING_BEEP = -1;   // cannot move, or not the screen's key
constexpr int MAPPING_CHANGE = 4;  // Enter: change the current entry's input field
constexpr int MAPPING_SAVE = 5;    // Ctrl-S: write the mapping to a mapping file
constexpr int MAPPING_PLAN = 6;    // F3: show the plan of converting with this mapping

// The list position: both 1-based.
struct MappingView {
  int first = 1;    // entry on the window's top line
  int current = 1;  // the highlighted entry
  int count = 0;    // number of mapping entries
};

// One key of the mapping screen's table, on the view alone.
int mapping_key(MappingView& view, uint16_t key);

// Draws the heading and ten lines from view.first (no highlight).
void draw_mapping_list(const MappingView& view, const FixedList& mapping);
// Highlights the current entry (byte 18), or draws it back in byte 17.
void highlight_mapping_entry(const MappingView& view, bool on);

// What the screen works on: the mapping, the pick list's input field list, and
// both files' layouts for rebuilding a changed line.
struct MappingScreenData {
  FixedList* mapping = nullptr;
  const FixedList* input_field_list = nullptr;
  DataFileHeader output_header{};
  std::vector<FieldDescriptor> output_fields;
  DataFileHeader input_header{};
  std::vector<FieldDescriptor> input_fields;
  // One per mapping entry: an entry changed here becomes chosen on the
  // screen. Null: not kept.
  std::vector<MappingChoice>* choices = nullptr;
  // Ctrl-S: writes the mapping as it stands to a mapping file; true when it
  // said on the message line what it did (false: the user left its prompt).
  // Unset: Ctrl-S is not the screen's key.
  std::function<bool()> save_mapping;
  // F3: shows the plan of converting with the mapping as it stands (the
  // layout flags of the last verdict); true when it left a message on the
  // message line that the verdict must not cover before the next key.
  // Unset: F3 is not the screen's key.
  std::function<bool()> show_plan;
};

// Opens the pick list over the input field list for the current entry and
// applies the choice. MAPPING_MOVED (changed or not), or MAPPING_END_PROGRAM
// when the pick list had no memory.
int change_mapping_entry(const MappingView& view, MappingScreenData& data);

}  // namespace tvor
