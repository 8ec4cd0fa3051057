// Signal handling for a program that owns the terminal: every signal that ends
// the program puts the terminal back first; suspend and resume put it back and
// set it up again.
#pragma once

namespace tvor {

// Installs the handlers (SIGINT, SIGTERM, SIGHUP, SIGQUIT, fatal signals,
// SIGTSTP, SIGCONT, SIGWINCH).
void install_terminal_signals();

// Puts the default actions back.
void remove_terminal_signals();

// Set from the SIGCONT and SIGWINCH handlers; cleared by terminal_take_redraw.
bool signal_redraw_pending();
void signal_redraw_clear();

}  // namespace tvor
