// Progress of a long batch run on standard error (--progress): the phase, the
// records done of the total, the percentage, the rate and the time left. On a
// terminal one line is redrawn in place, at most ten times a second; otherwise
// one line is written when a phase ends and one at the end, so a log holds no
// flood of lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace tvor {

class ProgressLine {
 public:
  // `prefix` goes before every phase: a program run names the file
  // ("CUSTOMERS: Converting records").
  explicit ProgressLine(bool terminal, std::string prefix = {})
      : terminal_(terminal), prefix_(std::move(prefix)) {}

  // A new phase ("Converting records", "Building key file #2") over `total`
  // records; an unfinished phase before it is finished first.
  void start(const std::string& phase, uint32_t total);
  void update(uint32_t done);
  // The phase is complete: its line shows all records done.
  void finish();
  // The run ended successfully: the last line.
  void end();

  // The line for a phase at `done` of `total` after `seconds`.
  static std::string line(const std::string& phase, uint32_t done, uint32_t total, double seconds,
                          bool finished);

 private:
  using Clock = std::chrono::steady_clock;
  void write(const std::string& text);
  double seconds_since(Clock::time_point t) const;

  bool terminal_;
  std::string prefix_;
  bool active_ = false;
  bool drawn_ = false;  // a line is on the terminal without its line end
  std::string phase_;
  uint32_t total_ = 0;
  uint32_t done_ = 0;
  Clock::time_point run_start_ = Clock::now();
  Clock::time_point phase_start_{};
  Clock::time_point last_drawn_{};
};

}  // namespace tvor
