// The file selection list on a temporary drive C:, driven by scripted keys.
#include "runtime/widgets/file_list.h"

#include <gtest/gtest.h>

#include <cstring>

#include "../platform/temp_tree.h"
#include "runtime/dos/file_services.h"
#include "runtime/screen/key_codes.h"
#include "runtime/text/text_ops.h"
#include "runtime/widgets/file_select.h"
#include "runtime/widgets/form.h"
#include "widget_test_support.h"

namespace tvor {
namespace {

// The fixture builds DATA on drive C: with PROG.TAL, CUST.TAL, NOTES.TXT, README and a name
// containing a space, plus the subdirectories SUB, ZETA and ALPHA, and makes DATA current.
class FileListTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    tree.file("Data/prog.tal");
    tree.file("Data/Cust.TAL");
    tree.file("Data/notes.txt");
    tree.file("Data/readme");
    tree.file("Data/a long name.tal");
    tree.file("Data/Sub/other.tal");
    tree.dir("Data/Zeta");
    tree.dir("Data/Alpha");
    std::string dir = "DATA";
    // change_dir takes a non-const string, which it may rewrite, so a named variable is passed.
    change_dir(dir);
  }
  // The walk stops at the list header or at no node. Each element is a fixed DIR_ENTRY_SIZE text
  // that may lack a terminator, so strnlen bounds the read.
  static std::vector<std::string> entries(const FixedList& list) {
    std::vector<std::string> out;
    for (ListNode n = list.first; n != LIST_HEADER && n != NO_NODE; n = list_next(list, n)) {
      const char* text = reinterpret_cast<const char*>(list_element(list, n));
      out.emplace_back(text, strnlen(text, DIR_ENTRY_SIZE));
    }
    return out;
  }
  // select_file with the list, the anchor set as the session sets it.
  int select(std::string& name, int row = 5, int column = 20, int width = 30) {
    // The anchor sets where the list window is placed. The name is padded to 40 blanks because
    // select_file works on a fixed-width field.
    set_anchor(row, column, width, "FILSEL");
    name.resize(40, ' ');
    return select_file(name, ".TAL", show_file_list);
  }
  testing::TempTree tree;
};

// Directories come first, each marked with a leading blank and a trailing backslash, then files
// marked with '!'. Both groups are upper-case and sorted.
TEST_F(FileListTest, DirectoriesBeforeFilesSorted) {
  FixedList list;
  list_init(list, DIR_ENTRY_SIZE);
  ASSERT_EQ(build_directory_list("*.TAL", list), 0);
  EXPECT_EQ(entries(list), (std::vector<std::string>{" ..\\", " ALPHA\\", " SUB\\", " ZETA\\",
                                                     "!CUST.TAL", "!PROG.TAL"}));
  ASSERT_EQ(build_directory_list("*.*", list), 0);
  // An extensionless file gets its dot and a blank-padded three-character extension.
  EXPECT_EQ(entries(list).back(), "!README.   ") << "a file without extension";
  // The eight entries are .., ALPHA, SUB, ZETA, CUST.TAL, NOTES.TXT, PROG.TAL and README.
  EXPECT_EQ(entries(list).size(), 8u) << "a long name is not a DOS name and is not listed";
  std::string root = "\\";
  change_dir(root);
  ASSERT_EQ(build_directory_list("*.TAL", list), 0);
  EXPECT_EQ(entries(list), (std::vector<std::string>{" DATA\\"})) << "no .. at the root";
  // The list was rebuilt three times and the last build held one entry, so each build replaces
  // what the list held.
  list_release(list);
}

// when_dry answers the key wait and takes one snapshot while the list is up.
TEST_F(FileListTest, EmptyFieldOpensTheListBesideTheField) {
  std::string name;
  put_text("field", 5, 20, 30, 0x1F, TF_ATTR | TF_PAD_BLANK);
  when_dry({KEY_ESC});
  EXPECT_EQ(select(name), SELECT_LEFT);
  ASSERT_EQ(snapshots().size(), 1u);
  const Snapshot& s = snapshots()[0];
  EXPECT_EQ(s.text(5, 20, 30), "C:\\DATA\\" + std::string(22, ' '))
      << "the field shows the directory";
  EXPECT_EQ(s.attribute(5, 20), colour(COLOUR_FIELD));
  EXPECT_EQ(static_cast<uint8_t>(s.row(6)[19]), 0xC9) << "the window starts below the anchor";
  EXPECT_EQ(static_cast<uint8_t>(s.row(24)[19]), 0xC8) << "and reaches row 24";
  // With the anchor at column 20, the left edge is at index 19 and the right edge at index 39,
  // spanning columns 20 to 40, which is 21 columns.
  EXPECT_EQ(static_cast<uint8_t>(s.row(6)[39]), 0xBB) << "21 columns wide";
  EXPECT_EQ(s.text(6, 21, 7), "\xB5*.TAL\xC6") << "the title on the top border";
  EXPECT_EQ(s.text(8, 24, 13), "..\\          ") << "the first line under the half-block edge";
  // Rows 8 to 11 hold .., ALPHA, SUB and ZETA, so the first file, CUST.TAL, lands on row 12.
  EXPECT_EQ(s.text(12, 24, 13), "CUST.TAL     ");
  std::string dir;
  get_dir(0, dir);
  EXPECT_EQ(dir, "DATA");
}

TEST_F(FileListTest, WalkingUpAndDownThenChoosing) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    int result;
    const char* chosen;
  };
  // The list starts on ..; five Downs pass ALPHA, SUB, ZETA and CUST to reach PROG. A typed letter
  // jumps to the first entry starting with it. In the walk, Enter on .. goes to the root, where
  // the list shows only DATA; Enter returns to DATA, two Downs reach SUB, and one Down in SUB
  // reaches OTHER.TAL.
  const Case cases[] = {
      {"a file with arrows and Enter",
       {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER},
       SELECT_CHOSEN,
       "C:\\DATA\\PROG.TAL"},
      {"a file with Ctrl-Enter", {'c', KEY_CTRL_ENTER}, SELECT_CHOSEN_CTRL, "C:\\DATA\\CUST.TAL"},
      {"into a directory",
       {'s', KEY_ENTER, KEY_CTRL_PGDN, KEY_ENTER},
       SELECT_CHOSEN,
       "C:\\DATA\\SUB\\OTHER.TAL"},
      {"up through .. and down again",
       {KEY_ENTER, KEY_ENTER, KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_DOWN, KEY_ENTER},
       SELECT_CHOSEN,
       "C:\\DATA\\SUB\\OTHER.TAL"},
      {"leaving after a walk", {'s', KEY_ENTER, KEY_ESC}, SELECT_LEFT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint16_t k : c.keys) script_keys({k});
    std::string name;
    EXPECT_EQ(select(name), c.result);
    rtrim(name);
    EXPECT_EQ(name, c.chosen);
    // Keys given by script_keys take no snapshot, unlike when_dry.
    EXPECT_TRUE(snapshots().empty());
    std::string dir;
    get_dir(0, dir);
    EXPECT_EQ(dir, "DATA") << "the current directory is the same afterwards";
  }
}

TEST_F(FileListTest, PlacementFollowsTheAnchor) {
  struct Case {
    int row, column;
    int top, bottom, left;
  };
  // An anchor at row 20 opens the window above it, on rows 1 to 18. Column 70 moves the left edge
  // to 59, so the 21 columns end at 79. Columns 1 and 0 both put the left edge at 1.
  for (Case c : {Case{20, 70, 1, 18, 59}, Case{13, 1, 14, 24, 1}, Case{2, 0, 3, 24, 1}}) {
    SCOPED_TRACE(c.row);
    // The dry script is cleared so each case gets its own Esc and snapshot.
    dry_script() = DryScript{};
    when_dry({KEY_ESC});
    std::string name;
    select(name, c.row, c.column, 10);
    const Snapshot& s = snapshots().at(0);
    EXPECT_EQ(static_cast<uint8_t>(s.row(c.top)[c.left - 1]), 0xC9);
    EXPECT_EQ(static_cast<uint8_t>(s.row(c.bottom)[c.left - 1]), 0xC8);
  }
}

TEST_F(FileListTest, NothingToListGivesFive) {
  std::string name;
  when_dry({KEY_ESC});
  std::string alpha = "ALPHA";
  // ALPHA holds nothing, yet the list still shows .., so it opens and Esc leaves.
  EXPECT_EQ(select(alpha), SELECT_LEFT) << "an empty subdirectory still lists ..";
  testing::TempTree bare;  // a drive whose root holds no subdirectory and no .TAL file
  bare.file("x.dat");
  // A blank name lists the root of the new tree, which has no subdirectory and no .TAL file, so no
  // list is shown.
  EXPECT_EQ(select(name), SELECT_EMPTY_LIST);
}

}  // namespace
}  // namespace tvor
