// Signal handling for a program that owns the terminal: every signal that ends
// the program puts the terminal back first; suspend and resume put it back and
// set it up again.
#pragma once

#include <string_view>

namespace tvor {

// Ctrl-C (SIGINT), SIGTERM and SIGHUP: the break. Outside a guarded stretch
// the break ends the program at once, since nothing the run has written
// needs undoing: the terminal is put back, the break message goes to standard
// error and the exit code is 255. Inside one (the final stage) it only sets
// the break request, which the work polls block by block, so that it can stop,
// delete its work files and say what became of the file.
void install_break_signals();
// The line written when a break ends the program outside a guarded stretch
// ("tvor: interrupted; C:\CUST.DAT unchanged\n"); at most 511 bytes are kept.
void set_break_message(std::string_view text);
void guard_against_break(bool on);
bool break_requested();
void clear_break_request();

// Installs the handlers (SIGINT, SIGTERM, SIGHUP, SIGQUIT, fatal signals,
// SIGTSTP, SIGCONT, SIGWINCH).
void install_terminal_signals();

// Set from the SIGCONT and SIGWINCH handlers; cleared by terminal_take_redraw.
bool signal_redraw_pending();
void signal_redraw_clear();

}  // namespace tvor
