// The entry editor: one line edited in place, scrolling sideways inside its
// window. The state of one call lives in Editor; editor_key changes it for one
// key, draw_editor shows it.
#include "runtime/widgets/entry_editor.h"

#include <algorithm>

#include "platform/secret_wipe.h"
#include "platform/shell_block.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/keyboard.h"
#include "runtime/text/letter_case.h"
#include "runtime/startup/runtime_settings.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/sound.h"

namespace tvor {
namespace {

// The state of a single edit call. The text is borrowed from the caller and changed in place, and
// its length stays at size throughout.
struct Editor {
  int row = 0;
  int column = 0;
  int width = 0;  // shown characters, at most size
  int size = 0;   // editable length; never changes
  std::string* text = nullptr;
  std::string saved;
  bool changed = false;
  int cursor = 0;  // 0 to size
  int scroll = 0;  // text position in the window's first column
  bool upper = false, lower = false, numeric = false, ctrl_enter = false, hidden = false;
  // The caller's field number. result starts equal to it, and the key loop in edit runs until a
  // key changes result.
  int n = 0;
  int result = 0;  // n while editing goes on
};

char& at(Editor& e, int i) {
  return (*e.text)[static_cast<size_t>(i)];
}
bool blank_at(const Editor& e, int i) {
  return (*e.text)[static_cast<size_t>(i)] == ' ';
}

// Position after the last non-blank character (0 for a blank text).
int text_end(const Editor& e) {
  size_t p = e.text->find_last_not_of(' ');
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

void show_cursor_shape(const Editor& e) {
  if (runtime_settings().insert_mode)
    cursor_insert();
  else if (e.numeric)
    cursor_block();
  else
    cursor_normal();
}

// The text from `from`, width characters, blank-padded; dots for hidden text.
void draw_text(const Editor& e, int from, uint8_t attribute) {
  std::string shown = e.text->substr(static_cast<size_t>(from), static_cast<size_t>(e.width));
  if (e.hidden) {
    int end = text_end(e);
    for (size_t i = 0; i < shown.size(); ++i)
      shown[i] = from + static_cast<int>(i) < end ? '.' : ' ';
  }
  put_text(shown.c_str(), e.row, e.column, e.width, attribute, TF_ATTR | TF_PAD_BLANK);
}

void draw_editor(const Editor& e) {
  draw_text(e, e.scroll, colour_settings()[COLOUR_FIELD_EDITED]);
  // When the cursor stands at size it can sit one column past the window; the column is kept at or
  // below SCREEN_COLUMNS.
  set_cursor(e.row, std::min(SCREEN_COLUMNS, e.column + e.cursor - e.scroll));
}

// Keeps the cursor inside the window; at size the window shows the text's
// last characters and the cursor stands just after it.
void follow_cursor(Editor& e) {
  if (e.cursor <= e.scroll)
    e.scroll = e.cursor;
  else if (e.scroll + e.width <= e.cursor)
    e.scroll = e.cursor - e.width + 1;
  // With width 10 and size 20, cursor 20 first gives scroll 11 and then 10. The window then shows
  // text 10 to 19, and the cursor stands just after it.
  if (e.cursor == e.size) e.scroll = std::max(0, e.scroll - 1);
}

void put_back_saved(Editor& e) {
  *e.text = e.saved;
  e.changed = false;
  e.cursor = 0;
}

void move_right(Editor& e) {
  if (e.cursor >= e.size)
    error_tone();
  else
    ++e.cursor;
}

// Shifts the text from `from` one place right; the last character drops off.
void open_gap(Editor& e, int from) {
  // Length stays at size. Callers check that the last character is a blank before calling, so a
  // non-blank is never dropped.
  e.text->erase(static_cast<size_t>(e.size - 1), 1);
  e.text->insert(static_cast<size_t>(from), 1, ' ');
}

// Shifts the text after `from` one place left; a blank enters at the end.
void close_gap(Editor& e, int from) {
  // erase followed by push_back keeps the length at size.
  e.text->erase(static_cast<size_t>(from), 1);
  e.text->push_back(' ');
}

bool numeric_char(uint16_t c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E';
}

void type_char(Editor& e, uint16_t key) {
  auto c = static_cast<uint8_t>(key);
  // With both flags, only position 0 is made upper case and every later position lower case.
  if (e.upper && e.lower)
    c = e.cursor == 0 ? letter_upper(c) : letter_lower(c);
  else if (e.upper)
    c = letter_upper(c);
  else if (e.lower)
    c = letter_lower(c);
  // The numeric test runs on the character after case conversion. A cursor at size can take no
  // character.
  bool refused = (e.numeric && !numeric_char(c)) || e.cursor >= e.size;
  if (!refused && runtime_settings().insert_mode) {
    // Insert mode opens a gap only when the last character is a blank, so no typed text is pushed
    // off the end.
    if (!blank_at(e, e.size - 1))
      refused = true;
    else
      open_gap(e, e.cursor);
  }
  if (refused) {
    error_tone();
    return;
  }
  at(e, e.cursor) = static_cast<char>(c);
  e.changed = true;
  move_right(e);
}

// Ctrl-Left (d = -1) and Ctrl-Right (d = 1), confined to the window's width.
void word_move(Editor& e, int d) {
  // Positions are taken from 0 to width - 1 of the text, whatever scroll is. With "AB  CD" at
  // width 6, Ctrl-Right from 0 skips "AB" and the blanks and stops at 4.
  int c = e.cursor;
  auto inside = [&](int p) { return p >= 0 && p <= e.width - 1; };
  if (d < 0 && c > 0 && c < e.size && blank_at(e, c) && !blank_at(e, c - 1)) --c;
  while (inside(c) && !blank_at(e, c)) c += d;
  while (inside(c) && blank_at(e, c)) c += d;
  if (c < 0)
    c = 0;
  else if (d < 0 && c + 1 < e.size && !blank_at(e, c) && blank_at(e, c + 1))
    ++c;
  if (c > e.width - 1) c = e.width - 1;
  e.cursor = c;
}

void toggle_insert(Editor& e) {
  RuntimeSettings& settings = runtime_settings();
  settings.insert_mode = !settings.insert_mode;
  // The insert state is mirrored into the shell block, when one exists, besides the runtime
  // settings.
  if (settings.shell_block != nullptr)
    settings.shell_block[SHELL_INSERT_MODE_OFFSET] = settings.insert_mode ? 1 : 0;
  show_cursor_shape(e);
}

void editor_key(Editor& e, uint16_t key) {
  // Shift-Space is typed as a plain blank.
  if (key == KEY_SHIFT_SPACE) key = ' ';
  // Codes below 0x100 are characters; special keys lie above them.
  if (key < 0x100) {
    type_char(e, key);
    return;
  }
  switch (key) {
    case KEY_ENTER:
    case KEY_DOWN:
      e.result = e.n + 1;
      break;
    case KEY_ESC:
    case KEY_UP:
      // Only an unchanged text leaves backwards. A changed one is restored with the cursor at 0
      // while result stays n, so editing goes on and a second Esc leaves.
      if (!e.changed) e.result = e.n - 1;
      put_back_saved(e);
      break;
    case KEY_CTRL_ESC:
    case KEY_CTRL_Q:
      *e.text = e.saved;
      e.result = -1;
      break;
    case KEY_CTRL_ENTER:
      if (e.ctrl_enter)
        e.result = -2;
      else
        error_tone();
      break;
    case KEY_CTRL_BACKSPACE:
      put_back_saved(e);
      break;
    case KEY_LEFT:
      if (e.cursor == 0)
        error_tone();
      else
        --e.cursor;
      break;
    case KEY_RIGHT:
      move_right(e);
      break;
    case KEY_HOME:
      // The first press goes to the window's first column; pressed again there, it goes to 0.
      e.cursor = e.cursor != e.scroll ? e.scroll : 0;
      break;
    case KEY_END: {
      int end = text_end(e);
      int last_shown = e.scroll + e.width - 1;
      // With size 20, width 10, scroll 0, the text ending at 15 and the cursor at 3, End goes to
      // 9. Pressed again at 9, it goes to 15.
      if (e.cursor == last_shown || e.cursor >= e.size - e.width || end < last_shown)
        e.cursor = end;
      else
        e.cursor = last_shown;
      break;
    }
    case KEY_TAB:
      if (e.cursor >= e.size)
        error_tone();
      else
        e.cursor = std::min(e.size, (e.cursor / 8 + 1) * 8);
      break;
    case KEY_SHIFT_TAB:
      if (e.cursor == 0)
        error_tone();
      else
        e.cursor = (e.cursor - 1) / 8 * 8;
      break;
    case KEY_CTRL_LEFT:
      word_move(e, -1);
      break;
    case KEY_CTRL_RIGHT:
      word_move(e, 1);
      break;
    case KEY_BACKSPACE:
      // At position 0, Backspace does nothing and gives no tone. Otherwise insert mode closes the
      // gap, while overwrite mode only blanks the character.
      if (e.cursor == 0) break;
      --e.cursor;
      if (runtime_settings().insert_mode)
        close_gap(e, e.cursor);
      else
        at(e, e.cursor) = ' ';
      e.changed = true;
      break;
    case KEY_DEL:
      if (e.cursor >= e.size) {
        error_tone();
        break;
      }
      close_gap(e, e.cursor);
      e.changed = true;
      break;
    case KEY_PAD_STAR:
      // A blank is opened at the cursor, which stays where it is; this is refused when the last
      // character is not a blank.
      if (e.cursor >= e.size || !blank_at(e, e.size - 1)) {
        error_tone();
        break;
      }
      open_gap(e, e.cursor);
      e.changed = true;
      break;
    case KEY_CTRL_HOME:
      // The whole text becomes blanks, and its length stays at size.
      e.text->assign(static_cast<size_t>(e.size), ' ');
      e.cursor = 0;
      e.changed = true;
      break;
    case KEY_CTRL_END:
      // Everything from the cursor to the end is blanked. At cursor == size nothing is replaced,
      // but the text still counts as changed.
      e.text->replace(static_cast<size_t>(e.cursor), std::string::npos,
                      static_cast<size_t>(e.size - e.cursor), ' ');
      e.changed = true;
      break;
    case KEY_INS:
      toggle_insert(e);
      break;
    // The ASCII case of the character under the cursor is swapped. This is refused outright under
    // FF_UPPER. At size, only move_right's tone results.
    case key_ctrl('\\'): {
      if (e.upper) {
        error_tone();
        break;
      }
      if (e.cursor < e.size) {
        char& c = at(e, e.cursor);
        if (c >= 'a' && c <= 'z')
          c = static_cast<char>(c - 0x20);
        else if (c >= 'A' && c <= 'Z')
          c = static_cast<char>(c + 0x20);
      }
      move_right(e);
      break;
    }
    default:  // PgUp, PgDn, keypad - and + and every key not in the table
      error_tone();
      break;
  }
}

void convert_case(Editor& e) {
  if (!e.upper && !e.lower) return;
  for (size_t i = 0; i < e.text->size(); ++i) {
    auto c = static_cast<uint8_t>((*e.text)[i]);
    if (e.upper) c = letter_upper(c);
    // Upper is applied first and lower then overrides it after position 0, so with both flags
    // "mcDONALD" becomes "Mcdonald".
    if (e.lower && (!e.upper || i > 0)) c = letter_lower(c);
    (*e.text)[i] = static_cast<char>(c);
  }
}

int edit(int row, int column, int width, std::string& text, int n, uint8_t options, bool hidden) {
  Editor e;
  e.row = row;
  e.column = column;
  e.width = fit_width(column, width);
  // Returns before the text is touched, so an empty text stays empty.
  if (row < 1 || row > SCREEN_ROWS || e.width == 0) return n;
  if (text.empty()) text = " ";
  e.text = &text;
  e.size = static_cast<int>(text.size());
  e.upper = (options & FF_UPPER) != 0;
  e.lower = (options & FF_LOWER) != 0;
  e.numeric = (options & FF_NUMERIC) != 0;
  e.ctrl_enter = (options & FF_CTRL_ENTER) != 0;
  e.hidden = hidden;
  e.n = n;
  e.result = n;
  // Case is converted before the copy is saved, so Esc and Ctrl-Esc restore the converted text.
  convert_case(e);
  e.saved = text;
  // A window is never wider than the text, so draw_text never pads a text past size.
  e.width = std::min(e.width, e.size);
  show_cursor_shape(e);
  clear_area(row, column, 1, e.width, colour_settings()[COLOUR_FIELD]);
  while (e.result == n) {
    follow_cursor(e);
    draw_editor(e);
    editor_key(e, get_key());
  }
  cursor_hidden();
  // Redrawn from position 0 in the plain field colour, so the window shows the text's start
  // whatever the last scroll was.
  draw_text(e, 0, colour_settings()[COLOUR_FIELD]);
  // A hidden text is an owner ID: the copy kept for Esc must not outlive the call.
  if (e.hidden) wipe_secret(e.saved.data(), e.saved.size());
  return e.result;
}

}  // namespace

int edit_line(int row, int column, int width, std::string& text, int n, uint8_t field_flags) {
  return edit(row, column, width, text, n, field_flags, false);
}

int edit_hidden(int row, int column, int width, std::string& text, int n, uint8_t field_flags) {
  return edit(row, column, width, text, n, field_flags, true);
}

}  // namespace tvor
