// The plan's window on the mapping screen: its lines cut to the window's
// width without losing a word, scrolled with the pick list's keys, closed
// with Esc or F3, and the screen under it given back cell for cell.
#include "session/screens/plan_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_feeder.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/runtime_settings.h"
#include "session/screens/main_window.h"

namespace tvor {
namespace {

TEST(PlanWindow, LinesAreCutToTheWidth) {
  struct Case {
    const char* what;
    std::string line;
    int width;
    std::vector<std::string> expected;
  };
  const std::string field_line =
      "  NAME             from NAME              STRING(10) to STRING(4)        2 records change";
  const std::string flags_line =
      "             records converted yes, memos converted yes, memos copied no, memos kept "
      "by link no, key changed no";
  const Case cases[] = {
      {"a line that fits stays",
       "Records    : 6 (1 deleted record apart)",
       74,
       {"Records    : 6 (1 deleted record apart)"}},
      {"a table's last column goes flush right",
       field_line,
       74,
       {"  NAME             from NAME              STRING(10) to STRING(4)",
        std::string(58, ' ') + "2 records change"}},
      {"words go on indented four more than the line",
       flags_line,
       74,
       {"             records converted yes, memos converted yes, memos copied no,",
        "                 memos kept by link no, key changed no"}},
      {"a column too long for a line of its own goes on as words",
       "A  bbb ccc ddd eee",
       8,
       {"A  bbb", "    ccc", "    ddd", "    eee"}},
      {"a label's gap is no column",
       "Space      : 2340 bytes needed (data 542, memos 774), 75153186816 bytes free",
       60,
       {"Space      : 2340 bytes needed (data 542, memos 774),", "    75153186816 bytes free"}},
      {"a word wider than the line is cut",
       std::string(30, 'x'),
       12,
       {std::string(12, 'x'), "    " + std::string(8, 'x'), "    " + std::string(8, 'x'),
        "    xx"}},
      {"blanks at the end are no line of their own", "abc   ", 4, {"abc"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = wrap_plan_line(c.line, c.width);
    EXPECT_EQ(lines, c.expected) << c.what;
    for (const std::string& line : lines)
      EXPECT_LE(line.size(), static_cast<size_t>(c.width)) << c.what;
  }
}

class PlanWindowGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_settings() = RuntimeSettings{};
    runtime_settings().sound_on = false;
    reset_screen();
    draw_main_window();
    put_text("mapping line", 15, 20, 0, 0x1E, TF_ATTR);
    before = cells();
  }
  void TearDown() override { runtime_settings() = RuntimeSettings{}; }
  // Every cell, character and attribute.
  static std::string cells() {
    std::string all;
    for (int r = 1; r <= SCREEN_ROWS; ++r)
      for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
        all += static_cast<char>(screen_char_at(r, c));
        all += static_cast<char>(screen_attribute_at(r, c));
      }
    return all;
  }
  int show(std::initializer_list<uint16_t> keys) {
    feeder = testing::KeyFeeder{};
    feeder.keys = keys;
    feeder.at_end = KEY_CTRL_Q;  // would leave the list: the test's keys must have closed it
    testing::ScopedKeyFeeder scope(feeder);
    return show_plan_window(text);
  }
  // Row `row` of the screen seen before key i.
  std::string row(size_t i, int row) const {
    return feeder.screens.at(i).at(static_cast<size_t>(row - 1));
  }

  std::string before;
  std::string text;
  testing::KeyFeeder feeder;
};

TEST_F(PlanWindowGrid, ScrollsAndGivesTheScreenBack) {
  text = "Plan of the restructure (nothing has been written)\n";
  for (int n = 1; n <= 30; ++n) text += "line " + std::to_string(n) + "\n";
  text += "Caf\xC3\xA9 \xC2\xA3 \xE2\x82\xAC\n";  // UTF-8, as the plan prints it
  struct Case {
    const char* what;
    std::initializer_list<uint16_t> keys;
  };
  const Case cases[] = {{"Esc closes", {KEY_PGDN, KEY_PGDN, KEY_ESC}},
                        {"F3 closes", {KEY_PGDN, KEY_PGDN, key_f(3)}}};
  for (const Case& c : cases) {
    ASSERT_EQ(show(c.keys), 0) << c.what;
    ASSERT_EQ(feeder.screens.size(), 3u) << c.what << ": closed by its last key";
    EXPECT_NE(row(0, 11).find("Plan of the restructure (nothing has been written)"),
              std::string::npos)
        << c.what;
    EXPECT_EQ(row(0, 12).substr(3, 7), "line 1 ") << c.what;
    EXPECT_EQ(row(0, 22).substr(3, 7), "line 11") << c.what;
    // PgDn goes to the bottom line, then a window further on.
    EXPECT_EQ(row(2, 22).substr(3, 7), "line 22") << c.what;
    EXPECT_EQ(cells(), before) << c.what << ": the screen is given back as it was";
  }
  ASSERT_EQ(show({KEY_CTRL_PGDN, KEY_ESC}), 0);
  // Characters code page 437 has become screen characters, one it lacks "?".
  EXPECT_EQ(row(1, 22).substr(3, 8), "Caf\x82 \x9C ?");
}

}  // namespace
}  // namespace tvor
