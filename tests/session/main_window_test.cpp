// The main window as drawn at start.
#include <gtest/gtest.h>

#include "runtime/screen/screen.h"
#include "runtime/startup/runtime_settings.h"
#include "session/screens/main_window.h"

namespace tvor {
namespace {

// Checks fixed cells of the window drawn on a reset screen: the frame's corners at rows 2 and 24,
// columns 14 and 67, a shadow cell on row 25 that keeps the desktop character under its own
// attribute, the title on row 3, the separator across row 9 and the four field labels on rows 5 to
// 8.
TEST(MainWindow, FrameTitleSeparatorAndFieldTexts) {
  runtime_settings() = RuntimeSettings{};
  reset_screen();
  draw_main_window();
  EXPECT_EQ(screen_char_at(1, 1), 0xB1) << "desktop";
  EXPECT_EQ(screen_char_at(2, 14), 0xC9);
  EXPECT_EQ(screen_char_at(2, 67), 0xBB);
  EXPECT_EQ(screen_char_at(24, 14), 0xC8);
  EXPECT_EQ(screen_char_at(24, 67), 0xBC);
  EXPECT_EQ(screen_char_at(25, 15), 0xB1) << "the shadow keeps the desktop character";
  EXPECT_EQ(screen_attribute_at(25, 15), 0x08);
  EXPECT_EQ(screen_row_text(3).substr(32, 17), "The TALVORA Voren");
  EXPECT_EQ(screen_attribute_at(3, 33), 0x1F);
  EXPECT_EQ(screen_char_at(9, 14), 0xC7);
  EXPECT_EQ(screen_row_text(9).substr(14, 52), std::string(52, '\xC4'));
  EXPECT_EQ(screen_char_at(9, 67), 0xB6);
  const char* texts[] = {"Source File:", "Label      :", "Input File :", "Output File:"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(screen_row_text(5 + i).substr(16, 12), texts[i]);
    EXPECT_EQ(screen_attribute_at(5 + i, 17), 0x1B);
  }
  EXPECT_EQ(screen_attribute_at(12, 40), 0x1F);
  // A character of another attribute is written on row 12 so that clear_lower_area is seen to
  // restore both the blank and the window's attribute, while column 67 keeps its frame character.
  put_text("x", 12, 40, 1, 0x70, TF_ATTR);
  clear_lower_area();
  EXPECT_EQ(screen_char_at(12, 40), ' ');
  EXPECT_EQ(screen_attribute_at(12, 40), 0x1F);
  EXPECT_EQ(screen_char_at(12, 66), ' ');
  EXPECT_EQ(screen_char_at(12, 67), 0xBA);
}

}  // namespace
}  // namespace tvor
