// Shared by the file services' own files; not for other callers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos_namespace.h"

namespace tvor {

// Runs a host call (returning >= 0 or -errno), offering device errors to the
// critical-error handler; on failure sets the `last DOS error` and gives -1.
int64_t host_call(char drive, const std::function<int64_t()>& op);

// parse_dos_path + resolve_dos_path, setting the `last DOS error` on failure.
// 0 or the DOS error. `drive` receives the name's drive.
int resolve_for_services(std::string_view name, ResolveMode mode, std::string& host, bool* exists,
                         char* drive);

}  // namespace tvor
