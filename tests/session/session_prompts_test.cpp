// The session's prompts on the grid: the memo-loss prompt, the duplicate-key
// notice and the owner-ID prompt (dots only, nothing left on the screen).
#include "session/screens/session_prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "key_feeder.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/runtime_settings.h"
#include "session/screens/main_window.h"

namespace tvor {
namespace {

// Each test starts from default settings with sound off and the main window drawn, and keeps a
// text copy of the whole screen in before so it can check that a prompt puts back what it covered.
class PromptGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings are reset first, so nothing a previous test changed is still in effect when sound
    // is switched off.
    runtime_settings() = RuntimeSettings{};
    runtime_settings().sound_on = false;
    reset_screen();
    draw_main_window();
    // The snapshot is taken after the main window is drawn, so a prompt that does not restore its
    // area shows up as a difference.
    before = all_rows();
  }
  // Defaults go back so that later tests do not inherit this fixture's settings.
  void TearDown() override { runtime_settings() = RuntimeSettings{}; }
  static std::string all_rows() {
    std::string text;
    // Rows count from 1 to SCREEN_ROWS, and each row ends in a newline, so text that moves from
    // one row to the next still changes the string.
    for (int r = 1; r <= SCREEN_ROWS; ++r) text += screen_row_text(r) + "\n";
    return text;
  }
  // Pads text to 46 columns and gives the left side the extra blank when the free space is odd:
  // "Press Any Key to Continue" has 25 characters and leaves 21 free, so 11 blanks go left and 10
  // go right.
  static std::string centred46(const std::string& text) {
    std::string out(static_cast<size_t>((46 + 1 - text.size()) / 2), ' ');
    out += text;
    out.resize(46, ' ');
    return out;
  }
  std::string before;
};

TEST_F(PromptGrid, MemoLossPromptWithAndWithoutReplace) {
  struct Case {
    bool replace;
    uint16_t key;
    int result;
    const char* title;
    const char* prompt;
  };
  const Case cases[] = {
      {true, KEY_CTRL_ESC, -1, "3 of 120 Memos Will be Cleared",
       "Press Ctrl-Esc to Abort or Any Key to Continue"},
      {true, 'x', 0, "3 of 120 Memos Will be Cleared",
       "Press Ctrl-Esc to Abort or Any Key to Continue"},
      // Without replace the files already bear their names: the caller
      // ignores the answer (the datafile step tests check that).
      {false, KEY_CTRL_ESC, -1, "3 of 120 Memos Have been Cleared", "Press Any Key to Continue"},
  };
  // Each case feeds a single key and checks both the returned value and the one screen captured
  // while the prompt waited.
  for (const Case& c : cases) {
    testing::KeyFeeder feeder;
    feeder.keys = {c.key};
    {
      // The feeder is bound only inside this block, so the screen checks below run after the
      // prompt has returned.
      testing::ScopedKeyFeeder scope(feeder);
      EXPECT_EQ(memo_loss_prompt(3, 120, c.replace), c.result) << c.title;
    }
    ASSERT_EQ(feeder.screens.size(), 1u);
    const auto& rows = feeder.screens[0];
    // The captured rows count from zero, so index 10 is screen row 11.
    EXPECT_NE(rows[10].find(c.title), std::string::npos) << "title on row 11: " << rows[10];
    // Index 12 is screen row 13, and the 46 columns from index 17 are the inner width in which the
    // prompt text is centred.
    EXPECT_EQ(rows[12].substr(17, 46), centred46(c.prompt));
    EXPECT_EQ(static_cast<uint8_t>(rows[9][15]), 0xC9) << "window at row 10, column 16";
    // Corners at zero-based [9][15] and [13][64] bound rows 10 to 14 and columns 16 to 65, which
    // is 5 rows by 50 columns.
    EXPECT_EQ(static_cast<uint8_t>(rows[13][64]), 0xBC) << "5 rows, 50 columns";
    EXPECT_EQ(all_rows(), before) << "the screen comes back";
  }
}

TEST_F(PromptGrid, DuplicateNoticeNamesTheBareReportFile) {
  testing::KeyFeeder feeder;
  feeder.keys = {' '};
  {
    testing::ScopedKeyFeeder scope(feeder);
    // A full path with trailing blanks goes in, and the notice must show only the bare name with
    // its extension changed to BLD.
    duplicate_notice("D:\\ARCHIVE\\OLD\\CUSTOMER.DAT                        ");
  }
  ASSERT_EQ(feeder.screens.size(), 1u);
  const auto& rows = feeder.screens[0];
  EXPECT_NE(rows[10].find("Created Duplicate Keys"), std::string::npos);
  EXPECT_EQ(rows[11].substr(17, 46), centred46("Created CUSTOMER.BLD"));
  EXPECT_EQ(rows[12].substr(17, 46), centred46("Press Any Key to Continue"));
  EXPECT_EQ(all_rows(), before);
}

TEST_F(PromptGrid, OwnerIdPromptShowsOnlyDots) {
  struct Case {
    std::initializer_list<uint16_t> keys;
    int result;
    const char* owner;
  };
  // Enter and Down both accept the text, including an embedded blank, and return 0. Esc and Ctrl-Q
  // return -1 and leave the owner empty, even after a character was typed.
  const Case cases[] = {
      {{'s', 'e', 'c', 'r', 'e', 't', KEY_ENTER}, 0, "secret"},
      {{'a', 'b', ' ', 'c', KEY_DOWN}, 0, "ab c"},
      {{KEY_ESC}, -1, ""},
      {{'x', KEY_CTRL_Q}, -1, ""},
  };
  for (const Case& c : cases) {
    // A new FileControl for each case keeps one case's owner from carrying over to the next.
    FileControl file;
    // The prompt title names only PAY.DAT, without the drive or directory.
    file.name = "C:\\DATA\\PAY.DAT";
    testing::KeyFeeder feeder;
    feeder.keys = c.keys;
    {
      testing::ScopedKeyFeeder scope(feeder);
      EXPECT_EQ(owner_id_prompt(file, INPUT_OWNER_PROMPT), c.result) << c.owner;
    }
    EXPECT_EQ(file.owner_id, c.owner);
    ASSERT_FALSE(feeder.screens.empty());
    const auto& first = feeder.screens.front();
    EXPECT_NE(first[8].find("Owner ID required for PAY.DAT"), std::string::npos) << first[8];
    // Zero-based [10] and 13 are row 11, column 14. The label covers indexes 13 to 21, and index
    // 22 stays blank.
    EXPECT_EQ(first[10].substr(13, 9), "Owner ID:") << "row 11, column 14";
    const auto& last = feeder.screens.back();
    // The last key ends input, so for example 7 keys mean 6 typed characters. For Esc alone the
    // count is 0 and the next check compares two empty strings.
    const size_t typed = c.keys.size() - 1;
    EXPECT_EQ(last[10].substr(23, typed), std::string(typed, '.')) << "one dot per character";
    // Every captured screen is searched, not just the last one, so the typed text may never be
    // visible at any point.
    for (const auto& rows : feeder.screens)
      for (const auto& row : rows) {
        EXPECT_EQ(row.find("secret"), std::string::npos);
        EXPECT_EQ(row.find("ab c"), std::string::npos);
      }
    EXPECT_EQ(all_rows(), before) << "the screen comes back";
  }
}

}  // namespace
}  // namespace tvor
