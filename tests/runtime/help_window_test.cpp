// The help window: placement beside the help area, the image composed over
// the screen, hotspot looks and neighbours.
#include "runtime/help/help_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/screen/screen.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {
namespace {

HelpTopic blank_topic(int height, int width, uint8_t attribute = 0x1F, int cell_size = 2) {
  HelpTopic t;
  t.cell_size = cell_size;
  t.height = height;
  t.width = width;
  size_t cells = static_cast<size_t>(height * width);
  t.characters.assign(cells, ' ');
  t.attributes.assign(cells, attribute);
  t.flags.assign(cells, 0);
  return t;
}

TEST(HelpWindow, Placement) {
  struct Case {
    const char* name;
    int height, width;      // window
    int row, column, area;  // help area
    int top, left;
  };
  const Case cases[] = {
      {"right of and below the field", 10, 30, 5, 29, 16, 6, 45},
      {"ends exactly at column 80", 10, 36, 5, 29, 16, 6, 45},
      {"too wide for the right: left of the field", 10, 40, 5, 45, 30, 6, 5},
      {"fits neither way: centred around column 41", 10, 50, 5, 29, 36, 6, 16},
      {"too tall below: above the field", 10, 30, 20, 10, 10, 10, 20},
      {"fits neither above nor below: centred around row 13", 20, 30, 8, 10, 10, 3, 20},
      {"the whole screen", 25, 80, 1, 1, 0, 1, 1},
  };
  for (const Case& c : cases) {
    HelpTopic t = blank_topic(c.height, c.width);
    HelpPlacement at = place_help_window(t, c.row, c.column, c.area);
    EXPECT_EQ(at.top, c.top) << c.name;
    EXPECT_EQ(at.left, c.left) << c.name;
  }
  HelpTopic fixed = blank_topic(5, 20);
  fixed.fixed = true;
  fixed.top = 3;
  fixed.left = 7;
  EXPECT_EQ(place_help_window(fixed, 20, 60, 10).top, 3);
  EXPECT_EQ(place_help_window(fixed, 20, 60, 10).left, 7);
  fixed.top = 24;   // would reach row 28
  fixed.left = 75;  // would reach column 94
  HelpPlacement kept = place_help_window(fixed, 1, 1, 1);
  EXPECT_EQ(kept.top, 21) << "a fixed place is kept on the screen";
  EXPECT_EQ(kept.left, 61);
}

class HelpDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_settings() = RuntimeSettings{};
    reset_screen();
  }
  void TearDown() override { runtime_settings() = RuntimeSettings{}; }
};

TEST_F(HelpDrawTest, TwoByteImageDrawsOnlyInsideItsWindow) {
  for (int r = 1; r <= 25; ++r) put_text(std::string(80, '.').c_str(), r, 1, 80, 0x07, TF_ATTR);
  HelpTopic t = blank_topic(3, 4, 0x1E);
  t.characters[5] = 'X';
  draw_help_topic(t, {10, 20});
  EXPECT_EQ(screen_row_text(9), std::string(80, '.'));
  EXPECT_EQ(screen_row_text(11).substr(18, 6), ". X  .");
  EXPECT_EQ(screen_row_text(13), std::string(80, '.'));
  EXPECT_EQ(screen_attribute_at(11, 21), 0x1E);
  EXPECT_EQ(screen_attribute_at(11, 24), 0x07);
}

TEST_F(HelpDrawTest, OneByteTransparentCellsShowTheScreenUnderThem) {
  put_text("abcd", 5, 10, 0, 0x1E, TF_ATTR);
  HelpTopic t = blank_topic(1, 4, 0x70, 1);
  t.characters = {' ', 'Q', ' ', ' '};
  t.flags = {0x20,          // blank shows 'a', screen attribute
             0x20 | 0x04,   // 'Q' stays, screen attribute made bright
             0x20 | 0x40,   // 'c' shows through, own attribute
             0x20 | 0x02};  // 'd' with colours exchanged
  draw_help_topic(t, {5, 10});
  EXPECT_EQ(screen_row_text(5).substr(9, 4), "aQcd");
  EXPECT_EQ(screen_attribute_at(5, 10), 0x1E);
  EXPECT_EQ(screen_attribute_at(5, 11), 0x1E);  // 0x1E has intensity already
  EXPECT_EQ(screen_attribute_at(5, 12), 0x70);
  EXPECT_EQ(screen_attribute_at(5, 13), 0x69);
}

TEST_F(HelpDrawTest, TwoByteFlagsChangeAttributesOnlyOnMonochromeDisplays) {
  EXPECT_EQ(recode_help_flag(0x10), 0x04);
  EXPECT_EQ(recode_help_flag(0x20), 0x08);
  EXPECT_EQ(recode_help_flag(0x08), 0x01);
  EXPECT_EQ(recode_help_flag(0x40), 0x02);
  HelpTopic t = blank_topic(1, 2, 0x07);
  t.flags = {0x10, 0x40};  // bright; exchanged
  draw_help_topic(t, {1, 1});
  EXPECT_EQ(screen_attribute_at(1, 1), 0x07);
  EXPECT_EQ(screen_attribute_at(1, 2), 0x07);
  runtime_settings().display_class = MONO_ATTRIBUTES;
  draw_help_topic(t, {1, 1});
  EXPECT_EQ(screen_attribute_at(1, 1), 0x0F);
  EXPECT_EQ(screen_attribute_at(1, 2), 0x70);
}

TEST_F(HelpDrawTest, HotspotsTakeTheirLookAndLetterFromTheScreen) {
  HelpTopic t = blank_topic(2, 20, 0x1F);
  const char* text = "  go on   Keys      ";
  for (int i = 0; i < 20; ++i)
    t.characters[static_cast<size_t>(20 + i)] = static_cast<uint8_t>(text[i]);
  t.attributes[22] = 0x1E;
  HelpHotspotRecord a;
  a.row = 2;
  a.column = 3;
  a.length = 5;
  a.selected = HELP_FLAG_SWAP;
  std::memcpy(a.topic, "A       ", 8);
  HelpHotspotRecord b = a;
  b.column = 11;
  b.length = 4;
  b.selected = 0x71;  // a literal look
  b.hot_letter = 'y';
  t.hotspots = {a, b};
  std::vector<ScreenHotspot> shown = draw_help_topic(t, {4, 30});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].row, 5);
  EXPECT_EQ(shown[0].column, 32);
  EXPECT_EQ(shown[0].normal, 0x1E);
  EXPECT_EQ(shown[0].selected, 0x69);
  EXPECT_EQ(shown[0].hot_letter, 'G') << "the first non-blank character, upper case";
  EXPECT_EQ(shown[1].selected, 0x71);
  EXPECT_EQ(shown[1].hot_letter, 'Y');
  show_hotspot(shown[0], true);
  EXPECT_EQ(screen_attribute_at(5, 32), 0x69);
  EXPECT_EQ(screen_attribute_at(5, 36), 0x69);
  EXPECT_EQ(screen_attribute_at(5, 37), 0x1F);
  EXPECT_EQ(screen_row_text(5).substr(31, 5), "go on");
  show_hotspot(shown[0], false);
  EXPECT_EQ(screen_attribute_at(5, 32), 0x1E);
}

TEST(HelpHotspotLook, SelectedAttributes) {
  struct Case {
    uint8_t selected, normal, expect;
  } cases[] = {
      {0x71, 0x1F, 0x71},  // literal
      {0x02, 0x1E, 0x69},  // colours exchanged, intensity and blink kept
      {0x04, 0x17, 0x1F},  // made bright
      {0x08, 0x17, 0x97},  // blinking
      {0x04, 0x1F, 0x79},  // already bright: the same look would not show, so reverse video
      {0x00, 0x77, 0x70},  // reverse video of equal colours still shows nothing: a fixed look
  };
  for (const Case& c : cases) EXPECT_EQ(selected_hotspot_attribute(c.selected, c.normal), c.expect);
}

ScreenHotspot at(int row, int column, int length) {
  ScreenHotspot h;
  h.row = row;
  h.column = column;
  h.length = length;
  return h;
}

TEST(HelpHotspotLinks, Neighbours) {
  // Row 5: A B C; row 8: D under B; row 12: E far right.
  std::vector<ScreenHotspot> hs = {at(5, 10, 6), at(5, 30, 6), at(5, 50, 6), at(8, 28, 4),
                                   at(12, 70, 5)};
  link_hotspot_neighbours(hs);
  struct Expect {
    int up, down, left, right;
  } expect[] = {
      {-1, 3, 2, 1},  // A: nothing overlaps below, D is nearest there; left wraps to C
      {-1, 3, 0, 2},  // B: D overlaps it below
      {-1, 3, 1, 0},  // C: D is nearer below than E by the measure; right wraps to A
      {1, 4, 0, 1},   // D: B overlaps above; alone on its row: the nearest each way
      {2, -1, 2, 2},  // E: C nearest above and left; nothing right: the nearest overall
  };
  for (size_t i = 0; i < hs.size(); ++i) {
    EXPECT_EQ(hs[i].up, expect[i].up) << i;
    EXPECT_EQ(hs[i].down, expect[i].down) << i;
    EXPECT_EQ(hs[i].left, expect[i].left) << i;
    EXPECT_EQ(hs[i].right, expect[i].right) << i;
  }
}

}  // namespace
}  // namespace tvor
