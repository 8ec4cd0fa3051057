// The hand-over from the program entry to the session: start-up of the
// runtime, the main window (unless silent batch), the session driver.
#include "runtime/runtime_settings.h"
#include "runtime/startup.h"
#include "session/main_window.h"
#include "session/program_entry.h"
#include "session/session_driver.h"
#include "session/session_steps.h"

namespace tvor {

constexpr int PROGRAM_NUMBER = 9;

namespace {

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

int run_session(StartValues& start) {
  RuntimeSettings& settings = runtime_settings();
  if (start.silent_batch) {
    // Before start-up, so that nothing it does reaches the terminal.
    settings.screen_off = true;
    settings.sound_on = false;
  }
  start_runtime(PROGRAM_NUMBER);
  if (start.silent_batch) settings.sound_on = false;
  SessionState state;
  MainWindowSteps steps(state);
  steps.take_start_values(start);
  if (!state.silent_batch) draw_main_window();
  return run_session_driver(state, steps);
}

}  // namespace tvor
