#include "platform/signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "platform/terminal.h"

namespace tvor {

namespace {

volatile sig_atomic_t g_redraw = 0;
volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_guarded = 0;
// The break message, kept where the handler can write it without allocating.
char g_break_text[512] = "tvor: interrupted\n";
volatile sig_atomic_t g_break_length = 18;

// Signals that end the program: the terminal is put back and the signal raised
// again with its default action, so the parent sees the real cause.
constexpr int kEndingSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The break: see install_break_signals.
constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};

void on_break_signal(int) {
  if (g_guarded) {
    g_break = 1;
    return;
  }
  const bool had_terminal = terminal_is_set_up();
  terminal_restore();
  if (had_terminal) {
    constexpr char kBottom[] = "\x1b[25;1H\r\n";
    ssize_t ignored = ::write(STDOUT_FILENO, kBottom, sizeof kBottom - 1);
    (void)ignored;
  }
  ssize_t ignored = ::write(STDERR_FILENO, g_break_text, static_cast<size_t>(g_break_length));
  (void)ignored;
  ::_exit(255);
}

void on_ending_signal(int sig) {
  terminal_restore();
  // The shell's prompt comes below the picture, not in the middle of it.
  constexpr char kBottom[] = "\x1b[25;1H\r\n";
  ssize_t ignored = ::write(STDOUT_FILENO, kBottom, sizeof kBottom - 1);
  (void)ignored;
  std::signal(sig, SIG_DFL);
  ::raise(sig);
}

void on_stop(int) {
  int saved_errno = errno;
  terminal_restore();
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &dfl, nullptr);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &mask, nullptr);
  ::raise(SIGTSTP);
  // Running again.
  struct sigaction again;
  std::memset(&again, 0, sizeof again);
  again.sa_handler = on_stop;
  sigaction(SIGTSTP, &again, nullptr);
  terminal_resume_after_stop();
  g_redraw = 1;
  errno = saved_errno;
}

void on_redraw(int) { g_redraw = 1; }

void set_handler(int sig, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

}  // namespace

void install_break_signals() {
  // A signal ignored on entry stays ignored: nohup's SIGHUP, the SIGINT of a
  // job a shell started in the background.
  for (int sig : kBreakSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    set_handler(sig, on_break_signal, 0);
  }
}

void set_break_message(std::string_view text) {
  const size_t n = text.size() < sizeof g_break_text ? text.size() : sizeof g_break_text - 1;
  g_break_length = 0;  // a break meanwhile writes nothing rather than half a line
  std::memcpy(g_break_text, text.data(), n);
  g_break_length = static_cast<sig_atomic_t>(n);
}

void guard_against_break(bool on) { g_guarded = on ? 1 : 0; }
bool break_requested() { return g_break != 0; }
void clear_break_request() { g_break = 0; }

void install_terminal_signals() {
  install_break_signals();
  for (int sig : kEndingSignals) set_handler(sig, on_ending_signal, SA_RESETHAND);
  set_handler(SIGTSTP, on_stop, 0);
  set_handler(SIGCONT, on_redraw, 0);
  set_handler(SIGWINCH, on_redraw, 0);
}

bool signal_redraw_pending() { return g_redraw != 0; }
void signal_redraw_clear() { g_redraw = 0; }

}  // namespace tvor
