#include "platform/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/host_env.h"
#include "platform/signals.h"

namespace tvor {

namespace {

// Written once at set-up and read by signal handlers: plain statics, no locks.
struct termios g_saved_modes;
struct termios g_raw_modes;
volatile sig_atomic_t g_modes_saved = 0;
volatile sig_atomic_t g_output_set_up = 0;
volatile sig_atomic_t g_set_up = 0;
// The picture goes on the terminal's alternate screen: asked for before the
// set-up, in force from it until the restore.
volatile sig_atomic_t g_alternate_wanted = 0;
volatile sig_atomic_t g_alternate = 0;
// A set-up after the terminal was given back: what it shows is not the last
// frame sent.
volatile sig_atomic_t g_fresh = 0;

// Cursor hidden, modifyOtherKeys on, kitty keyboard flags 1 (disambiguate) and
// 4 (alternate keys) pushed, then the kitty flags queried (the answer tells the
// key decoder that a lone Esc needs no delay).
constexpr char kSetUpOutput[] = "\x1b[?25l\x1b[>4;1m\x1b[>5u\x1b[?u";
// The reverse: kitty flags popped, modifyOtherKeys off, colours reset, the
// terminal's own cursor shape, cursor shown.
constexpr char kRestoreOutput[] = "\x1b[<u\x1b[>4m\x1b[0m\x1b[0 q\x1b[?25h";
// The alternate screen on (the cursor saved, the screen cleared) and off
// again (the picture and cursor of before it back).
constexpr char kEnterAlternate[] = "\x1b[?1049h";
constexpr char kLeaveAlternate[] = "\x1b[?1049l";

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

bool terminal_input_is_tty() { return ::isatty(STDIN_FILENO) == 1; }
bool terminal_output_is_tty() { return ::isatty(STDOUT_FILENO) == 1; }
bool terminal_error_is_tty() { return ::isatty(STDERR_FILENO) == 1; }

int terminal_set_up() {
  if (g_set_up) return 0;
  bool in_tty = terminal_input_is_tty();
  bool out_tty = terminal_output_is_tty();
  if (!in_tty && !out_tty) return -1;
  if (in_tty && ::tcgetattr(STDIN_FILENO, &g_saved_modes) == 0) {
    struct termios raw = g_saved_modes;
    // Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-Z are keys of the program; Enter stays CR
    // so that Ctrl-J (LF) can stand for Ctrl-Enter.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_raw_modes = raw;
    g_modes_saved = 1;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  }
  if (out_tty) {
    g_output_set_up = 1;
    g_alternate = g_alternate_wanted;
    if (g_alternate) write_all(STDOUT_FILENO, kEnterAlternate, sizeof kEnterAlternate - 1);
    write_all(STDOUT_FILENO, kSetUpOutput, sizeof kSetUpOutput - 1);
  }
  g_set_up = 1;
  g_fresh = 1;
  install_terminal_signals();
  return 0;
}

void terminal_restore() {
  if (!g_set_up) return;
  if (g_output_set_up) {
    write_all(STDOUT_FILENO, kRestoreOutput, sizeof kRestoreOutput - 1);
    if (g_alternate) write_all(STDOUT_FILENO, kLeaveAlternate, sizeof kLeaveAlternate - 1);
  }
  if (g_modes_saved) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_modes);
  g_set_up = 0;
}

void terminal_use_alternate_screen(bool on) { g_alternate_wanted = on ? 1 : 0; }

bool terminal_is_set_up() { return g_set_up != 0; }

void terminal_write(std::string_view bytes) { write_all(STDOUT_FILENO, bytes.data(), bytes.size()); }

int terminal_read(uint8_t* buffer, size_t size, int timeout_ms) {
  struct pollfd pfd = {STDIN_FILENO, POLLIN, 0};
  int ready = ::poll(&pfd, 1, timeout_ms);
  if (ready < 0) return errno == EINTR ? -2 : -1;
  if (ready == 0) return 0;
  ssize_t n = ::read(STDIN_FILENO, buffer, size);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? -2 : -1;
  if (n == 0) return -1;
  return static_cast<int>(n);
}

bool terminal_size(int& columns, int& rows) {
  struct winsize ws;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

bool terminal_take_redraw() {
  const bool fresh = g_fresh != 0;
  g_fresh = 0;
  if (!signal_redraw_pending()) return fresh;
  signal_redraw_clear();
  return true;
}

int terminal_escape_delay() {
  if (const auto text = host_env("ESCDELAY"); text && !text->empty()) {
    char* end = nullptr;
    long value = std::strtol(text->c_str(), &end, 10);
    if (end != text->c_str() && value >= 0 && value <= 10000) return static_cast<int>(value);
  }
  return 25;
}

// Set up again after a suspension; called from the SIGTSTP handler once the
// process runs again.
void terminal_resume_after_stop() {
  if (g_modes_saved) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_raw_modes);
  if (g_output_set_up) {
    if (g_alternate) write_all(STDOUT_FILENO, kEnterAlternate, sizeof kEnterAlternate - 1);
    write_all(STDOUT_FILENO, kSetUpOutput, sizeof kSetUpOutput - 1);
  }
  g_set_up = 1;
}

}  // namespace tvor
