/*
 * Runs the program's end at most once. register_exit_handler hands exit_handler to std::atexit
 * behind a flag, and exit_handler guards itself with g_done, so an explicit call followed by the
 * atexit call does the work once. Without a shell block it restores the start-up cursor and, when
 * exit_banner is set, draws the version window with the cursor on row 25. With a shell block it
 * writes insert mode back into the block instead. Then it refreshes the screen and restores the
 * terminal.
 */
#include "runtime/startup/exit_handler.h"

#include <cstdlib>
#include <string>

#include "platform/shell_block.h"
#include "platform/terminal.h"
#include "runtime/screen/colour_settings.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/window.h"
#include "runtime/startup/runtime_settings.h"

namespace tvor {

namespace {
bool g_registered = false;
bool g_done = false;
}  // namespace

void register_exit_handler() {
  if (g_registered) return;
  g_registered = true;
  std::atexit(exit_handler);
}

void show_version_window() {
  RuntimeSettings& settings = runtime_settings();
  if (!settings.exit_banner) return;
  const ColourSettings& c = colour_settings();
  // With no save area and WS_DESKTOP the whole screen is repainted.
  open_window(8, 27, 10, 28, nullptr, c[COLOUR_VERSION_FRAME], c[COLOUR_VERSION_INTERIOR], nullptr,
              c[COLOUR_WINDOW_STYLE] | WS_DESKTOP);
  put_text("T A L V O R A", 10, 35, 13, c[COLOUR_VERSION_FRAME], TF_KEEP_BG);
  std::string version = "Version  " TVOR_VERSION_TEXT;
  put_text(version.c_str(), 12, 35, 0, c[COLOUR_VERSION_INTERIOR], TF_ATTR);
}

void exit_handler() {
  if (g_done) return;
  g_done = true;
  RuntimeSettings& settings = runtime_settings();
  set_cursor_shape(CURSOR_OFF);
  if (settings.shell_block == nullptr) {
    set_cursor_shape(settings.startup_cursor);
    if (settings.exit_banner) {
      set_cursor(25, 1);
      show_version_window();
    }
  } else {
    settings.shell_block[SHELL_INSERT_MODE_OFFSET] = settings.insert_mode ? 1 : 0;
  }
  // The last picture goes out whole before the terminal is given back.
  if (terminal_is_set_up() || (settings.exit_banner && settings.shell_block == nullptr)) {
    if (ensure_console()) screen_refresh();
  }
  terminal_restore();
}

}  // namespace tvor
