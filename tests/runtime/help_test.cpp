// A stay in help with scripted keys on the in-memory screen: walking topics
// and back, the history, the error windows, keys handed back to the key
// filter, and the screen given back exactly.
#include "runtime/help/help.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../platform/temp_tree.h"
#include "help_files.h"
#include "runtime/help/help_context.h"
#include "runtime/memory/far_pool.h"
#include "runtime/screen/key_codes.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/sound.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {
namespace {

// The whole grid: characters, then attributes, row by row.
std::string grid() {
  // Each row gives its text followed by its 80 attribute bytes, so the tests find cell (r, c)'s
  // attribute at (r - 1) * 160 + 80 + c - 1.
  std::string g;
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    g += screen_row_text(r);
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) g += static_cast<char>(screen_attribute_at(r, c));
  }
  return g;
}

// Keys given one at a time when help waits for one; the screen is taken
// before each key. Once the keys are used up, Esc.
struct KeyDriver {
  std::vector<uint16_t> keys;
  size_t next = 0;
  // One snapshot is taken per key help asks for, including the Esc handed out after the script
  // runs out. So screens[i] is what was shown when key i was read.
  std::vector<std::string> screens;  // 25 rows of text each, joined by '\n'
  std::vector<std::string> grids;
};
// The driver is global because next_key takes no context; SetUp resets it.
KeyDriver g_driver;

// SetUp empties the key script and installs this as the end-of-input handler, so every key help
// reads passes through here.
uint16_t next_key() {
  std::string text;
  for (int r = 1; r <= SCREEN_ROWS; ++r) text += screen_row_text(r) + "\n";
  g_driver.screens.push_back(text);
  g_driver.grids.push_back(grid());
  if (g_driver.next < g_driver.keys.size()) return g_driver.keys[g_driver.next++];
  // This Esc fallback ends help even when a script has too few keys.
  return KEY_ESC;
}

uint16_t g_filtered = 0;
// Records the key handed over and returns 0x1234. The filter test expects show_help to return that
// same value.
uint16_t recording_filter(uint16_t key) {
  g_filtered = key;
  return 0x1234;
}

// VOREN's hotspots lead to FILSEL, OWNER, MISSING and RETURN; no topic is written for MISSING or
// RETURN. FILSEL leads to LBLWIND, a link screen whose Enter and PgDn go to OWNER.
std::vector<uint8_t> sample_help_file() {
  using testing::TopicSpec;
  TopicSpec voren{"VOREN",
                  {"+--------------------+", "| VOREN topic        |", "| File list          |",
                   "| Owner IDs          |", "| Missing one        |", "| Return             |",
                   "+--------------------+"}};
  // The hotspots are rows 3 to 6 at column 3 of the 22-wide window. Their lengths span the words,
  // for example 9 for "File list".
  voren.hotspots = {
      {3, 3, 9, "FILSEL"}, {4, 3, 9, "OWNER"}, {5, 3, 11, "MISSING"}, {6, 3, 6, "RETURN"}};
  TopicSpec filsel{"FILSEL",
                   {"+------------+", "| FILSEL topic|", "| Labels     |", "+------------+"}};
  filsel.hotspots = {{3, 3, 6, "LBLWIND"}};
  TopicSpec lblwind{"LBLWIND",
                    {"+-------------+", "| LBLWIND topic|", "| next         |", "+-------------+"}};
  lblwind.link = "OWNER";
  TopicSpec owner{"OWNER", {"+-----------+", "| OWNER topic|", "+-----------+"}};
  return testing::make_help_file({voren, filsel, lblwind, owner});
}

bool shows(const std::string& screen, const char* text) {
  return screen.find(text) != std::string::npos;
}

class HelpTest : public ::testing::Test {
 protected:
  // Resets the shared settings, pool and screen, then routes input to next_key. The help file name
  // "TVOR" is given without an extension.
  void SetUp() override {
    runtime_settings() = RuntimeSettings{};
    runtime_settings().sound_on = false;
    init_far_pool(1u << 20);
    reset_screen();
    setenv("TVOR_PATH", "C:\\PATHDIR", 1);
    end_script();
    script_keys({});
    set_end_of_input_handler(next_key);
    g_driver = KeyDriver{};
    g_filtered = 0;
    set_help_file("TVOR");
    // Each row gets 0xB1 characters in an attribute equal to its row number, so any cell left
    // unrestored changes grid().
    for (int r = 1; r <= SCREEN_ROWS; ++r)
      put_text(std::string(80, static_cast<char>(0xB1)).c_str(), r, 1, 80, static_cast<uint8_t>(r),
               TF_ATTR);
    // The field beside which help opens is at row 5, column 29.
    put_text("Source File:", 5, 17, 0, 0x1E, TF_ATTR);
  }
  // Restores every global SetUp or a test changed, so one test's state does not leak into the
  // next.
  void TearDown() override {
    end_script();
    set_end_of_input_handler(nullptr);
    unsetenv("TVOR_PATH");
    runtime_settings() = RuntimeSettings{};
    help_context() = HelpContext{};
  }
  void write_help(const std::vector<uint8_t>& bytes, const std::string& where = "TVOR.HLP") {
    tree.file(where, std::string(bytes.begin(), bytes.end()));
  }
  // Runs help on `topic` with the keys; checks that the screen comes back.
  int run(const std::string& topic, std::vector<uint16_t> keys) {
    g_driver.keys = std::move(keys);
    std::string before = grid();
    // The help area is row 5, column 29, 36 columns wide. The result is 0, or the key filter's
    // value when a function key leaves help.
    int result = show_help(5, 29, 36, topic);
    EXPECT_EQ(grid(), before) << "the screen is given back exactly";
    return result;
  }
  // Returns an empty string past the last snapshot, so shows() fails instead of indexing out of
  // range.
  const std::string& screen(size_t i) {
    static const std::string none;
    return i < g_driver.screens.size() ? g_driver.screens[i] : none;
  }
  testing::TempTree tree;
};

// Enter opens FILSEL, Enter opens LBLWIND, PgDn follows the link to OWNER, and three PgUps walk
// back to VOREN. The fourth PgUp finds no history.
TEST_F(HelpTest, ThreeTopicsDeepAndBackWithPgUp) {
  write_help(sample_help_file());
  EXPECT_EQ(run("voren",
                {KEY_ENTER, KEY_ENTER, KEY_PGDN, KEY_PGUP, KEY_PGUP, KEY_PGUP, KEY_PGUP, KEY_ESC}),
            0);
  const char* expect[] = {"VOREN topic",   "FILSEL topic", "LBLWIND topic", "OWNER topic",
                          "LBLWIND topic", "FILSEL topic", "VOREN topic",   "VOREN topic"};
  // Eight keys make eight snapshots, each taken before its key.
  ASSERT_EQ(g_driver.screens.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(shows(screen(i), expect[i])) << i << "\n" << screen(i);
  EXPECT_FALSE(shows(screen(1), "VOREN topic")) << "one window at a time";
  EXPECT_EQ(g_driver.grids[7], g_driver.grids[6]) << "a fourth PgUp does nothing";
}

TEST_F(HelpTest, WindowBesideTheFieldAndTheChosenHotspotRemembered) {
  write_help(sample_help_file());
  // 'o' picks "Owner IDs"; back on VOREN it is still the one chosen.
  run("VOREN", {'o', KEY_ENTER, KEY_PGUP, KEY_ESC});
  ASSERT_EQ(g_driver.screens.size(), 4u);
  // Right of the field (column 29 + 36) when it fits: 22 wide ends at 86, so
  // left of it (column 29 - 22), below row 5.
  EXPECT_EQ(screen(0).substr(5 * 81 + 6, 22), "+--------------------+");
  auto selected = [](const std::string& g, int row, int column) {
    return static_cast<uint8_t>(g[static_cast<size_t>((row - 1) * 160 + 80 + column - 1)]);
  };
  // The window's top row is 6, so the hotspots lie at rows 8 to 11, column 9.
  EXPECT_EQ(selected(g_driver.grids[0], 8, 9), 0x79) << "the first hotspot is current at first";
  EXPECT_EQ(selected(g_driver.grids[1], 9, 9), 0x79);
  EXPECT_EQ(selected(g_driver.grids[1], 8, 9), 0x1F);
  EXPECT_TRUE(shows(screen(2), "OWNER topic"));
  EXPECT_EQ(selected(g_driver.grids[3], 9, 9), 0x79) << "the hotspot last chosen there";
}

TEST_F(HelpTest, MovingBetweenHotspots) {
  write_help(sample_help_file());
  // Down, Down, End, Home, Up (from the first: the farthest down), Tab
  // (from the last round to the first), Shift-Tab, 'x' (no such letter).
  run("VOREN",
      {KEY_DOWN, KEY_DOWN, KEY_END, KEY_HOME, KEY_UP, KEY_TAB, KEY_SHIFT_TAB, 'x', KEY_ESC});
  // grids[i] is taken before key i. From 8 the keys give Down 9, Down 10, End 11, Home 8, Up 11,
  // Tab 8, Shift-Tab 11, and 'x' leaves 11.
  const int expect_row[] = {8, 9, 10, 11, 8, 11, 8, 11, 11};
  ASSERT_EQ(g_driver.grids.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    int found = 0;
    for (int row = 8; row <= 11; ++row)
      if (static_cast<uint8_t>(g_driver.grids[i][static_cast<size_t>((row - 1) * 160 + 80 + 8)]) ==
          0x79)
        found = row;
    EXPECT_EQ(found, expect_row[i]) << "after key " << i;
  }
}

TEST_F(HelpTest, F1InsideHelpGoesBackToTheFirstTopic) {
  write_help(sample_help_file());
  uint32_t tones = tones_requested();
  // Shift-F1 on the first screen stays put with a tone. Two Enters reach LBLWIND, then F1 returns
  // to VOREN without a tone and empties the history.
  run("VOREN", {key_shift_f(1), KEY_ENTER, KEY_ENTER, KEY_F1, KEY_PGUP, KEY_ESC});
  EXPECT_EQ(tones_requested() - tones, 1u) << "only F1 on the first screen sounds the error tone";
  ASSERT_EQ(g_driver.screens.size(), 6u);
  EXPECT_TRUE(shows(screen(1), "VOREN topic")) << "F1 with an empty history stays";
  EXPECT_TRUE(shows(screen(3), "LBLWIND topic"));
  EXPECT_TRUE(shows(screen(4), "VOREN topic"));
  EXPECT_EQ(g_driver.grids[5], g_driver.grids[4]) << "the history was emptied";
}

TEST_F(HelpTest, HotspotToAMissingTopicShowsTheErrorWindowAndComesBack) {
  write_help(sample_help_file());
  // Two Downs choose the MISSING hotspot and Enter shows the error window in its place. The first
  // Esc closes that window, and VOREN shows again before the last Esc.
  run("VOREN", {KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_ESC, KEY_ESC});
  ASSERT_EQ(g_driver.screens.size(), 5u);
  EXPECT_TRUE(shows(screen(3), "No help for this topic can be found")) << screen(3);
  EXPECT_FALSE(shows(screen(3), "VOREN topic"));
  EXPECT_TRUE(shows(screen(4), "VOREN topic"));
}

TEST_F(HelpTest, ReturnTopicLeavesQuietly) {
  write_help(sample_help_file());
  // End chooses the Return hotspot; Enter on it ends help after only two keys.
  run("VOREN", {KEY_END, KEY_ENTER});
  EXPECT_EQ(g_driver.screens.size(), 2u) << "no error window";
  // The topic name matches regardless of case. RETURN shows nothing and asks for no key, so the
  // count stays 2.
  EXPECT_EQ(show_help(1, 1, 1, "return"), 0);
  EXPECT_EQ(g_driver.screens.size(), 2u) << "nothing shown for RETURN";
}

// Each error window asks for one key and then help ends, with the screen still given back by
// run().
TEST_F(HelpTest, ErrorWindows) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* topic;
    const char* message;
  };
  std::vector<uint8_t> wrong_signature = sample_help_file();
  wrong_signature[0] ^= 1;
  std::vector<uint8_t> damaged_stream = sample_help_file();
  // After sorting, FILSEL is the first record, at offset 6. Byte 6 + 7 is the high byte of its
  // first stream length.
  damaged_stream[6 + 7] = 80;  // FILSEL, the first record: its streams are now too short
  const Case cases[] = {
      {"no help file", {}, "VOREN", "No help is available"},
      {"wrong signature", wrong_signature, "VOREN", "No help is available"},
      {"unknown topic", sample_help_file(), "NOSUCH", "No help for this topic can be found"},
      {"damaged stream", damaged_stream, "FILSEL", "No help for this topic can be found"},
  };
  for (const Case& c : cases) {
    // The name is set again and the old file removed each time, so the case without a file really
    // finds none.
    set_help_file("TVOR.HLP");
    std::remove(tree.host("TVOR.HLP").c_str());
    if (!c.file.empty()) write_help(c.file);
    g_driver = KeyDriver{};
    run(c.topic, {KEY_ENTER});
    ASSERT_EQ(g_driver.screens.size(), 1u) << c.name;
    EXPECT_TRUE(shows(screen(0), c.message)) << c.name << "\n" << screen(0);
    // Row 10 of a 40-column window at column 20, in the message colour.
    EXPECT_EQ(static_cast<uint8_t>(g_driver.grids[0][9 * 160 + 80 + 20]), 0x4F) << c.name;
  }
}

// The second run finds the file gone after the first run loaded it. Its message differs from "No
// help is available" for a file that was never there.
TEST_F(HelpTest, HelpFileThatVanishedAfterLoading) {
  write_help(sample_help_file());
  run("OWNER", {KEY_ESC});
  std::remove(tree.host("TVOR.HLP").c_str());
  g_driver = KeyDriver{};
  run("OWNER", {KEY_ESC});
  EXPECT_TRUE(shows(screen(0), "Help file cannot be found")) << screen(0);
}

// With a filter installed, F5 leaves help and returns the filter's value, and the filter stays
// installed. Without one, F5 sounds the error tone and help keeps asking for keys.
TEST_F(HelpTest, FunctionKeysGoToTheFilterThatWasActive) {
  write_help(sample_help_file());
  install_key_filter(recording_filter);
  EXPECT_EQ(run("VOREN", {key_f(5)}), 0x1234);
  EXPECT_EQ(g_filtered, key_f(5));
  EXPECT_EQ(runtime_settings().key_filter, &recording_filter) << "the filter is given back";
  install_key_filter(nullptr);
  g_driver = KeyDriver{};
  uint32_t tones = tones_requested();
  EXPECT_EQ(run("VOREN", {key_f(5), KEY_ESC}), 0);
  EXPECT_EQ(g_driver.screens.size(), 2u) << "without a filter F5 stays in help";
  EXPECT_EQ(tones_requested() - tones, 1u) << "with the error tone";
}

TEST_F(HelpTest, ContextHelpFallsBackToTheFormNameAndFindsTheFileOnThePath) {
  write_help(sample_help_file(), "PATHDIR/TVOR.HLP");
  // A topic of all blanks makes help use the name VOREN. The file exists only under PATHDIR, which
  // SetUp put in TVOR_PATH.
  help_context() = HelpContext{"        ", "VOREN", 5, 29, 36};
  g_driver.keys = {KEY_ESC};
  EXPECT_EQ(show_context_help(), 0);
  ASSERT_EQ(g_driver.screens.size(), 1u);
  EXPECT_TRUE(shows(screen(0), "VOREN topic")) << screen(0);
  // The lower-case name still finds OWNER.
  help_context().topic = "owner";
  g_driver = KeyDriver{};
  show_context_help();
  EXPECT_TRUE(shows(screen(0), "OWNER topic")) << screen(0);
}

TEST_F(HelpTest, SetHelpFileAddsTheExtension) {
  // Trailing blanks are dropped and .HLP is added. A name that already has an extension keeps it.
  set_help_file("HELP\\OTHER  ");
  EXPECT_EQ(help_file_name(), "HELP\\OTHER.HLP");
  set_help_file("MINE.TXT");
  EXPECT_EQ(help_file_name(), "MINE.TXT");
}

}  // namespace
}  // namespace tvor
