// The critical-error dialog: a device error during a file operation (a
// read-only file system as a write-protected disk, a missing medium as not
// ready, an I/O error as a general failure) asks the user what to do.
#pragma once

#include <cstdint>

namespace tvor {

enum class ErrorAction : uint8_t { Abort, Retry, Ignore, Fail };

// What the platform hands the dialog.
struct CriticalError {
  bool disk = true;             // a disk error (else a device or the allocation table)
  bool allocation_table = false;  // a block device's in-memory allocation table is damaged
  int drive = 2;                // 0 for A
  bool writing = false;         // disk errors: during a write
  bool character_device = false;
  char device_name[9] = {};     // 8 characters, blank-padded
  int code = 12;                // the critical-error code, 0 to 12
};

// The critical-error codes the host's device errors map to.
constexpr int CRITICAL_WRITE_PROTECTED = 0;
constexpr int CRITICAL_NOT_READY = 2;
constexpr int CRITICAL_GENERAL_FAILURE = 12;

// Shows the dialog, waits for an answer and gives the screen back. Abort ends
// the program (exit code 255, the exit handler runs). With the screen off and
// no terminal, or at the end of scripted input, the answer is Fail at once.
ErrorAction critical_error_dialog(const CriticalError& error);

// The error text shown for a code (printer texts for a device named "PRN...").
const char* critical_error_text(const CriticalError& error);

}  // namespace tvor
