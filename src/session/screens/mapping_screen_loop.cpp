/*
 * Runs the field-mapping screen's key loop. The hints and the list are drawn once. Each pass then
 * highlights the current entry, shows the verdict unless a save or plan message must stay, reads
 * one key and acts on what mapping_key makes of it. Only a leaving result (end program, back or
 * convert) ends the loop. In silent batch or run-through it returns MAPPING_CONVERT after the
 * first verdict, without reading a key.
 */
#include "session/screens/mapping_screen_loop.h"

#include "runtime/screen/colour_settings.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/sound.h"
#include "runtime/widgets/form.h"
#include "session/screens/main_window.h"

namespace tvor {
namespace {

// The two key hints in the lower area, below the list.
constexpr ScreenPlace CHANGE_HINT = {22, 24};
constexpr ScreenPlace CONVERT_HINT = {23, 27};
constexpr char CHANGE_HINT_TEXT[] = "Press Enter to Change Input Field";
constexpr char CONVERT_HINT_TEXT[] = "Press Ctrl-Enter to Convert";

void show_hints() {
  const uint8_t colour = colour_settings()[COLOUR_MAIN_INTERIOR];
  put_text(CHANGE_HINT_TEXT, CHANGE_HINT.row, CHANGE_HINT.column, 0, colour, TF_ATTR);
  put_text(CONVERT_HINT_TEXT, CONVERT_HINT.row, CONVERT_HINT.column, 0, colour, TF_ATTR);
  // Puts the help anchor on the lower area with topic "VOREN" while the screen waits for keys.
  set_anchor(LOWER_AREA_FIRST_ROW, FIELD_TEXT_COLUMN, LOWER_AREA_WIDTH, "VOREN");
}

}  // namespace

int run_mapping_screen(MappingScreenData& data, MappingView& view, SessionState& state,
                       const std::function<void()>& show_verdict) {
  // Without a screen nothing is drawn or highlighted, and the loop returns at its first check.
  const bool screen = !state.silent_batch;
  if (screen) show_hints();
  const FixedList& mapping = *data.mapping;
  view.count = static_cast<int>(mapping.count);
  if (screen) draw_mapping_list(view, mapping);
  // What Ctrl-S or F3 had to say stays on the message line until the next key.
  bool keep_message = false;
  for (;;) {
    if (screen && view.count > 0) highlight_mapping_entry(view, true);
    if (!keep_message) show_verdict();
    keep_message = false;
    // This comes after show_verdict, so a run that reads no key still gets one verdict.
    if (state.run_through || !screen) return MAPPING_CONVERT;
    screen_refresh();
    uint16_t key = get_key();
    if (view.count > 0) highlight_mapping_entry(view, false);
    // Clears the line after each key so an old verdict or error does not linger; the next pass
    // shows the verdict again.
    state.messages.clear();
    // The top row before the key, so a plain move redraws the list only when it scrolled.
    const int first = view.first;
    int result = view.count > 0 ? mapping_key(view, key) : MAPPING_BEEP;
    // With no entries only the leaving keys mean anything.
    if (view.count == 0 &&
        (key == KEY_ESC || key == KEY_CTRL_ESC || key == KEY_CTRL_Q || key == KEY_CTRL_ENTER)) {
      // With no entries, mapping_key is not given the real view. The leaving keys go to a default
      // view so they still give their results; any other key stays MAPPING_BEEP.
      MappingView empty;
      result = mapping_key(empty, key);
    }
    switch (result) {
      case MAPPING_END_PROGRAM:
      case MAPPING_BACK:
      case MAPPING_CONVERT:
        return result;
      case MAPPING_BEEP:
        error_tone();
        break;
      case MAPPING_CHANGE:
        if (change_mapping_entry(view, data) == MAPPING_END_PROGRAM) return MAPPING_END_PROGRAM;
        draw_mapping_list(view, mapping);
        break;
      case MAPPING_SAVE:
        if (!data.save_mapping) {
          error_tone();
          break;
        }
        // A true return keeps the save's own message over the verdict until the next key.
        keep_message = data.save_mapping();
        break;
      case MAPPING_PLAN:
        if (!data.show_plan) {
          error_tone();
          break;
        }
        keep_message = data.show_plan();
        break;
      default:
        if (view.first != first) draw_mapping_list(view, mapping);
        break;
    }
  }
}

}  // namespace tvor
