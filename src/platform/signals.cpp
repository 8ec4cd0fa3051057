#include "platform/signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "platform/terminal.h"

namespace tvor {

namespace {

volatile sig_atomic_t g_redraw = 0;

// Signals that end the program: the terminal is put back and the signal raised
// again with its default action, so the parent sees the real cause.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                  SIGBUS, SIGFPE,  SIGILL, SIGABRT};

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

void install_terminal_signals() {
  for (int sig : kEndingSignals) set_handler(sig, on_ending_signal, SA_RESETHAND);
  set_handler(SIGTSTP, on_stop, 0);
  set_handler(SIGCONT, on_redraw, 0);
  set_handler(SIGWINCH, on_redraw, 0);
}

void remove_terminal_signals() {
  for (int sig : kEndingSignals) set_handler(sig, SIG_DFL, 0);
  set_handler(SIGTSTP, SIG_DFL, 0);
  set_handler(SIGCONT, SIG_DFL, 0);
  set_handler(SIGWINCH, SIG_DFL, 0);
}

bool signal_redraw_pending() { return g_redraw != 0; }
void signal_redraw_clear() { g_redraw = 0; }

}  // namespace tvor
