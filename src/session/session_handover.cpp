// The hand-over from the program entry to the session: start-up of the
// runtime, the main window (unless silent batch), the session driver.
#include <cstdlib>

#include "platform/host_env.h"
#include "platform/host_io.h"
#include "runtime/runtime_settings.h"
#include "runtime/startup.h"
#include "session/main_window.h"
#include "session/program_entry.h"
#include "session/session_driver.h"
#include "session/plan_run.h"
#include "session/session_steps.h"

namespace tvor {

constexpr int PROGRAM_NUMBER = 9;

namespace {

// Fault injection for the end-to-end tests of full disks and failing writes:
// TVOR_FAULT_SPACE_LEFT=n lets writes add n more bytes (then the disk is
// full), TVOR_FAULT_WRITE_AT=n fails the n-th write. Unset, nothing changes.
void install_fault_hook() {
  auto space = host_env("TVOR_FAULT_SPACE_LEFT");
  auto write_at = host_env("TVOR_FAULT_WRITE_AT");
  if (!space && !write_at) return;
  static FaultyHostIo faulty;
  if (space) faulty.space_left = std::strtoll(space->c_str(), nullptr, 10);
  if (write_at) faulty.fail_write_at = std::strtoull(write_at->c_str(), nullptr, 10);
  set_host_io(&faulty);
}

// Until the interactive form exists, the main window waits for the user to
// leave it with Ctrl-Q or Ctrl-Esc, which ends the session. When standard
// input ends first, the wait ends the program as a break does (exit 255).
class MainWindowSteps final : public RunSteps {
 public:
  using RunSteps::RunSteps;
  int run_form(int) override {
    wait_on_main_window();
    return -1;
  }
};

}  // namespace

int run_session(StartValues& start, const RunOptions& options) {
  RuntimeSettings& settings = runtime_settings();
  if (start.silent_batch) {
    // Before start-up, so that nothing it does reaches the terminal.
    settings.screen_off = true;
    settings.sound_on = false;
  }
  install_fault_hook();
  start_runtime(PROGRAM_NUMBER);
  if (start.silent_batch) settings.sound_on = false;
  SessionState state;
  if (options.plan) return run_plan(state, start, options);
  if (!options.report_file.empty() || options.progress) return run_reported(state, start, options);
  MainWindowSteps steps(state);
  steps.take_start_values(start);
  if (!state.silent_batch) draw_main_window();
  return run_session_driver(state, steps);
}

}  // namespace tvor
