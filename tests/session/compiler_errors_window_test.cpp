// The Compiler Errors window: its keys as a table, and the window on the grid.
#include "session/screens/compiler_errors_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_feeder.h"
#include "runtime/help/help_context.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/sound.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {
namespace {

// The window shows eight messages, so top runs from 0 to count minus 8: 4 for 12 messages, 32 for
// 40. PgDn moves eight and stops at the last top, so 25 of 40 goes to 32 rather than 33. A key
// that cannot move, such as PgDn at 4 of 12 or Down with only 5 messages, reports itself unused
// and leaves top. Esc, Ctrl+Esc and Ctrl+Q leave with choice 1, Enter and Ctrl+Enter with choice
// 2, top unchanged.
TEST(CompilerErrorsWindow, ScrollingAndLeavingKeys) {
  struct Case {
    int top;
    int count;
    uint16_t key;
    bool used;
    int new_top;
    int choice;
  };
  const Case cases[] = {
      {0, 12, KEY_PGDN, true, 4, 0},  // messages 5 to 12
      {0, 12, KEY_END, true, 4, 0},
      {4, 12, KEY_HOME, true, 0, 0},  // messages 1 to 8
      {4, 12, KEY_PGDN, false, 4, 0},
      {0, 12, KEY_UP, false, 0, 0},
      {0, 12, KEY_DOWN, true, 1, 0},
      {0, 40, KEY_PGDN, true, 8, 0},
      {20, 40, KEY_PGDN, true, 28, 0},
      {25, 40, KEY_PGDN, true, 32, 0},  // within 15 of the end: the last 8
      {32, 40, KEY_PGUP, true, 24, 0},
      {3, 40, KEY_CTRL_PGUP, true, 0, 0},
      {3, 40, KEY_CTRL_PGDN, true, 32, 0},
      {0, 5, KEY_DOWN, false, 0, 0},
      {0, 5, 'x', false, 0, 0},
      {2, 12, KEY_ESC, true, 2, 1},
      {2, 12, KEY_CTRL_ESC, true, 2, 1},
      {2, 12, KEY_CTRL_Q, true, 2, 1},
      {2, 12, KEY_CTRL_ENTER, true, 2, 2},
      {2, 12, KEY_ENTER, true, 2, 2},
  };
  for (const Case& c : cases) {
    // Choice starts at 0, so any other choice afterwards was set by the key.
    ErrorWindowState state{c.top, c.count, 0};
    EXPECT_EQ(error_window_key(state, c.key), c.used)
        << c.top << "/" << c.count << " key " << c.key;
    EXPECT_EQ(state.top, c.new_top) << c.top << "/" << c.count << " key " << c.key;
    EXPECT_EQ(state.choice, c.choice) << c.top << "/" << c.count << " key " << c.key;
  }
}

class ErrorWindowScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_settings() = RuntimeSettings{};
    runtime_settings().sound_on = false;
    reset_screen();
    for (int i = 0; i < 12; ++i) lines.push_back("LINE " + std::to_string(i + 1));
  }
  void TearDown() override {
    end_script();
    runtime_settings() = RuntimeSettings{};
  }
  static std::string line_at(int row) { return screen_row_text(row).substr(5, 68); }
  std::vector<std::string> lines;
};

// 12 messages: PgDn shows 5 to 12, End cannot move (a tone), Home shows 1 to
// 8; Enter leaves with choice 2 and the screen under the window comes back.
TEST_F(ErrorWindowScreen, TwelveMessagesPgDnEndHomeThenEnter) {
  // Text under the window's area, kept so the window is seen to restore it on leaving.
  put_text("under the window", 12, 10, 0, 0x07, TF_ATTR);
  const std::string before = screen_row_text(12);
  help_context().topic = "VOREN";
  testing::KeyFeeder feeder;
  feeder.keys = {KEY_PGDN, KEY_END, KEY_HOME, KEY_ENTER};
  // Tones are counted from here; with sound off they are still counted, and exactly one is
  // expected.
  const uint32_t tones = tones_requested();
  {
    // The feeder is removed at the end of this block, before the checks read the screen.
    testing::ScopedKeyFeeder scope(feeder);
    EXPECT_EQ(compiler_errors_window(lines), 2);
  }
  EXPECT_EQ(tones_requested() - tones, 1u) << "End at the last eight cannot move";
  EXPECT_EQ(screen_row_text(12), before) << "the screen under the window is back";
  EXPECT_EQ(help_context().topic, "VOREN");
  // One snapshot per key read: the window read four keys and returned on Enter without reading a
  // fifth.
  ASSERT_EQ(feeder.screens.size(), 4u);
  struct Shown {
    const char* first;
    const char* last;
  };
  const Shown shown[] = {
      {"LINE 1", "LINE 8"}, {"LINE 5", "LINE 12"}, {"LINE 5", "LINE 12"}, {"LINE 1", "LINE 8"}};
  for (size_t i = 0; i < 4; ++i) {
    const auto& rows = feeder.screens[i];
    // Snapshot index 9 is screen row 10 and index 16 is row 17, the first and last of the eight
    // message rows.
    EXPECT_EQ(rows[9].substr(5, 68), (shown[i].first + std::string(68, ' ')).substr(0, 68)) << i;
    EXPECT_EQ(rows[16].substr(5, 68), (shown[i].last + std::string(68, ' ')).substr(0, 68)) << i;
  }
  const auto& first = feeder.screens[0];
  EXPECT_NE(first[7].find("Compiler Errors"), std::string::npos);
  // Centred in 69 columns from column 7, an odd leftover going right.
  auto centred = [](std::string text, size_t lead) {
    text.insert(0, lead, ' ');
    text.resize(69, ' ');
    return text;
  };
  // The Esc line is 21 characters: 69 minus 21 leaves 48, so 24 lead; the Enter line is 23,
  // leaving 46, so 23 lead.
  EXPECT_EQ(first[18].substr(6, 69), centred("Press Esc to continue", 24)) << "no shell";
  EXPECT_EQ(first[19].substr(6, 69), centred("Press Enter to continue", 23));
}

// The window draws even with the screen switched off, as in a silent batch, and leaves screen_off
// true afterwards; Ctrl+Q returns 1.
TEST_F(ErrorWindowScreen, SilentBatchScreenIsSwitchedOnForTheWindowAndBack) {
  runtime_settings().screen_off = true;
  testing::KeyFeeder feeder;
  feeder.keys = {KEY_CTRL_Q};
  {
    testing::ScopedKeyFeeder scope(feeder);
    EXPECT_EQ(compiler_errors_window(lines), 1);
  }
  ASSERT_EQ(feeder.screens.size(), 1u);
  EXPECT_NE(feeder.screens[0][9].find("LINE 1"), std::string::npos) << "drawn although silent";
  EXPECT_TRUE(runtime_settings().screen_off) << "put back";
}

TEST_F(ErrorWindowScreen, WithAShellEscOffersToCorrectTheErrors) {
  // With a zeroed block set as shell_block, the Esc line offers to correct errors instead of
  // continuing; Esc still returns 1.
  uint8_t block[705] = {};
  runtime_settings().shell_block = block;
  testing::KeyFeeder feeder;
  feeder.keys = {KEY_ESC};
  {
    testing::ScopedKeyFeeder scope(feeder);
    EXPECT_EQ(compiler_errors_window(lines), 1);
  }
  ASSERT_EQ(feeder.screens.size(), 1u);
  EXPECT_NE(feeder.screens[0][18].find("Press Esc to correct errors"), std::string::npos);
}

}  // namespace
}  // namespace tvor
