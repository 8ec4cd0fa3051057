// The entry editor: edits one line of text in place inside a window of the
// screen that may be narrower than the text (the text then scrolls sideways).
// It keeps no state between calls except `insert_mode` (runtime settings),
// which the Ins key toggles.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/widgets/field_flags.h"

namespace tvor {

// Edits `text` in place at (row, column), showing `width` characters. The
// editable size is the text's length (an empty text becomes one blank, so
// one character can be typed); the length never changes. `n` is the caller's
// field number. Returns n + 1 (forwards: Enter, Down), n - 1 (backwards: Esc,
// Up on an unchanged text), -1 (Ctrl-Esc, Ctrl-Q: the saved text is put back),
// -2 (Ctrl-Enter when accepted), or n when nothing of the field fits on the
// screen (the text is then not touched). `field_flags` are the options of
// this call, from FieldFlags (FF_UPPER, FF_LOWER, FF_NUMERIC, FF_CTRL_ENTER;
// other bits are ignored).
int edit_line(int row, int column, int width, std::string& text, int n, uint8_t field_flags = 0);

// As edit_line, but every character up to the last non-blank is shown as "."
// and the rest as blanks, while editing and after: the text never shows.
int edit_hidden(int row, int column, int width, std::string& text, int n, uint8_t field_flags = 0);

}  // namespace tvor
