// The entry editor driven by scripted keys: the text it leaves, its result,
// the tones it sounds and what the field shows on the grid.
#include "runtime/widgets/entry_editor.h"

#include <gtest/gtest.h>

#include "runtime/screen/key_codes.h"
#include "widget_test_support.h"

namespace tvor {
namespace {

class EntryEditorTest : public WidgetTest {};

TEST_F(EntryEditorTest, KeysChangeTheTextAsTheTableSays) {
  struct Case {
    const char* name;
    const char* text;
    bool insert;
    uint8_t flags;
    std::vector<uint16_t> keys;  // the editor must end on the last one
    const char* expect;
    // As the cases show, 6 moves on to the next field, 4 goes back one, -1 leaves with the text
    // restored and -2 is an accepted Ctrl-Enter.
    int result;  // field number 5 is being edited
    // One tone per refused key. For example, "left at 0 and right at size" on "ab" sounds once for
    // Left at position 0 and once for the third Right, at position 2 where the text ends: 2 tones.
    uint32_t tones;
  };
  // In "overwrite at last position, then refused", x replaces c at position 2 and y at position 3
  // is refused, giving "abx" and one tone; an empty text still takes one character, then refuses
  // the next.
  const Case cases[] = {
      {"overwrite types over", "abcd", false, 0, {'x', 'y', KEY_ENTER}, "xycd", 6, 0},
      {"insert pushes right", "ab  ", true, 0, {'x', KEY_ENTER}, "xab ", 6, 0},
      {"insert refused when full", "abcd", true, 0, {'x', KEY_DOWN}, "abcd", 6, 1},
      {"overwrite at last position, then refused",
       "abc",
       false,
       0,
       {KEY_END, KEY_END, KEY_LEFT, 'x', 'y', KEY_ENTER},
       "abx",
       6,
       1},
      {"empty text takes one character", "", false, 0, {'x', 'y', KEY_ENTER}, "x", 6, 1},
      {"numeric refuses letters",
       "    ",
       false,
       FF_NUMERIC,
       {'1', 'a', '.', 'E', '-', KEY_ENTER},
       "1.E-",
       6,
       1},
      {"upper", "ab  ", false, FF_UPPER, {KEY_END, 'c', KEY_ENTER}, "ABC ", 6, 0},
      {"upper and lower",
       "    ",
       false,
       FF_UPPER | FF_LOWER,
       {'j', 'O', 'H', 'N', KEY_ENTER},
       "John",
       6,
       0},
      {"upper and lower convert at the start",
       "jOHN",
       false,
       FF_UPPER | FF_LOWER,
       {KEY_ENTER},
       "John",
       6,
       0},
      {"lower", "AB  ", false, FF_LOWER, {KEY_END, 'C', KEY_ENTER}, "abc ", 6, 0},
      {"backspace overwrite blanks",
       "abcd",
       false,
       0,
       {KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE, KEY_ENTER},
       "a cd",
       6,
       0},
      {"backspace insert closes",
       "abcd",
       true,
       0,
       {KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE, KEY_ENTER},
       "acd ",
       6,
       0},
      {"backspace at 0 does nothing", "abcd", false, 0, {KEY_BACKSPACE, KEY_ENTER}, "abcd", 6, 0},
      {"del pulls left", "abcd", false, 0, {KEY_RIGHT, KEY_DEL, KEY_ENTER}, "acd ", 6, 0},
      {"keypad star opens a gap",
       "ab  ",
       false,
       0,
       {KEY_RIGHT, KEY_PAD_STAR, 'x', KEY_ENTER},
       "axb ",
       6,
       0},
      {"keypad star refused when full", "abcd", false, 0, {KEY_PAD_STAR, KEY_ENTER}, "abcd", 6, 1},
      {"ctrl-home blanks all",
       "abcd",
       false,
       0,
       {KEY_RIGHT, KEY_CTRL_HOME, 'z', KEY_ENTER},
       "z   ",
       6,
       0},
      {"ctrl-end blanks the rest",
       "abcd",
       false,
       0,
       {KEY_RIGHT, KEY_CTRL_END, KEY_ENTER},
       "a   ",
       6,
       0},
      {"ctrl-backspace puts the text back and stays",
       "abcd",
       false,
       0,
       {'x', KEY_CTRL_BACKSPACE, 'y', KEY_ENTER},
       "ybcd",
       6,
       0},
      {"ctrl-backslash swaps case, moves right",
       "abCd",
       false,
       0,
       {key_ctrl('\\'), key_ctrl('\\'), key_ctrl('\\'), KEY_ENTER},
       "ABcd",
       6,
       0},
      {"ctrl-backslash refused with upper",
       "ab  ",
       false,
       FF_UPPER,
       {key_ctrl('\\'), KEY_ENTER},
       "AB  ",
       6,
       1},
      {"first esc undoes, editor stays", "abcd", false, 0, {'x', KEY_ESC, KEY_ENTER}, "abcd", 6, 0},
      {"second esc goes back", "abcd", false, 0, {'x', KEY_ESC, KEY_ESC}, "abcd", 4, 0},
      {"up behaves like esc", "abcd", false, 0, {'x', KEY_UP, KEY_UP}, "abcd", 4, 0},
      {"ctrl-esc puts the text back and leaves",
       "abcd",
       false,
       0,
       {'x', 'y', KEY_CTRL_ESC},
       "abcd",
       -1,
       0},
      {"ctrl-q likewise", "abcd", false, 0, {'x', KEY_CTRL_Q}, "abcd", -1, 0},
      {"ctrl-enter refused without the option",
       "abcd",
       false,
       0,
       {KEY_CTRL_ENTER, KEY_ENTER},
       "abcd",
       6,
       1},
      {"ctrl-enter accepted", "abcd", false, FF_CTRL_ENTER, {'x', KEY_CTRL_ENTER}, "xbcd", -2, 0},
      {"shift-space is a blank", "abcd", false, 0, {KEY_SHIFT_SPACE, KEY_ENTER}, " bcd", 6, 0},
      {"page keys and others sound the tone",
       "abcd",
       false,
       0,
       {KEY_PGUP, KEY_PGDN, KEY_PAD_MINUS, KEY_PAD_PLUS, KEY_F1 + 1, KEY_ENTER},
       "abcd",
       6,
       5},
      {"left at 0 and right at size",
       "ab",
       false,
       0,
       {KEY_LEFT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_ENTER},
       "ab",
       6,
       2},
  };
  // SetUp is called again for every case, so each row starts as a test of its own would.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    runtime_settings().insert_mode = c.insert;
    // Keys are queued one at a time, in table order.
    for (uint16_t k : c.keys) script_keys({k});
    std::string text = c.text;
    // The field is at row 3, column 10, 20 columns wide, and is numbered 5.
    EXPECT_EQ(edit_line(3, 10, 20, text, 5, c.flags), c.result);
    EXPECT_EQ(text, c.expect);
    EXPECT_EQ(tones(), c.tones);
    EXPECT_TRUE(snapshots().empty()) << "keys left over or missing";
  }
}

TEST_F(EntryEditorTest, TabMovesToMultiplesOfEight) {
  // Tab, Tab: 16; 'x' there; Shift-Tab from 17: 16, then 8; 'y' there.
  std::string text(20, ' ');
  script_keys({KEY_TAB, KEY_TAB, 'x', KEY_SHIFT_TAB, KEY_SHIFT_TAB, 'y', KEY_ENTER});
  edit_line(3, 10, 20, text, 5);
  EXPECT_EQ(text, std::string(8, ' ') + "y" + std::string(7, ' ') + "x" + std::string(3, ' '));
}

// Flags last only for the call that passes them: FF_UPPER raises "ab" on a bare Enter, and the
// next call without it leaves "cd" unchanged.
TEST_F(EntryEditorTest, OptionsLastOneCall) {
  std::string text = "ab";
  script_keys({KEY_ENTER});
  edit_line(1, 1, 2, text, 1, FF_UPPER);
  EXPECT_EQ(text, "AB");
  text = "cd";
  script_keys({KEY_ENTER});
  edit_line(1, 1, 2, text, 1);
  EXPECT_EQ(text, "cd");
}

TEST_F(EntryEditorTest, WideTextScrollsAndHomeGoesToTheWindowThenTheStart) {
  // 78 blanks in a 36-column window at column 5: after 40 characters the
  // window shows positions 5 to 40, the cursor just after the last typed one.
  std::string typed;
  for (int i = 0; i < 40; ++i) typed += static_cast<char>('A' + i % 26);
  // homes is the number of Home presses before Enter. One Home moves the cursor to the window's
  // first column while the window stays scrolled; a second moves to position 0 and scrolls back.
  for (int homes = 0; homes <= 2; ++homes) {
    SCOPED_TRACE(homes);
    SetUp();
    std::string text(78, ' ');
    type(typed);
    for (int h = 0; h < homes; ++h) script_keys({KEY_HOME});
    // Each when_dry key comes with one screen snapshot, as the size checks show; the snapshot
    // shows the field before Enter is read.
    when_dry({KEY_ENTER});
    // Field 1 ended with Enter returns 2, the next field.
    EXPECT_EQ(edit_line(4, 5, 36, text, 1), 2);
    ASSERT_EQ(snapshots().size(), 1u);
    const Snapshot& s = snapshots()[0];
    // After 40 typed characters the cursor is on position 40, which the scrolled window shows at
    // its last column, 5 + 35.
    int expect_column[] = {5 + 35, 5, 5};
    EXPECT_EQ(s.cursor_column, expect_column[homes]);
    // Scrolled, the window starts at position 5: 35 typed characters, then the blank at position
    // 40 under the cursor.
    EXPECT_EQ(s.text(4, 5, 36), homes < 2 ? typed.substr(5) + " " : typed.substr(0, 36));
    EXPECT_EQ(s.attribute(4, 5), colour(COLOUR_FIELD_EDITED));
    EXPECT_EQ(text, typed + std::string(38, ' '));
  }
  // The end of the call shows the text from its start in the field colour.
  EXPECT_EQ(screen_row_text(4).substr(4, 36), typed.substr(0, 36));
  // While editing, the field uses COLOUR_FIELD_EDITED; at the end it is redrawn in COLOUR_FIELD.
  EXPECT_EQ(screen_attribute_at(4, 5), colour(COLOUR_FIELD));
  EXPECT_EQ(screen_char_at(4, 41), ' ') << "nothing beyond the window";
}

TEST_F(EntryEditorTest, WordMovesStayInsideTheWindow) {
  std::string words;
  while (words.size() < 78) words += "word ";
  // "word " repeated and cut to 78 characters, so every word starts at a multiple of 5, including
  // one at 35, the window's last position.
  words.resize(78, 'w');
  std::string text = words;
  // Thirty Ctrl-Right presses would run far past the 36-column window if they were not stopped at
  // its edge.
  for (int i = 0; i < 30; ++i) script_keys({KEY_CTRL_RIGHT});
  when_dry({KEY_CTRL_LEFT});
  when_dry({KEY_ENTER});
  edit_line(2, 1, 36, text, 1);
  ASSERT_EQ(snapshots().size(), 2u);
  EXPECT_EQ(snapshots()[0].cursor_column, 36) << "position 35 at most";
  // From the word starting at 35: left over the blank at 34 to the word
  // ending at 33, then one step right onto the blank that follows it.
  EXPECT_EQ(snapshots()[1].cursor_column, 35);
}

TEST_F(EntryEditorTest, EndGoesToTheWindowEdgeThenToTheTextEnd) {
  std::string text = std::string(30, 'x') + std::string(20, ' ');  // text end 30, window 10
  script_keys({KEY_END});
  when_dry({KEY_END});
  when_dry({KEY_ENTER});
  edit_line(1, 1, 10, text, 1);
  ASSERT_EQ(snapshots().size(), 2u);
  EXPECT_EQ(snapshots()[0].cursor_column, 10) << "first End: the window's last position";
  EXPECT_EQ(snapshots()[1].cursor_column, 10) << "second End: position 30, scrolled";
  // Scrolled to the text end at position 30, the 10-column window shows positions 21 to 30: nine x
  // characters, then the blank at 30.
  EXPECT_EQ(snapshots()[1].text(1, 1, 10), "xxxxxxxxx ");
}

TEST_F(EntryEditorTest, HiddenEntryShowsDotsAndNeverTheText) {
  std::string text = "ab c    ";
  type("d");
  when_dry({KEY_ENTER});
  EXPECT_EQ(edit_hidden(6, 20, 8, text, 1), 2);
  EXPECT_EQ(text, "db c    ");
  ASSERT_EQ(snapshots().size(), 1u);
  // The blank inside "db c" also shows as a dot, giving four dots then four blanks; the loop
  // checks that no letter of the text appears in the snapshot or on the final screen.
  EXPECT_EQ(snapshots()[0].text(6, 20, 8), "....    ");
  EXPECT_EQ(screen_row_text(6).substr(19, 8), "....    ");
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    EXPECT_EQ(snapshots()[0].row(r).find_first_of("abcd"), std::string::npos) << r;
    EXPECT_EQ(screen_row_text(r).find_first_of("abcd"), std::string::npos) << r;
  }
}

TEST_F(EntryEditorTest, InsToggleSetsModeCursorAndShellCopy) {
  // A zeroed shell block large enough to reach byte 360.
  uint8_t shell[400] = {};
  runtime_settings().shell_block = shell;
  std::string text = "abcd";
  script_keys({KEY_INS});
  when_dry({KEY_INS});
  when_dry({KEY_ENTER});
  edit_line(1, 1, 4, text, 1);
  // The first Ins switches to insert with the insert cursor; the second switches back, leaving
  // insert mode off.
  EXPECT_EQ(snapshots()[0].cursor_shape, CURSOR_INSERT);
  EXPECT_EQ(snapshots()[1].cursor_shape, CURSOR_NORMAL);
  EXPECT_FALSE(runtime_settings().insert_mode);
  script_keys({KEY_INS, KEY_ENTER});
  edit_line(1, 1, 4, text, 1);
  EXPECT_TRUE(runtime_settings().insert_mode);
  // Insert mode is on at the end of this call, so byte 360 of the shell block holds 1.
  EXPECT_EQ(shell[360], 1);
  EXPECT_EQ(cursor_shape(), CURSOR_HIDDEN) << "the cursor is hidden at the end";
}

TEST_F(EntryEditorTest, FieldOffTheScreenIsLeftAlone) {
  std::string text = "abc";
  // A field starting off the grid (row 26, column 81 or column 0) reads no keys and returns its
  // own field number.
  EXPECT_EQ(edit_line(26, 1, 3, text, 4), 4);
  EXPECT_EQ(edit_line(1, 81, 3, text, 4), 4);
  EXPECT_EQ(edit_line(1, 0, 3, text, 4), 4);
  EXPECT_EQ(text, "abc");
  // Cut at the right edge: a field at column 79 shows two characters.
  text = "abcdef";
  type("xyz");
  when_dry({KEY_ENTER});
  edit_line(1, 79, 6, text, 1);
  EXPECT_EQ(text, "xyzdef");
  // Only columns 79 and 80 show, holding the first two characters, yet the whole text is still
  // edited.
  EXPECT_EQ(screen_row_text(1).substr(78), "xy");
}

}  // namespace
}  // namespace tvor
