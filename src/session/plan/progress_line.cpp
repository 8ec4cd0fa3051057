/*
 * Formats progress lines and writes them to standard error. start opens a timed phase. update
 * stores the count and, on a terminal, redraws the line after a carriage return, followed by an
 * erase-to-end-of-line escape. finish writes the phase's closing line with its elapsed time. end
 * adds the total time measured from construction. When not on a terminal, only the finish and end
 * lines are written.
 */
#include "session/plan/progress_line.h"

#include <cstdio>

#include "runtime/dos/file_services.h"

namespace tvor {
namespace {

constexpr double REDRAW_SECONDS = 0.1;

std::string minutes_and_seconds(double seconds) {
  // Rounds to whole seconds: 125.6 becomes 126, shown as "2:06".
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

std::string ProgressLine::line(const std::string& phase, uint32_t done, uint32_t total,
                               double seconds, bool finished) {
  // A zero total counts as 100%. The 64-bit product keeps done*100 from overflowing; 50,000,000 of
  // 100,000,000 gives 50.
  const unsigned percent =
      total == 0 ? 100u : static_cast<unsigned>(static_cast<uint64_t>(done) * 100 / total);
  std::string text = "tvor: " + phase + ": " + std::to_string(done) + " of " +
                     std::to_string(total) + " (" + std::to_string(percent) + "%)";
  // Rate and time left appear only once time has passed and records are done. For example, 3000 of
  // 10000 after 2 s gives "1500/s", and 7000/1500 ≈ 4.67 s rounds to "0:05 left".
  const double rate = seconds > 0 ? done / seconds : 0;
  if (rate > 0) text += ", " + std::to_string(static_cast<uint64_t>(rate)) + "/s";
  if (finished) {
    char took[32];
    std::snprintf(took, sizeof took, ", %.1f s", seconds);
    text += took;
  } else if (rate > 0 && done < total) {
    text += ", " + minutes_and_seconds((total - done) / rate) + " left";
  }
  return text;
}

double ProgressLine::seconds_since(Clock::time_point t) const {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void ProgressLine::write(const std::string& text) {
  write_text(2, text);
}

void ProgressLine::start(const std::string& phase, uint32_t total) {
  // A phase still open is closed first so its closing line is not lost.
  if (active_) finish();
  active_ = true;
  phase_ = prefix_ + phase;
  total_ = total;
  done_ = 0;
  phase_start_ = Clock::now();
  last_drawn_ = Clock::time_point{};
  if (terminal_) {
    write("\r" + line(phase_, 0, total_, 0, false) + "\x1b[K");
    drawn_ = true;
    last_drawn_ = Clock::now();
  }
}

void ProgressLine::update(uint32_t done) {
  if (!active_) return;
  done_ = done;
  if (!terminal_) return;
  const Clock::time_point now = Clock::now();
  // Redraws at most every REDRAW_SECONDS. The count is still stored, so finish shows the latest
  // value.
  if (std::chrono::duration<double>(now - last_drawn_).count() < REDRAW_SECONDS) return;
  last_drawn_ = now;
  write("\r" + line(phase_, done_, total_, seconds_since(phase_start_), false) + "\x1b[K");
  drawn_ = true;
}

void ProgressLine::finish() {
  if (!active_) return;
  active_ = false;
  const std::string text = line(phase_, done_, total_, seconds_since(phase_start_), true);
  // On a terminal the closing line overwrites the redrawn one; elsewhere it is the phase's only
  // line.
  write((terminal_ ? "\r" + text + "\x1b[K" : text) + "\n");
  drawn_ = false;
}

void ProgressLine::end() {
  // finish does nothing when no phase is open, so end still writes the total.
  finish();
  char text[64];
  std::snprintf(text, sizeof text, "tvor: done in %.1f s\n", seconds_since(run_start_));
  write(text);
}

}  // namespace tvor
