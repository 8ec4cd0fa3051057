// Forms: one form at a time, an ordered list of text and button fields on the
// screen. run_form lets the user edit until a field is left forwards, the
// form is completed with Ctrl-Enter, or the form is left. Fields are numbered
// from 1. Text fields edit the caller's strings in place, so those must live
// as long as the form (until the next begin_form).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/widgets/field_flags.h"

namespace tvor {

// run_form results besides a field number (1 or more: that field was left forwards).
constexpr int FORM_EMPTY = 0;       // no fields, or a definition ran out of memory
constexpr int FORM_LEFT = -1;       // Ctrl-Esc, Ctrl-Q, or back from the first stop field
constexpr int FORM_COMPLETED = -2;  // Ctrl-Enter in a field with FF_CTRL_ENTER

// Starts a new form: releases the fields of the last one, clears the
// out-of-memory flag, the first stop and the field anchor, and makes `name`
// (cut to 8 characters) the form name and help topic. With `no_exit`, moving
// back from the first stop field does not leave the form.
void begin_form(std::string_view name, bool no_exit);

// Releases the form's fields (the form is then empty until the next
// begin_form); for the end of the program and for tests that renew the pool.
void end_form();

// Appends a text field: the value's length is its editable size (blank-pad
// it), `width` what the screen shows. `value` must outlive the form.
void define_text_field(int row, int column, int width, std::string* value, uint8_t flags,
                       std::string_view name);

// Appends a button field showing `text` (copied); a button without text (or
// only blanks) counts as left forwards as soon as it is reached. `width` is
// not drawn with: it is the field anchor's width while the button is current
// (help and pop-ups place themselves by it).
void define_button_field(int row, int column, std::string_view text, int width, uint8_t flags,
                         std::string_view name);

// Runs the form from the current field: a field number n (field n left
// forwards), FORM_COMPLETED, FORM_LEFT, or FORM_EMPTY (nothing to run).
int run_form();

// Makes field n current (below 1: 1; past the last: the last). With no
// fields it sets the out-of-memory flag.
void set_form_field(int n);

// The current field's number (0 when none: the last field was left forwards).
int current_form_field();

// Draw fields a to b (either order, 0 means 1) with their values, or as
// blanks. A negative number draws that field in the editing colour (byte 13)
// instead of the field colour (byte 12). Buttons are not drawn.
void show_fields(int a, int b);
void blank_fields(int a, int b);

// Sets the field anchor (where pop-ups place themselves) and the help topic
// (at most 8 characters) for an area that is not a form field.
void set_anchor(int row, int column, int width, std::string_view topic);

// Waits on button field n (cursor hidden): Esc or Up gives n - 1; Enter, Down
// or Ctrl-Enter n + 1; Ctrl-Esc or Ctrl-Q -1; other keys sound the error tone.
int wait_button(int n);

// The required-field warning: two tones, the field filled with blinking 0xDB
// blocks until a key is pressed (the key stays waiting for the editor), then
// the blocks without blink.
void field_alarm(int row, int column, int width);

}  // namespace tvor
