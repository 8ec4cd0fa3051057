// Shared by the file services' own files; not for other callers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_namespace.h"

namespace tvor {

// A host call failed with `result` (-errno): true when the critical-error
// handler asked to retry; otherwise the `last DOS error` is set.
bool offer_host_error(int64_t result, char drive);

// Runs a host call (returning >= 0 or -errno), offering device errors to the
// critical-error handler; on failure sets the `last DOS error` and gives -1.
template <class Op>
int64_t host_call(char drive, Op op) {
  for (;;) {
    int64_t r = static_cast<int64_t>(op());
    if (r >= 0) return r;
    if (!offer_host_error(r, drive)) return -1;
  }
}

// parse_dos_path + resolve_dos_path, setting the `last DOS error` on failure.
// 0 or the DOS error. `drive` receives the name's drive.
int resolve_for_services(std::string_view name, ResolveMode mode, std::string& host, bool* exists,
                         char* drive);

// Records why a service outside file_ops failed on a named file (a lock that
// could not create its file), as the file services record their own.
void note_write_failure(std::string_view dos_name, int host_errno);

}  // namespace tvor
