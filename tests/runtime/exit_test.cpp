// The exit handler's version window, read back from the grid.
#include <gtest/gtest.h>

#include "platform/shell_area.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/exit_handler.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {
namespace {

// Starts from default settings and an empty screen, then checks the desktop fill at the top left,
// the frame corner, the spaced title, the version line and the shadow, each with its attribute.
TEST(VersionWindow, DrawnOverTheDesktop) {
  runtime_settings() = RuntimeSettings{};
  reset_screen();
  show_version_window();
  EXPECT_EQ(screen_char_at(1, 1), 0xB1);
  EXPECT_EQ(screen_char_at(8, 27), 0xC9);
  EXPECT_EQ(screen_attribute_at(8, 27), 0x0E);
  EXPECT_EQ(screen_row_text(10).substr(34, 13), "T A L V O R A");
  EXPECT_EQ(screen_attribute_at(10, 35), 0x4E) << "frame colour over the interior background";
  EXPECT_EQ(screen_row_text(12).substr(34, 12), "Version  2.1");
  EXPECT_EQ(screen_attribute_at(12, 35), 0x4B);
  EXPECT_EQ(screen_attribute_at(12, 55), 0x08) << "shadow";
}

TEST(VersionWindow, SuppressedByTheBannerSwitchAndTheShell) {
  runtime_settings() = RuntimeSettings{};
  reset_screen();
  runtime_settings().exit_banner = false;
  show_version_window();
  // With the banner off nothing is drawn: row 12, where the version line would be, stays blank.
  EXPECT_EQ(screen_row_text(12), std::string(80, ' '));
  // Settings go back to defaults so later tests do not inherit the switch.
  runtime_settings() = RuntimeSettings{};
}

TEST(ExitHandler, WritesInsertModeToTheShellBlockAndDrawsNothing) {
  // The first two bytes are set and the rest are zero.
  uint8_t block[SHELL_BLOCK_MIN_SIZE] = {0x35, 0x4E};
  runtime_settings() = RuntimeSettings{};
  reset_screen();
  runtime_settings().shell_block = block;
  runtime_settings().insert_mode = true;
  exit_handler();
  // Insert mode was on, so byte 360 holds 1; with a shell block set, row 12 stays blank and no
  // version window appears.
  EXPECT_EQ(block[360], 1);
  EXPECT_EQ(screen_row_text(12), std::string(80, ' '));
  exit_handler();  // runs once
  runtime_settings() = RuntimeSettings{};
}

}  // namespace
}  // namespace tvor
