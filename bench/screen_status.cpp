// A status text updated for every record of a long run, drawn on a terminal
// (a pseudo-terminal whose other side is drained), against the same updates
// on the grid alone (no terminal). The presenter sends at most about 30
// frames a second, so the terminal must add little to the grid's cost.
// Usage: bench_screen_status <records>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/terminal.h"
#include "runtime/screen/screen.h"
#include "runtime/startup/runtime_settings.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double status_loop(long records) {
  auto t0 = std::chrono::steady_clock::now();
  char text[32];
  for (long i = 1; i <= records; ++i) {
    std::snprintf(text, sizeof text, "Record %ld", i);
    tvor::put_text(text, 24, 17, 20, 0x1F, tvor::TF_ATTR | tvor::TF_PAD_BLANK);
  }
  tvor::screen_refresh();
  return seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  long records = std::atol(argv[1]);
  int report = dup(STDOUT_FILENO);

  // The anchor: the grid alone.
  double grid = status_loop(records);

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) return 1;
  std::atomic<long> bytes{0};
  std::thread drain([&] {
    char buffer[65536];
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0) bytes += n;
  });
  dup2(slave, STDOUT_FILENO);
  setenv("TERM", "xterm-256color", 1);
  tvor::runtime_settings().console_wanted = true;
  tvor::reset_screen();
  double terminal = status_loop(records);
  tvor::terminal_restore();
  dup2(report, STDOUT_FILENO);
  close(slave);
  close(master);
  drain.join();

  dprintf(report,
          "screen_status: %ld status updates on a terminal: %.3f s, %ld bytes sent; anchor the grid alone: "
          "%.3f s; ratio %.2f (target < 1.5)\n",
          records, terminal, bytes.load(), grid, grid > 0 ? terminal / grid : 0.0);
  return 0;
}
