// The end of the program: every normal end (and exit code 255) runs
// exit_handler, which leaves the version window on the screen unless the
// version query was made or a parent shell waits, and puts the terminal back.
#pragma once

namespace tvor {

// Registers exit_handler to run at the end of the program (once).
void register_exit_handler();

// Cursor, version window, shell block insert mode, terminal modes. Runs once;
// later calls do nothing.
void exit_handler();

// The version window: the desktop, a framed window and "Version  2.1".
void show_version_window();

}  // namespace tvor
