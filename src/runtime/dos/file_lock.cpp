/*
 * Resolves a blank-padded DOS name to a host path (making it with `create`), takes a non-waiting
 * host lock through take_host_lock, and turns the outcome into a LOCK_* result or -1 with the last
 * DOS error set.
 */
#include "runtime/dos/file_lock.h"

#include <cerrno>
#include <string>

#include "runtime/dos/file_services.h"
#include "runtime/dos/file_services_internal.h"
#include "runtime/text/text_ops.h"

namespace tvor {

int lock_file(std::string_view name, LockKind kind, bool create, FileLock& out,
              std::span<const FileLock* const> own) {
  set_last_dos_error(0);
  std::string dos(name.substr(0, name.find('\0')));
  rtrim(dos);
  std::string host;
  bool exists = false;
  const int resolved = resolve_for_services(
      dos, create ? ResolveMode::create : ResolveMode::existing, host, &exists, nullptr);
  // A missing file without `create` is a normal answer, not a failure, so the error
  // resolve_for_services set is cleared again.
  if (resolved == DOS_FILE_NOT_FOUND && !create) {
    set_last_dos_error(0);
    return LOCK_NO_FILE;
  }
  if (resolved != DOS_OK) return -1;
  const int r = take_host_lock(host, kind, create, out, own);
  if (r == 0) return LOCK_TAKEN;
  if (r == -EWOULDBLOCK) return LOCK_IN_USE;
  // With `create`, a failure is also recorded as a failed write of the DOS name.
  if (r == -ENOENT && !create) return LOCK_NO_FILE;
  if (create) note_write_failure(dos, -r);
  set_last_dos_error(dos_error_from_errno(-r));
  return -1;
}

}  // namespace tvor
