// Pick lists driven by scripted keys: placement, moves, letters, printing,
// and the screen given back.
#include "runtime/widgets/pick_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "runtime/screen/key_codes.h"
#include "widget_test_support.h"

namespace tvor {
namespace {

constexpr uint32_t ELEMENT = 11;  // ten characters and the terminator

// Each element is 11 bytes. Every row is filled with "main window" in attribute 0x1F so that
// drawing and restoring can be compared. TVOR_PRINTER is cleared so each test starts with no
// printer.
class PickListTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    list_init(list, ELEMENT);
    for (int r = 1; r <= SCREEN_ROWS; ++r)
      put_text("main window", r, 1, 80, 0x1F, TF_ATTR | TF_PAD_REPEAT);
    unsetenv("TVOR_PRINTER");
  }
  void TearDown() override {
    unsetenv("TVOR_PRINTER");
    WidgetTest::TearDown();
  }
  // Each element is zero-filled, blanked to ten characters and overwritten with the text, so a
  // text must be at most ten characters and the terminator stays 0.
  void fill(std::initializer_list<const char*> texts) {
    list_release(list);
    for (const char* t : texts) {
      char element[ELEMENT] = {};
      std::memset(element, ' ', ELEMENT - 1);
      std::memcpy(element, t, std::strlen(t));
      list_append(list, element);
    }
  }
  // Builds "LINE1" to "LINEn", each blank-padded to ten characters with a zero terminator.
  void numbered(int n) {
    list_release(list);
    for (int i = 1; i <= n; ++i) {
      std::string text = "LINE" + std::to_string(i);
      text.resize(ELEMENT, ' ');
      text.back() = '\0';
      list_append(list, text.data());
    }
  }
  // current is the 1-based current element, both in and out, and result receives the chosen text;
  // "LBLWIND" is the help topic.
  int pick(int row, int column, int lines) {
    return anchored_pick_list(list, row, column, lines, current, result, "LBLWIND");
  }
  FixedList list;
  uint32_t current = 1;
  std::string result;
};

// Anchored at column 30, the window's left edge is at column 26 and it is 11 rows high. It opens
// just below the anchor when it fits (anchor 13: rows 14 to 24). Otherwise its bottom row lies two
// rows above the anchor (anchor 20: rows 8 to 18; anchor 14: rows 2 to 12). After Esc every row
// and the shadow must be exactly as before.
TEST_F(PickListTest, PlacedBelowOrAboveTheAnchor) {
  fill({"CUSTOMER", "ORDERS", "STOCK"});
  struct Case {
    int anchor_row;
    int top;
  };
  for (Case c : {Case{6, 7}, Case{20, 8}, Case{13, 14}, Case{14, 2}}) {
    SCOPED_TRACE(c.anchor_row);
    Snapshot before = take_snapshot();
    when_dry({KEY_ESC});
    EXPECT_EQ(pick(c.anchor_row, 30, 7), PICK_LEFT);
    const Snapshot& s = snapshots().back();
    EXPECT_EQ(static_cast<uint8_t>(s.row(c.top)[25]), 0xC9) << "top left corner at column 26";
    EXPECT_EQ(static_cast<uint8_t>(s.row(c.top + 10)[25]), 0xC8) << "7 lines + 4 rows high";
    EXPECT_EQ(static_cast<uint8_t>(s.row(c.top)[25 + 17]), 0xBB) << "10 + 8 columns wide";
    // The list lines: a half-block edge, then the elements from column 28.
    EXPECT_EQ(static_cast<uint8_t>(s.row(c.top + 1)[27]), 0xDC);
    // The current element is drawn in colour 18 and the others in colour 17.
    EXPECT_EQ(s.text(c.top + 2, 30, 10), "CUSTOMER  ");
    EXPECT_EQ(s.attribute(c.top + 2, 30), colour(18)) << "the current element";
    EXPECT_EQ(s.text(c.top + 3, 30, 10), "ORDERS    ");
    EXPECT_EQ(s.attribute(c.top + 3, 30), colour(17));
    for (int r = 1; r <= SCREEN_ROWS; ++r)
      EXPECT_EQ(screen_row_text(r), before.row(r)) << "row " << r;
    EXPECT_EQ(screen_attribute_at(c.top + 11, 27), before.attribute(c.top + 11, 27))
        << "shadow gone";
  }
}

// Enter and Ctrl-Enter report different results. current carries over between calls, so the second
// pick starts at 3 and Up chooses 2. Leaving with Ctrl-Q still keeps the position it moved to.
TEST_F(PickListTest, ChoosesWithEnterAndCtrlEnter) {
  fill({"CUSTOMER", "ORDERS", "STOCK"});
  script_keys({KEY_DOWN, KEY_DOWN, KEY_ENTER});
  EXPECT_EQ(pick(6, 30, 7), PICK_CHOSEN);
  EXPECT_EQ(result, "STOCK");
  EXPECT_EQ(current, 3u);
  script_keys({KEY_UP, KEY_CTRL_ENTER});
  EXPECT_EQ(pick(6, 30, 7), PICK_CHOSEN_CTRL);
  EXPECT_EQ(result, "ORDERS");
  EXPECT_EQ(current, 2u);
  script_keys({KEY_DOWN, KEY_CTRL_Q});
  EXPECT_EQ(pick(6, 30, 7), PICK_LEFT);
  EXPECT_EQ(current, 3u) << "the last current element is kept";
}

// A single element is taken at once: no key is read and no list opens. current is reset from 7 to
// 1, and the element is written at the anchor in the field colour.
TEST_F(PickListTest, SingleElementIsTakenWithoutAList) {
  fill({"ONLY"});
  current = 7;
  EXPECT_EQ(pick(6, 30, 7), PICK_CHOSEN);  // no key is read
  EXPECT_TRUE(snapshots().empty());
  EXPECT_EQ(result, "ONLY");
  EXPECT_EQ(current, 1u);
  EXPECT_EQ(screen_row_text(6).substr(29, 10), "ONLY      ");
  EXPECT_EQ(screen_attribute_at(6, 30), colour(COLOUR_FIELD));
  EXPECT_EQ(screen_row_text(7).substr(0, 11), "main window");
}

// An empty list is reported before memory is needed. Leaving only 64 bytes of far memory makes the
// pick fail before anything is drawn; the block is freed afterwards for later tests.
TEST_F(PickListTest, EmptyListAndNoMemory) {
  EXPECT_EQ(pick(6, 30, 7), PICK_EMPTY);
  fill({"A", "B"});
  uint32_t largest = far_largest_free();
  FarAddress hog = far_allocate(largest - 64);
  ASSERT_NE(hog, NO_ADDRESS);
  EXPECT_EQ(pick(6, 30, 7), PICK_NO_MEMORY);
  EXPECT_EQ(screen_row_text(7).substr(0, 11), "main window") << "nothing drawn";
  far_free(hog, largest - 64);
}

// A letter moves to the next element starting with it in either case, wrapping at the end. From
// APPLE, 'a' finds avocado, 'A' Apricot (scrolling the 3-line window) and 'a' wraps back to APPLE;
// 'c' finds CHERRY, and 'z' matches nothing and changes nothing.
TEST_F(PickListTest, LettersCycleThroughMatchingElements) {
  fill({"APPLE", "BANANA", "avocado", "CHERRY", "Apricot"});
  script_keys({'a'});
  when_dry({'A'});
  when_dry({'a'});
  when_dry({'c'});
  when_dry({'z'});
  when_dry({KEY_ENTER});
  EXPECT_EQ(pick(6, 30, 3), PICK_CHOSEN);
  EXPECT_EQ(result, "CHERRY");
  ASSERT_EQ(snapshots().size(), 5u);
  // 'a' from APPLE: avocado (line 3 of 3), 'A': Apricot (scrolled), 'a': APPLE.
  // List lines are rows 9 to 11 (the window's rows 7 to 13, half-block edges on 8 and 12).
  EXPECT_EQ(snapshots()[0].attribute(11, 30), colour(18));
  EXPECT_EQ(snapshots()[0].text(11, 30, 7), "avocado");
  EXPECT_EQ(snapshots()[1].text(11, 30, 7), "Apricot");
  EXPECT_EQ(snapshots()[1].attribute(11, 30), colour(18));
  EXPECT_EQ(snapshots()[2].text(9, 30, 5), "APPLE");
  EXPECT_EQ(snapshots()[2].attribute(9, 30), colour(18));
  EXPECT_EQ(snapshots()[4].text(11, 30, 6), "CHERRY") << "no element starts with z: unchanged";
}

// There are 10 elements in a 4-line window, and tones() counts warning tones. PgDn first goes to
// the page's bottom line (LINE4), then a page further (LINE8), then stops at LINE10. From the last
// element PgUp gives LINE7, then LINE3, then stops at LINE1. Moving past either end sounds one
// tone, and each of the five unused keys in the last case sounds one.
TEST_F(PickListTest, PagesAndArrowsAtTheEnds) {
  numbered(10);  // 10 elements in a 4-line window
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    const char* chosen;
    uint32_t tones;
  };
  const Case cases[] = {
      {"up at the first", {KEY_UP, KEY_ENTER}, "LINE1", 1},
      {"pgup at the first", {KEY_PGUP, KEY_ENTER}, "LINE1", 1},
      {"pgdn to the bottom line", {KEY_PGDN, KEY_ENTER}, "LINE4", 0},
      {"pgdn again by a page", {KEY_PGDN, KEY_PGDN, KEY_ENTER}, "LINE8", 0},
      {"pgdn on the last page to the last", {KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_ENTER}, "LINE10", 0},
      {"pgdn on the last", {KEY_CTRL_PGDN, KEY_PGDN, KEY_ENTER}, "LINE10", 1},
      {"down at the last", {KEY_CTRL_PGDN, KEY_DOWN, KEY_ENTER}, "LINE10", 1},
      {"pgup to the top line", {KEY_CTRL_PGDN, KEY_PGUP, KEY_ENTER}, "LINE7", 0},
      {"pgup again by a page", {KEY_CTRL_PGDN, KEY_PGUP, KEY_PGUP, KEY_ENTER}, "LINE3", 0},
      {"pgup not before the first",
       {KEY_CTRL_PGDN, KEY_PGUP, KEY_PGUP, KEY_PGUP, KEY_ENTER},
       "LINE1",
       0},
      {"ctrl-pgup", {KEY_DOWN, KEY_DOWN, KEY_CTRL_PGUP, KEY_ENTER}, "LINE1", 0},
      {"no shifting", {KEY_LEFT, KEY_RIGHT, KEY_HOME, KEY_END, KEY_F1 + 3, KEY_ENTER}, "LINE1", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t before = tones();
    current = 1;
    for (uint16_t k : c.keys) script_keys({k});
    EXPECT_EQ(pick(3, 30, 4), PICK_CHOSEN);
    EXPECT_EQ(result, c.chosen);
    EXPECT_EQ(tones() - before, c.tones);
  }
  // Arrows stand at both ends of the first and last line when more lies there.
  current = 5;
  when_dry({KEY_ESC});
  pick(3, 30, 4);
  const Snapshot& s = snapshots().back();
  // Elements 2 to 5 on rows 6 to 9, the line from column 28 to 41.
  EXPECT_EQ(s.text(6, 28, 8), "\x18 LINE2 ");
  EXPECT_EQ(static_cast<uint8_t>(s.row(6)[40]), 0x18);
  EXPECT_EQ(static_cast<uint8_t>(s.row(9)[27]), 0x19);
  EXPECT_EQ(static_cast<uint8_t>(s.row(9)[40]), 0x19);
  EXPECT_EQ(s.text(9, 30, 6), "LINE5 ");
}

// While a list waits for a key its own help topic is set, and the previous topic ("VOREN") is
// restored when it closes. A read_key hook lets the test see the topic during the wait.
TEST_F(PickListTest, HelpTopicWhileOpen) {
  fill({"A", "B"});
  help_context().topic = "VOREN";
  when_dry({KEY_ESC});
  pick(6, 30, 3);
  EXPECT_EQ(help_context().topic, "VOREN");
  EXPECT_EQ(snapshots()[0].row(1).size(), 80u);
  // The topic seen while the list waited for a key.
  static std::string seen;
  ListBox box;
  box.fixed = &list;
  box.text_width = 10;
  box.row = 5, box.column = 5, box.height = 6, box.width = 14;
  box.help_topic = "LBLWIND";
  box.read_key = [] {
    seen = help_context().topic;
    return KEY_ESC;
  };
  EXPECT_EQ(list_box(box), PICK_LEFT);
  EXPECT_EQ(seen, "LBLWIND");
  EXPECT_EQ(help_context().topic, "VOREN");
}

// Each process gets its own temporary directory so printer output can be read back. TearDown
// removes it before the base fixture tears down.
class PrintTest : public PickListTest {
 protected:
  void SetUp() override {
    PickListTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("tvor_print_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    PickListTest::TearDown();
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir;
};

// Set to a path, TVOR_PRINTER receives the whole list, all 12 elements and not just the 4 shown,
// as ten characters and CR LF each, then a form feed. A second Ctrl-L appends another copy. A
// leading '|' runs the rest as a command with the list as its input, and success sounds no tone.
TEST_F(PrintTest, CtrlLPrintsTheWholeList) {
  numbered(12);
  std::string expect;
  for (int i = 1; i <= 12; ++i) {
    std::string line = "LINE" + std::to_string(i);
    line.resize(ELEMENT - 1, ' ');
    expect += line + "\r\n";
  }
  expect += "\f";
  std::string file = (dir / "printer.txt").string();
  setenv("TVOR_PRINTER", file.c_str(), 1);
  uint32_t before = tones();
  script_keys({key_ctrl('L'), key_ctrl('L'), KEY_ESC});
  pick(3, 30, 4);
  EXPECT_EQ(read("printer.txt"), expect + expect) << "appended";
  EXPECT_EQ(tones(), before);

  std::string command = "|cat > '" + (dir / "piped.txt").string() + "'";
  setenv("TVOR_PRINTER", command.c_str(), 1);
  script_keys({key_ctrl('L'), KEY_ESC});
  pick(3, 30, 4);
  EXPECT_EQ(read("piped.txt"), expect);
  EXPECT_EQ(tones(), before);
}

// Each failure (no setting, a path that cannot be opened, a command exiting with 3) sounds exactly
// one tone and leaves the list open, so Enter still chooses.
TEST_F(PrintTest, PrinterFailuresSoundTheTone) {
  numbered(3);
  struct Case {
    const char* name;
    const char* setting;  // nullptr: not set
  };
  std::string missing_folder = (dir / "no" / "such" / "file").string();
  const Case cases[] = {
      {"no printer", nullptr},
      {"file cannot be opened", missing_folder.c_str()},
      {"command fails", "|exit 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setting != nullptr)
      setenv("TVOR_PRINTER", c.setting, 1);
    else
      unsetenv("TVOR_PRINTER");
    uint32_t before = tones();
    script_keys({key_ctrl('L'), KEY_ENTER});
    EXPECT_EQ(pick(3, 30, 4), PICK_CHOSEN);
    EXPECT_EQ(tones() - before, 1u);
  }
}

}  // namespace
}  // namespace tvor
