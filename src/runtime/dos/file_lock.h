// Host locks on DOS names: the file services' face of platform/host_lock.h.
// A lock keeps other tvor processes off a file for as long as it is held and
// dies with the process; the files themselves are opened, read and written
// as ever, through their own handles.
#pragma once

#include <span>
#include <string_view>

#include "platform/host_lock.h"

namespace tvor {

using FileLock = HostLock;
using LockKind = HostLockKind;

// Results of lock_file besides -1 (failed: the `last DOS error` says why).
constexpr int LOCK_TAKEN = 0;
constexpr int LOCK_IN_USE = 1;   // another process holds a lock that conflicts
constexpr int LOCK_NO_FILE = 2;  // the name names no file (never with `create`)

// Locks the file `name` (a DOS name; trailing blanks are cut) without
// waiting. With `create` the file is made, empty, when it is not there (in
// the case create_file would give it), and an existing one is left as it is.
// A file that one of `own` holds already is shared with that lock. `out` is
// replaced only when the lock is taken.
int lock_file(std::string_view name, LockKind kind, bool create, FileLock& out,
              std::span<const FileLock* const> own = {});

}  // namespace tvor
