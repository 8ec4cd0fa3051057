// The hand-over from the program entry to the session: start-up of the
// runtime, the main window (unless silent batch), the session driver.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/host_env.h"
#include "platform/host_io.h"
#include "platform/shell_block.h"
#include "platform/signals.h"
#include "runtime/help/help.h"
#include "runtime/screen/keyboard.h"
#include "runtime/startup/exit_handler.h"
#include "runtime/startup/runtime_settings.h"
#include "runtime/startup/startup.h"
#include "session/entry/label_listing.h"
#include "session/entry/program_entry.h"
#include "session/entry/restore_run.h"
#include "session/plan/plan_run.h"
#include "session/screens/key_filter.h"
#include "session/screens/main_window.h"
#include "session/steps/session_driver.h"
#include "session/steps/session_steps.h"

namespace tvor {

constexpr int PROGRAM_NUMBER = 9;

namespace {

// Fault injection for the end-to-end tests of full disks and failing writes:
// TVOR_FAULT_SPACE_LEFT=n lets writes add n more bytes (then the disk is
// full), TVOR_FAULT_WRITE_AT=n fails the n-th write, TVOR_FAULT_FSYNC_AT=n
// the n-th flush of a file or folder, TVOR_FAULT_RENAME_AT=n the n-th rename
// (TVOR_FAULT_RENAME_FROM=n the n-th and every later one),
// TVOR_FAULT_KILL_AT_RENAME=n and TVOR_FAULT_KILL_AT_FSYNC=n kill the process
// as it comes to the n-th rename or flush (a crash at that very point),
// TVOR_FAULT_UNLINK=.EXT every deletion of a file whose host name ends so,
// TVOR_FAULT_READ_ONLY=1 makes every folder a read-only file system (what
// root, who may write anywhere, cannot otherwise try), TVOR_FAULT_READ_ONLY=
// /host/path does so while that file exists,
// TVOR_FAULT_CROSS_DEVICE=1 puts every folder on a file system of its own (no
// hard link succeeds), TVOR_FAULT_FULL_UNDER=PATH puts the host folder PATH
// on a full disk. Unset, nothing changes.
void install_fault_hook() {
  auto space = host_env("TVOR_FAULT_SPACE_LEFT");
  auto write_at = host_env("TVOR_FAULT_WRITE_AT");
  auto fsync_at = host_env("TVOR_FAULT_FSYNC_AT");
  auto rename_at = host_env("TVOR_FAULT_RENAME_AT");
  auto rename_from = host_env("TVOR_FAULT_RENAME_FROM");
  auto kill_rename = host_env("TVOR_FAULT_KILL_AT_RENAME");
  auto kill_fsync = host_env("TVOR_FAULT_KILL_AT_FSYNC");
  auto unlink = host_env("TVOR_FAULT_UNLINK");
  auto read_only = host_env("TVOR_FAULT_READ_ONLY");
  auto cross_device = host_env("TVOR_FAULT_CROSS_DEVICE");
  auto full_under = host_env("TVOR_FAULT_FULL_UNDER");
  if (!space && !write_at && !fsync_at && !rename_at && !rename_from && !kill_rename &&
      !kill_fsync && !unlink && !read_only && !cross_device && !full_under)
    return;
  static FaultyHostIo faulty;
  if (space) faulty.space_left = std::strtoll(space->c_str(), nullptr, 10);
  if (write_at) faulty.fail_write_at = std::strtoull(write_at->c_str(), nullptr, 10);
  if (fsync_at) faulty.fail_fsync_at = std::strtoull(fsync_at->c_str(), nullptr, 10);
  if (rename_at) faulty.fail_rename_at = std::strtoull(rename_at->c_str(), nullptr, 10);
  if (rename_from) {
    faulty.fail_rename_at = std::strtoull(rename_from->c_str(), nullptr, 10);
    faulty.rename_fault_stays = true;
  }
  if (kill_rename) faulty.kill_at_rename = std::strtoull(kill_rename->c_str(), nullptr, 10);
  if (kill_fsync) faulty.kill_at_fsync = std::strtoull(kill_fsync->c_str(), nullptr, 10);
  if (unlink) faulty.fail_unlink_ending = *unlink;
  if (read_only) {
    faulty.read_only = *read_only == "1";
    if (!read_only->empty() && read_only->front() == '/') faulty.read_only_while = *read_only;
  }
  if (cross_device) faulty.cross_device = *cross_device == "1";
  if (full_under) faulty.full_under = *full_under;
  set_host_io(&faulty);
}

// The help file: in the development shell's product directory when the shell
// started the program, else looked for in the current directory and along PATH.
std::string help_file_for(const StartValues& start) {
  const uint8_t* block = runtime_settings().shell_block;
  if (block == nullptr) return start.help_file;
  return shell_product_dir(block) + start.help_file;
}

// Keys read from a pipe or file ran out while the program waited for one.
void say_input_ended() {
  write_error_line("standard input ended while a key was awaited");
}

}  // namespace

int run_label_listing(const std::string& source) {
  RuntimeSettings& settings = runtime_settings();
  settings.screen_off = true;
  settings.sound_on = false;
  start_runtime(PROGRAM_NUMBER);
  settings.sound_on = false;
  return list_file_labels(source);
}

int run_restore(const RunOptions& options) {
  set_break_message("tvor: interrupted; nothing was restored from " + options.restore_folder +
                    "\n");
  RuntimeSettings& settings = runtime_settings();
  settings.screen_off = true;
  settings.sound_on = false;
  install_fault_hook();
  start_runtime(PROGRAM_NUMBER);
  settings.sound_on = false;
  return restore_backup(options.restore_folder, options.force);
}

int run_all_files(StartValues& start, const RunOptions& options, const ProgramOwnerIds& owner_ids) {
  RuntimeSettings& settings = runtime_settings();
  settings.screen_off = true;  // a silent batch of every file
  settings.sound_on = false;
  install_fault_hook();
  install_break_signals();
  start_runtime(PROGRAM_NUMBER);
  settings.sound_on = false;
  return run_program(start, options, owner_ids);
}

int run_session(StartValues& start, const RunOptions& options) {
  RuntimeSettings& settings = runtime_settings();
  if (start.silent_batch) {
    // Before start-up, so that nothing it does reaches the terminal.
    settings.screen_off = true;
    settings.sound_on = false;
  }
  install_fault_hook();
  // A break (Ctrl-C, SIGTERM, SIGHUP) ends with 255 and a line that says so,
  // in every mode; the final stage guards itself against it.
  install_break_signals();
  start_runtime(PROGRAM_NUMBER);
  if (start.silent_batch) settings.sound_on = false;
  install_key_filter(session_key_filter);
  set_end_of_input_notice(say_input_ended);
  set_help_file(help_file_for(start));
  SessionState state;
  if (options.plan) return run_plan(state, start, options);
  // A backup folder that cannot take this run's backup is known before
  // anything is read or written.
  std::unique_ptr<FamilyBackup> backup;
  if (!options.backup_folder.empty()) {
    backup = std::make_unique<FamilyBackup>(options.backup_folder);
    if (backup->check() != 0) {
      write_error_line(backup->why());
      return EXIT_SESSION_FAILED;
    }
  }
  if (!options.report_file.empty() || options.progress)
    return run_reported(state, start, options, backup.get());
  RunSteps steps;
  steps.set_mapping_request(&options.mapping);
  steps.files().backup = backup.get();
  steps.take_start_values(state, start);
  if (!state.silent_batch) draw_main_window();
  const int code = run_session_driver(state, steps);
  if (code == EXIT_SESSION_FAILED && !state.silent_batch) {
    // An automatic run nobody at a terminal could take over: its message was
    // on the screen only. Once the terminal is given back it goes to
    // standard error as well.
    exit_handler();
    const std::string& why = state.messages.last_why();
    write_error_line(why.empty() ? "the automatic run stopped at a step it could not finish" : why);
  }
  return code;
}

}  // namespace tvor
