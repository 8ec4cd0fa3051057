// The one form: its fields in a record list of the far-memory pool, the
// navigation between them, and the field kinds (text through the entry
// editor, buttons through wait_button).
#include "runtime/widgets/form.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/screen/colour_settings.h"
#include "runtime/widgets/entry_editor.h"
#include "runtime/help/help_context.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/keyboard.h"
#include "runtime/memory/record_list.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/sound.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

constexpr size_t NAME_LENGTH = 8;

// One field as it lives in the form's record list.
struct FormField {
  // Bits from field_flags.h; the form reads FF_STOP, FF_SKIP, FF_REQUIRED and FF_LEFT_ALIGN here
  // and passes all of them on to edit_line.
  uint8_t flags;
  uint8_t reached;  // set when edited; cleared when left backwards, skipped or jumped over
  // Nonzero only for button fields: draw_fields skips them and run_form gives them to run_button
  // instead of the editor.
  uint8_t button;
  char name[NAME_LENGTH + 1];
  char type;  // 'V' text, 'B' button
  int16_t row, column, width;
  // Records are copied in and out of the list with memcpy, so every member must stay trivially
  // copyable; the text lives with the caller behind this pointer, and a button's text lives in
  // button_texts behind an index.
  std::string* value;    // text fields: the caller's text
  uint32_t button_text;  // buttons: index into FormState::button_texts
};

struct FormState {
  FixedList fields;
  bool list_made = false;
  std::string name;
  // 1-based, like all field numbers; run_form starts from here.
  int current = 1;        // 0: none (the last field was left forwards)
  int last_returned = 1;  // the field whose forward exit was last reported
  // The first field without FF_SKIP, cached by run_form until begin_form or end_form zeroes it, so
  // fields defined after the first run do not move it.
  int first_stop = 0;     // 0 until worked out
  bool no_exit = false;
  // Set when an append fails; every later definition is then dropped and run_form returns
  // FORM_EMPTY until begin_form clears it.
  bool out_of_memory = false;
  std::vector<std::string> button_texts;
};

FormState& form() {
  // Function-local static: the one form of the program, made on first use and kept between forms.
  static FormState state;
  return state;
}

int field_count() {
  return static_cast<int>(form().fields.count);
}

ListNode node_of(int n) {
  // Field numbers are passed straight through as list positions.
  uint32_t position = static_cast<uint32_t>(n);
  return list_at(form().fields, position);
}

// Returns a copy; a change only takes effect once write_field puts the record back, as set_reached
// does.
FormField read_field(int n) {
  FormField f;
  std::memcpy(&f, list_element(form().fields, node_of(n)), sizeof f);
  return f;
}

void write_field(int n, const FormField& f) {
  std::memcpy(list_element(form().fields, node_of(n)), &f, sizeof f);
}

void set_reached(int n, uint8_t mark) {
  FormField f = read_field(n);
  f.reached = mark;
  write_field(n, f);
}

// Names longer than 8 are truncated, e.g. "CUSTOMERNAME" becomes "CUSTOMER".
std::string cut_name(std::string_view name) {
  return std::string(name.substr(0, std::min(name.size(), NAME_LENGTH)));
}

void append_field(const FormField& f) {
  FormState& s = form();
  if (s.out_of_memory) return;
  if (list_append(s.fields, &f) == NO_NODE) s.out_of_memory = true;
}

FormField new_field(int row, int column, int width, uint8_t flags, std::string_view name) {
  // Value-initialised, so the name is zero-terminated and value, button and button_text start at
  // zero.
  FormField f{};
  f.flags = flags;
  // Fields without FF_STOP start out as reached, so moving back lands on them until they are left
  // backwards, skipped or jumped over.
  f.reached = (flags & FF_STOP) ? 0 : 1;
  std::string cut = cut_name(name);
  std::memcpy(f.name, cut.data(), cut.size());
  f.row = static_cast<int16_t>(row);
  f.column = static_cast<int16_t>(column);
  f.width = static_cast<int16_t>(width);
  return f;
}

// Leading blanks removed, blanks entering at the end; the length stays.
void move_left(std::string& text) {
  // E.g. "  AB " (5) becomes "AB   "; an all-blank text is erased whole and refilled with 5
  // blanks.
  size_t length = text.size();
  size_t first = text.find_first_not_of(' ');
  text.erase(0, first == std::string::npos ? length : first);
  text.resize(length, ' ');
}

void draw_fields(int a, int b, bool blank) {
  FormState& s = form();
  if (s.out_of_memory || s.fields.count == 0) return;
  // A negative bound marks that field for the editing colour, e.g. (-3, 1) draws fields 1 to 3
  // with field 3 emphasised; 0 becomes 1, and b is capped at the field count, so a range past the
  // last field draws nothing.
  int emphasised = a < 0 ? -a : (b < 0 ? -b : 0);
  a = std::max(1, std::abs(a));
  b = std::max(1, std::abs(b));
  if (a > b) std::swap(a, b);
  b = std::min(b, field_count());
  for (int n = a; n <= b; ++n) {
    FormField f = read_field(n);
    if (f.button) continue;
    uint8_t attribute = colour_settings()[n == emphasised ? COLOUR_FIELD_EDITED : COLOUR_FIELD];
    // A one-blank text padded with TF_PAD_BLANK fills the whole width with blanks; a text field
    // without a value also shows blank.
    const char* text = blank || f.value == nullptr ? " " : f.value->c_str();
    put_text(text, f.row, f.column, f.width, attribute, TF_ATTR | TF_PAD_BLANK);
  }
}

// The help context follows the current field, so F1 and pop-ups use its name and place.
void publish(const FormField& f) {
  HelpContext& help = help_context();
  help.topic = f.name;
  help.form_name = form().name;
  help.row = f.row;
  help.column = f.column;
  help.width = f.width;
}

// A button with text: shown in the editing colour while it waits for a key.
int run_button(const FormField& f, int n) {
  const std::string& text = form().button_texts[f.button_text];
  SavedArea under;
  // Only the button text's cells (at least one) are saved, and they are restored after the wait so
  // the editing colour goes once the button is left.
  save_area(f.row, f.column, 1, std::max<int>(1, static_cast<int>(text.size())), under);
  put_text(text.c_str(), f.row, f.column, 0, colour_settings()[COLOUR_FIELD_EDITED], TF_ATTR);
  int result = wait_button(n);
  restore_area(under);
  return result;
}

// Step of the form's loop: the field after skipped ones from n (going round).
int first_unskipped_from(int n) {
  // Tries each field once, going round past the last to 1; returns 0 only when every field skips,
  // which run_form rules out by finding first_stop first.
  int count = field_count();
  for (int tries = 0; tries < count; ++tries) {
    if (n > count) n = 1;
    FormField f = read_field(n);
    if (!(f.flags & FF_SKIP)) return n;
    if (f.reached) set_reached(n, 0);
    ++n;
  }
  return 0;
}

}  // namespace

void begin_form(std::string_view name, bool no_exit) {
  FormState& s = form();
  // The first form also sets up the far-memory pool before its list is made; later forms reuse it
  // and only drop the old records.
  if (s.list_made)
    list_release(s.fields);
  else
    ensure_far_pool();
  list_init(s.fields, sizeof(FormField));
  s.list_made = true;
  s.button_texts.clear();
  s.out_of_memory = false;
  s.first_stop = 0;
  s.name = cut_name(name);
  s.no_exit = no_exit;
  s.current = 1;
  s.last_returned = 1;
  HelpContext& help = help_context();
  help.topic = s.name;
  help.form_name = s.name;
  help.row = 0;
  help.column = 0;
  help.width = 0;
}

void end_form() {
  FormState& s = form();
  if (s.list_made) list_release(s.fields);
  s.list_made = false;
  s.button_texts.clear();
  s.first_stop = 0;
}

void define_text_field(int row, int column, int width, std::string* value, uint8_t flags,
                       std::string_view name) {
  FormField f = new_field(row, column, width, flags, name);
  f.type = 'V';
  f.value = value;
  append_field(f);
}

void define_button_field(int row, int column, std::string_view text, int width, uint8_t flags,
                         std::string_view name) {
  FormState& s = form();
  if (s.out_of_memory) return;
  FormField f = new_field(row, column, width, flags, name);
  f.type = 'B';
  f.button = 1;
  // The index the text is about to get, so the record and its text stay paired; the out-of-memory
  // check above keeps a dropped form from storing texts.
  f.button_text = static_cast<uint32_t>(s.button_texts.size());
  s.button_texts.emplace_back(text);
  append_field(f);
}

int run_form() {
  FormState& s = form();
  int count = field_count();
  if (s.out_of_memory || count == 0) return FORM_EMPTY;
  if (s.first_stop == 0) {
    for (int n = 1; n <= count && s.first_stop == 0; ++n)
      if (!(read_field(n).flags & FF_SKIP)) s.first_stop = n;
    if (s.first_stop == 0) return FORM_EMPTY;  // nothing could ever be edited
  }
  // The caller moved the current field: fields jumped over count as not reached.
  if (s.current != 0 && std::abs(s.current - s.last_returned) > 1) {
    int low = std::min(s.current, s.last_returned), high = std::max(s.current, s.last_returned);
    for (int n = low + 1; n < high; ++n) set_reached(n, 0);
  }
  int n = s.current;
  // Current 0 means the last field was left forwards; running again sounds the error tone and
  // restarts at the last field.
  if (n == 0) {
    error_tone();
    n = count;
  }
  for (;;) {
    n = first_unskipped_from(n);
    FormField f = read_field(n);
    f.reached = 1;
    write_field(n, f);
    publish(f);
    s.current = n;
    int r;
    bool check_first_stop = true;
    if (f.button) {
      // A blank button acts as left forwards at once and, with check_first_stop off, can never
      // leave the form.
      if (is_blank(s.button_texts[f.button_text])) {
        r = n + 1;
        check_first_stop = false;
      } else {
        r = run_button(f, n);
      }
    } else {
      r = edit_line(f.row, f.column, f.width, *f.value, n, f.flags);
      if (r >= n + 1 || r == FORM_COMPLETED) {
        if ((f.flags & FF_REQUIRED) && is_blank(*f.value)) {
          field_alarm(f.row, f.column, f.width);
          // The same field runs again: n is unchanged, and first_unskipped_from returns it since
          // it does not skip.
          continue;
        }
        if (f.flags & FF_LEFT_ALIGN) {
          move_left(*f.value);
          // Redrawn in the field colour with the aligned text, over at most the shown width.
          int shown = std::min<int>(f.width, static_cast<int>(f.value->size()));
          put_text(f.value->c_str(), f.row, f.column, shown, colour_settings()[COLOUR_FIELD],
                   TF_ATTR);
        }
      }
    }
    // A move to the field before the first stop leaves the form, e.g. first_stop 2 and field 2
    // returning 1; with no_exit it falls through to the backward search.
    if (check_first_stop && r + 1 == s.first_stop && !s.no_exit) r = FORM_LEFT;
    if (r == FORM_LEFT) return FORM_LEFT;
    if (r == FORM_COMPLETED) {
      s.current = n < count ? n + 1 : 0;
      return FORM_COMPLETED;
    }
    if (r >= n) {
      // After the last field current becomes 0; last_returned feeds the jump check of the next
      // call.
      s.current = n < count ? n + 1 : 0;
      s.last_returned = n;
      return n;
    }
    // Backwards: to the nearest earlier field that was reached or is a stop.
    set_reached(n, 0);
    // r counts down with each step back; the search stops at a reached or stop field, at field 1,
    // or when r reaches 0, which lands on field 1. E.g. no_exit, field 1 returning 0: r falls
    // below 0, the form stays on field 1 with the error tone.
    int back = n;
    for (;;) {
      if (--r <= 0) break;
      if (back <= 1) break;
      --back;
      FormField prev = read_field(back);
      if (prev.reached || (prev.flags & FF_STOP)) break;
    }
    if (r > 0) {
      n = back;
    } else {
      n = 1;
      if (r < 0) error_tone();
    }
  }
}

void set_form_field(int n) {
  FormState& s = form();
  int count = field_count();
  if (count == 0) {
    s.out_of_memory = true;
    return;
  }
  if (s.out_of_memory) return;
  // E.g. 0 becomes 1, and 99 with 5 fields becomes 5.
  s.current = std::clamp(n, 1, count);
}

int current_form_field() {
  return form().current;
}

void show_fields(int a, int b) {
  draw_fields(a, b, false);
}

void blank_fields(int a, int b) {
  draw_fields(a, b, true);
}

void set_anchor(int row, int column, int width, std::string_view topic) {
  HelpContext& help = help_context();
  help.row = row;
  help.column = column;
  help.width = width;
  // The topic is kept to 8 characters and ends at the first NUL byte, if any.
  help.topic = cut_name(topic.substr(0, std::min<size_t>(topic.size(), 9)));
  size_t zero = help.topic.find('\0');
  if (zero != std::string::npos) help.topic.erase(zero);
}

int wait_button(int n) {
  cursor_hidden();
  for (;;) {
    // Loops until one of the listed keys arrives.
    switch (get_key()) {
      case KEY_ESC:
      case KEY_UP:
        return n - 1;
      case KEY_ENTER:
      case KEY_DOWN:
      case KEY_CTRL_ENTER:
        return n + 1;
      case KEY_CTRL_ESC:
      case KEY_CTRL_Q:
        return -1;
      default:
        error_tone();
    }
  }
}

void field_alarm(int row, int column, int width) {
  cursor_hidden();
  sound(150, 16);
  sound(0, 20);
  sound(150, 16);
  static const char block[] = "\xDB";
  uint8_t attribute = colour_settings()[COLOUR_FIELD];
  // Bit 7 of a text attribute makes the cell blink; TF_PAD_REPEAT repeats the block over the whole
  // width.
  put_text(block, row, column, width, static_cast<uint8_t>(attribute | 0x80),
           TF_ATTR | TF_PAD_REPEAT);
  wait_for_key();
  put_text(block, row, column, width, attribute, TF_ATTR | TF_PAD_REPEAT);
}

}  // namespace tvor
