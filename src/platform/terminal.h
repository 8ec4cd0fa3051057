// The controlling terminal: raw mode, the key-reporting modes, size, reads and
// writes. The only code that changes terminal modes; every way out of the
// program puts them back (terminal_restore, also from signal handlers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/key_decoder.h"

namespace tvor {

bool terminal_input_is_tty();
bool terminal_output_is_tty();
bool terminal_error_is_tty();  // standard error

// Puts standard input into raw mode (when it is a terminal) and, when standard
// output is a terminal, hides the cursor and asks for modifier reporting
// (modifyOtherKeys and the kitty keyboard protocol). Installs the signal
// handlers that put it all back. Returns 0, or -1 when neither side is a terminal.
int terminal_set_up();

// Puts back the terminal modes saved by terminal_set_up, switches the key
// reporting off in reverse order and shows the cursor. Leaves the picture on
// the screen. Async-signal-safe; harmless when nothing was set up.
void terminal_restore();

// Whether terminal_set_up is in force.
bool terminal_is_set_up();

// Asks that the next terminal_set_up draw on the terminal's alternate screen,
// which terminal_restore leaves again: the terminal then shows what it showed
// before. For a program that otherwise leaves the terminal alone (silent
// batch) and shows a window for a moment.
void terminal_use_alternate_screen(bool on);

// Writes all bytes to standard output (retrying short writes).
void terminal_write(std::string_view bytes);

// Reads what standard input has, waiting at most timeout_ms (-1: no limit).
// Returns the byte count, 0 on time-out, -1 at the end of input, -2 when a
// signal interrupted the wait.
int terminal_read(uint8_t* buffer, size_t size, int timeout_ms);

// The terminal's size; false when standard output is not a terminal.
bool terminal_size(int& columns, int& rows);

// Whether the terminal shows colours (terminfo "colors" of 8 or more); never
// with NO_COLOR set and not empty, nor with TERM unset or "dumb".
bool terminal_has_colours();

// The key decoder's options for this terminal: whether Backspace sends ^H,
// and the terminfo key strings the built-in forms do not know.
DecoderOptions terminal_decoder_options();

// True once after a resume (SIGCONT), a size change (SIGWINCH) or a set-up:
// the whole picture must be sent again.
bool terminal_take_redraw();

// Milliseconds a lone Esc waits for the rest of a sequence: ESCDELAY or 25.
int terminal_escape_delay();

}  // namespace tvor

namespace tvor {
// Sets the saved raw modes and key reporting again after the process was
// stopped and continued. Async-signal-safe.
void terminal_resume_after_stop();
}  // namespace tvor
