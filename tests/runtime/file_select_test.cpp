/*
 * Tests select_file, which turns a typed name into a full upper-case path on drive C: and returns
 * a SELECT_ result code. A name without an extension gets the default one, and a name with its own
 * extension keeps it. A name that is blank, names a directory or holds a wildcard is passed as a
 * pattern to the ShowFileList callback instead. That callback runs with the named directory made
 * current. Afterwards the current directory and drive are the same as before the call.
 */
#include "runtime/widgets/file_select.h"

#include <gtest/gtest.h>

#include "../platform/temp_tree.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"

namespace tvor {
namespace {

TEST(FileSelect, PreparesTypedNames) {
  testing::TempTree t;
  t.file("Data/customer.dat");
  t.file("Data/prog.tal");
  t.file("Data/Sub/other.tal");
  t.dir("Empty");
  std::string start = "DATA";
  ASSERT_EQ(change_dir(start), 0);
  // Each case gives the typed name, the default extension, the expected result, the name left in
  // the field, and the pattern the list was asked for. Judging by the cases, "P*" becomes "P*.TAL"
  // and "*.DAT" keeps its extension. "1:X.DAT", "NODIR\X.DAT" and "Q:X.DAT" are left as typed,
  // while the other names come back as full paths.
  struct Case {
    const char* name;
    const char* ext;
    int result;
    const char* after;         // the name on return, blanks trimmed
    const char* list_pattern;  // the pattern a shown list received, or ""
  } cases[] = {
      {"customer", ".DAT", SELECT_CHOSEN, "C:\\DATA\\CUSTOMER.DAT", ""},
      {"CUSTOMER.DAT", ".TAL", SELECT_CHOSEN, "C:\\DATA\\CUSTOMER.DAT", ""},
      {"..\\DATA\\PROG", ".TAL", SELECT_CHOSEN, "C:\\DATA\\PROG.TAL", ""},
      {"NEWFILE", ".DAT", SELECT_NOT_FOUND, "C:\\DATA\\NEWFILE.DAT", ""},
      {"SUB\\NEW.X", ".DAT", SELECT_NOT_FOUND, "C:\\DATA\\SUB\\NEW.X", ""},
      {"BAD NAME.DAT", ".DAT", SELECT_INVALID, "C:\\DATA\\BAD NAME.DAT", ""},
      {"TOOLONGNAME", ".DAT", SELECT_INVALID, "C:\\DATA\\TOOLONGNAME", ""},
      {"1:X.DAT", ".DAT", SELECT_INVALID, "1:X.DAT", ""},
      {"NODIR\\X.DAT", ".DAT", SELECT_BAD_DIRECTORY, "NODIR\\X.DAT", ""},
      {"Q:X.DAT", ".DAT", SELECT_BAD_DIRECTORY, "Q:X.DAT", ""},
      {"", ".TAL", SELECT_LEFT, "", "*.TAL"},
      {"SUB", ".TAL", SELECT_LEFT, "SUB", "*.TAL"},
      {"C:\\EMPTY\\", ".TAL", SELECT_LEFT, "C:\\EMPTY\\", "*.TAL"},
      {"P*", ".TAL", SELECT_LEFT, "P*", "P*.TAL"},
      {"*.DAT", ".TAL", SELECT_LEFT, "*.DAT", "*.DAT"},
  };
  for (const auto& c : cases) {
    std::string pattern;
    std::string seen_dir;
    ShowFileList show = [&](const std::string& p, std::string&) {
      pattern = p;
      get_dir(0, seen_dir);
      return SELECT_LEFT;
    };
    std::string name = c.name;
    name.resize(40, ' ');
    // The field keeps its 40 characters whatever the result, so the path is blank-padded and never
    // shortened.
    EXPECT_EQ(select_file(name, c.ext, show), c.result) << c.name;
    EXPECT_EQ(name.size(), 40u) << c.name;
    std::string trimmed = name;
    rtrim(trimmed);
    EXPECT_EQ(trimmed, c.after) << c.name;
    EXPECT_EQ(pattern, c.list_pattern) << c.name;
    std::string dir;
    get_dir(0, dir);
    EXPECT_EQ(dir, "DATA") << c.name;
    EXPECT_EQ(current_drive(), 'C') << c.name;
    // With the screen off a name that needs the list is invalid.
    if (*c.list_pattern != '\0') {
      name = c.name;
      EXPECT_EQ(select_file(name, c.ext), SELECT_INVALID) << c.name;
    }
  }
}

// The callback's chosen name and result pass straight through select_file. The callback sees
// DATA\SUB as the current directory, and the root is current again afterwards.
TEST(FileSelect, ListChoiceAndItsDirectory) {
  testing::TempTree t;
  t.file("Data/Sub/other.tal");
  std::string name = "DATA\\SUB";
  std::string seen_dir;
  int r = select_file(name, ".TAL", [&](const std::string&, std::string& chosen) {
    get_dir(0, seen_dir);
    chosen = "C:\\DATA\\SUB\\OTHER.TAL";
    return SELECT_CHOSEN_CTRL;
  });
  EXPECT_EQ(r, SELECT_CHOSEN_CTRL);
  EXPECT_EQ(seen_dir, "DATA\\SUB");  // the list runs in the named directory
  EXPECT_EQ(name, "C:\\DATA\\SUB\\OTHER.TAL");
  std::string dir;
  get_dir(0, dir);
  EXPECT_EQ(dir, "");
}

}  // namespace
}  // namespace tvor
