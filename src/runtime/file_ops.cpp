// File operations of the DOS file services: open, create, read, write, seek,
// delete, replace by rename, and positioned access.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/host_io.h"
#include "runtime/file_services.h"
#include "runtime/file_services_internal.h"

namespace tvor {
namespace {

// The `last DOS error` belongs to the thread that made the call, as errno
// does: the key builder's worker thread reads and writes its own files while
// the conversion goes on.
thread_local int dos_error = 0;
// Only the session's own thread may offer a device error to the handler (a
// dialog on the screen); on a worker thread it simply fails the call.
thread_local bool offers_critical_errors = true;
// Set by set_critical_error_handler and shared by all threads; offer_host_error asks it only when
// it is set and the calling thread still offers critical errors.
CriticalErrorHandler critical_handler;
std::mutex handle_drives_mutex;   // files are opened while a worker reads and writes
// Indexed by handle number. A 0 entry means no drive was recorded. Close leaves entries in place,
// so a reused handle number is simply overwritten by remember_drive on the next open or create.
std::vector<char> handle_drives;  // the drive each open handle lives on

// Grows the table to cover the handle, filling new slots with 0, then records the drive; e.g.
// handle 5 on an empty table makes it 6 entries long. Negative handles are ignored.
void remember_drive(FileHandle h, char drive) {
  if (h < 0) return;
  std::lock_guard<std::mutex> lock(handle_drives_mutex);
  if (static_cast<size_t>(h) >= handle_drives.size())
    handle_drives.resize(static_cast<size_t>(h) + 1, 0);
  handle_drives[static_cast<size_t>(h)] = drive;
}

// Gives 0 for negative handles and for handles past the table's end; offer_host_error then names
// the current drive instead.
char drive_of_handle(FileHandle h) {
  std::lock_guard<std::mutex> lock(handle_drives_mutex);
  return (h >= 0 && static_cast<size_t>(h) < handle_drives.size())
             ? handle_drives[static_cast<size_t>(h)]
             : 0;
}

// Only the sign is checked: any non-negative handle passes, and a negative one leaves
// DOS_INVALID_HANDLE for the caller to report with -1.
bool valid_handle(FileHandle h) {
  if (h >= 0) return true;
  set_last_dos_error(DOS_INVALID_HANDLE);
  return false;
}

// Names arrive blank-padded: trailing blanks, tabs, LF, CR and backspaces go.
std::string cut_name(std::string_view name, size_t max) {
  // Everything from the first NUL on is dropped before the length cap, so a C-style buffer passed
  // as a view stops at its terminator.
  name = name.substr(0, name.find('\0'));
  // A max of 0 means no cap; rename_replace passes 78.
  if (max != 0 && name.size() > max) name = name.substr(0, max);
  std::string out(name);
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n' ||
                          out.back() == '\r' || out.back() == '\b'))
    out.pop_back();
  // Only ASCII a-z are raised, so names that differ only in ASCII case come out equal, which
  // rename_replace's same-name check relies on.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return out;
}

// "/a/b" gives "/a" and "/a" gives "/". With no slash, rfind gives npos and substr(0, npos)
// returns the whole path.
std::string folder_of(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  return slash == 0 ? std::string("/") : host_path.substr(0, slash);
}

}  // namespace

// The services here that clear the code on entry leave it showing only their own outcome on this
// thread.
int last_dos_error() {
  return dos_error;
}
void set_last_dos_error(int code) {
  dos_error = code;
}
void set_critical_error_handler(CriticalErrorHandler handler) {
  critical_handler = std::move(handler);
}
void decline_critical_errors_on_this_thread() {
  offers_critical_errors = false;
}

// `result` is a negative errno. Returns true only when the code is critical, this thread offers
// critical errors, a handler is set and it answers CRITICAL_RETRY. Otherwise the DOS code becomes
// the last error and false is returned. A drive of 0 is replaced by current_drive() for the
// handler.
bool offer_host_error(int64_t result, char drive) {
  int code = dos_error_from_errno(static_cast<int>(-result));
  if (is_critical_dos_error(code) && offers_critical_errors && critical_handler &&
      critical_handler(code, drive != 0 ? drive : current_drive()) == CRITICAL_RETRY)
    return true;
  set_last_dos_error(code);
  return false;
}

// `drive` receives the parsed drive whether or not parsing or resolving succeeded. A parse failure
// skips resolve_dos_path and returns the parse code.
int resolve_for_services(std::string_view name, ResolveMode mode, std::string& host, bool* exists,
                         char* drive) {
  DosPath path;
  int r = parse_dos_path(name, path);
  if (r == DOS_OK) r = resolve_dos_path(path, mode, host, exists);
  if (drive) *drive = path.drive;
  if (r != DOS_OK) set_last_dos_error(r);
  return r;
}

// Only the low three bits of `mode` choose the access. An unknown access code fails before any
// name is resolved.
FileHandle open_file(std::string_view name, int mode) {
  set_last_dos_error(0);
  int flags;
  switch (mode & 7) {
    case OPEN_READ:
      flags = O_RDONLY;
      break;
    case OPEN_WRITE:
      flags = O_WRONLY;
      break;
    case OPEN_READ_WRITE:
      flags = O_RDWR;
      break;
    default:
      set_last_dos_error(12);
      return NO_FILE;  // invalid access code
  }
  std::string host;
  char drive = 0;
  // The name must already exist; padding is stripped and letters raised first.
  if (resolve_for_services(cut_name(name, 0), ResolveMode::existing, host, nullptr, &drive) !=
      DOS_OK)
    return NO_FILE;
  HostStat st;
  // Directories are refused as access denied before opening. A failed stat falls through and lets
  // the open report the error.
  if (host_io().stat(host, st) == 0 && st.is_dir) {
    set_last_dos_error(DOS_ACCESS_DENIED);
    return NO_FILE;
  }
  int64_t fd =
      host_call(drive, [&] { return static_cast<int64_t>(host_io().open(host, flags, 0)); });
  if (fd < 0) return NO_FILE;
  // Recorded so later calls on this handle can name its drive to the critical-error handler.
  remember_drive(static_cast<FileHandle>(fd), drive);
  return static_cast<FileHandle>(fd);
}

FileHandle create_file(std::string_view name, uint8_t attributes) {
  set_last_dos_error(0);
  std::string host;
  char drive = 0;
  if (resolve_for_services(cut_name(name, 0), ResolveMode::create, host, nullptr, &drive) != DOS_OK)
    return NO_FILE;
  HostStat st;
  if (host_io().stat(host, st) == 0 && st.is_dir) {
    set_last_dos_error(DOS_ACCESS_DENIED);
    return NO_FILE;
  }
  // Only the read-only attribute has an effect here: it gives permission bits 0444, otherwise
  // 0666.
  unsigned perm = (attributes & ATTR_READ_ONLY) ? 0444u : 0666u;
  int64_t fd = host_call(drive, [&] {
    // O_TRUNC empties a file that already exists, so creating an existing name starts it at length
    // 0.
    return static_cast<int64_t>(host_io().open(host, O_RDWR | O_CREAT | O_TRUNC, perm));
  });
  if (fd < 0) return NO_FILE;
  remember_drive(static_cast<FileHandle>(fd), drive);
  return static_cast<FileHandle>(fd);
}

int close_file(FileHandle handle) {
  set_last_dos_error(0);
  // Closing NO_FILE does nothing and succeeds. The close is not routed through host_call, so no
  // retry is offered.
  if (handle == NO_FILE) return 0;
  if (!valid_handle(handle)) return -1;
  int r = host_io().close(handle);
  if (r < 0) {
    set_last_dos_error(dos_error_from_errno(-r));
    return -1;
  }
  return 0;
}

int32_t read_file(FileHandle handle, void* buffer, uint32_t count) {
  set_last_dos_error(0);
  if (!valid_handle(handle)) return -1;
  auto* p = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  // Loops until `count` bytes arrive or the host reports end of file (0). E.g. asking for 100
  // bytes with 40 left returns 40. A host error returns -1 even after some bytes were read.
  while (done < count) {
    int64_t n = host_call(drive_of_handle(handle),
                          [&] { return host_io().read(handle, p + done, count - done); });
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return static_cast<int32_t>(done);
}

namespace {

// The one write loop: at the file position, or (positioned) at `offset`
// without moving it. A write that stops part-way (a full disk shows as a short
// write, then an error) is "access denied", as a full disk is in DOS.
int write_all(FileHandle handle, const void* buffer, uint32_t count, bool positioned,
              int64_t offset) {
  set_last_dos_error(0);
  if (!valid_handle(handle)) return -1;
  auto* p = static_cast<const uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    int64_t n = host_call(drive_of_handle(handle), [&] {
      // A positioned write advances `offset` by what is already written and leaves the file
      // position alone.
      return positioned ? host_io().pwrite(handle, p + done, count - done, offset + done)
                        : host_io().write(handle, p + done, count - done);
    });
    if (n < 0) {
      // A failure after part of the data went out is reported as access denied, overriding
      // host_call's code. A failure on the first attempt keeps host_call's code.
      if (done > 0) set_last_dos_error(DOS_ACCESS_DENIED);
      return -1;
    }
    // A zero-byte write would loop forever, so it ends the call as access denied.
    if (n == 0) {
      set_last_dos_error(DOS_ACCESS_DENIED);
      return -1;
    }
    done += static_cast<uint32_t>(n);
  }
  return 0;
}

}  // namespace

int write_file(FileHandle handle, const void* buffer, uint32_t count) {
  return write_all(handle, buffer, count, false, 0);
}

// The full length is returned on success, because write_file either writes every byte or fails.
int32_t write_text(FileHandle handle, std::string_view text) {
  if (write_file(handle, text.data(), static_cast<uint32_t>(text.size())) != 0) return -1;
  return static_cast<int32_t>(text.size());
}

int64_t seek_file(FileHandle handle, int64_t offset, int origin) {
  set_last_dos_error(0);
  if (!valid_handle(handle)) return -1;
  // Origins 0, 1 and 2 map to start, current position and end. Any other value sets error 1
  // without touching the file. On success the new position is returned.
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) {
    set_last_dos_error(1);
    return -1;
  }
  // Not routed through host_call, so a failed seek never reaches the critical-error handler.
  int64_t r = host_io().seek(handle, offset, whence);
  if (r < 0) {
    set_last_dos_error(dos_error_from_errno(static_cast<int>(-r)));
    return -1;
  }
  return r;
}

// Same loop as read_file, but reads at `offset + done`, so the file position is unchanged.
int32_t read_at(FileHandle handle, void* buffer, uint32_t count, int64_t offset) {
  set_last_dos_error(0);
  if (!valid_handle(handle)) return -1;
  auto* p = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    int64_t n = host_call(drive_of_handle(handle), [&] {
      return host_io().pread(handle, p + done, count - done, offset + done);
    });
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return static_cast<int32_t>(done);
}

int write_at(FileHandle handle, const void* buffer, uint32_t count, int64_t offset) {
  return write_all(handle, buffer, count, true, offset);
}

int flush_file(FileHandle handle) {
  set_last_dos_error(0);
  if (!valid_handle(handle)) return -1;
  return host_call(drive_of_handle(handle),
                   [&] { return static_cast<int64_t>(host_io().fsync(handle)); }) < 0
             ? -1
             : 0;
}

// Only a hint: nothing is returned and the last DOS error is not cleared first, though an invalid
// handle still sets DOS_INVALID_HANDLE.
void start_flush(FileHandle handle, int64_t offset, int64_t length) {
  if (valid_handle(handle)) host_io().start_write_back(handle, offset, length);
}

// The name is resolved as if it were to be created, so the file need not exist. The directory that
// would hold it is synced, making a new or renamed entry durable.
int flush_folder(std::string_view name) {
  set_last_dos_error(0);
  std::string host;
  char drive = 0;
  if (resolve_for_services(cut_name(name, 0), ResolveMode::create, host, nullptr, &drive) != DOS_OK)
    return -1;
  return host_call(drive,
                   [&] { return static_cast<int64_t>(host_io().fsync_dir(folder_of(host))); }) < 0
             ? -1
             : 0;
}

int set_file_size(FileHandle handle, int64_t length) {
  set_last_dos_error(0);
  if (!valid_handle(handle)) return -1;
  return host_call(drive_of_handle(handle),
                   [&] { return static_cast<int64_t>(host_io().ftruncate(handle, length)); }) < 0
             ? -1
             : 0;
}

// The size comes from fstat, so the file position is untouched.
int64_t file_size(FileHandle handle) {
  set_last_dos_error(0);
  if (!valid_handle(handle)) return -1;
  HostStat st;
  int r = host_io().fstat(handle, st);
  if (r < 0) {
    set_last_dos_error(dos_error_from_errno(-r));
    return -1;
  }
  return static_cast<int64_t>(st.size);
}

int delete_file(std::string_view name) {
  set_last_dos_error(0);
  std::string host;
  char drive = 0;
  if (resolve_for_services(cut_name(name, 0), ResolveMode::existing, host, nullptr, &drive) !=
      DOS_OK)
    return -1;
  HostStat st;
  if (host_io().stat(host, st) == 0 && st.is_dir) {
    set_last_dos_error(DOS_ACCESS_DENIED);
    return -1;
  }
  return host_call(drive, [&] { return static_cast<int64_t>(host_io().unlink(host)); }) < 0 ? -1
                                                                                            : 0;
}

int rename_replace(std::string_view old_name, std::string_view new_name) {
  set_last_dos_error(0);
  // Both names are capped at 78 characters, trimmed and upper-cased before comparing. E.g. "a.txt
  // " and "A.TXT" count as one name and are refused.
  std::string from_name = cut_name(old_name, 78);
  std::string to_name = cut_name(new_name, 78);
  if (from_name == to_name) {
    set_last_dos_error(DOS_INVALID_DATA);
    return -1;
  }
  std::string from, to;
  char drive = 0;
  if (resolve_for_services(from_name, ResolveMode::existing, from, nullptr, &drive) != DOS_OK)
    return -1;
  bool to_exists = false;
  // ResolveMode::create lets the target be missing; to_exists tells whether something already
  // bears that name.
  if (resolve_for_services(to_name, ResolveMode::create, to, &to_exists, nullptr) != DOS_OK)
    return -1;
  HostStat from_stat, to_stat;
  // The source was resolved as existing; a stat failing now is still reported as file not found.
  if (host_io().stat(from, from_stat) < 0) {
    set_last_dos_error(DOS_FILE_NOT_FOUND);
    return -1;
  }
  // Two names for one file (other spelling, "..", a link): renaming would lose it.
  if (to_exists && host_io().stat(to, to_stat) == 0 && to_stat.device == from_stat.device &&
      to_stat.inode == from_stat.inode) {
    set_last_dos_error(DOS_INVALID_DATA);
    return -1;
  }
  // A file may replace a file and a directory a directory; mixing the two kinds is refused as
  // access denied.
  if (to_exists && to_stat.is_dir != from_stat.is_dir) {
    set_last_dos_error(DOS_ACCESS_DENIED);
    return -1;
  }
  // The new contents reach the disk before the name does.
  if (!from_stat.is_dir) {
    int64_t fd =
        host_call(drive, [&] { return static_cast<int64_t>(host_io().open(from, O_RDONLY, 0)); });
    if (fd < 0) return -1;
    int64_t synced = host_call(
        drive, [&] { return static_cast<int64_t>(host_io().fsync(static_cast<int>(fd))); });
    // The handle is closed whatever fsync gave, before that result is checked.
    host_io().close(static_cast<int>(fd));
    if (synced < 0) return -1;
  }
  if (host_call(drive, [&] { return static_cast<int64_t>(host_io().rename(from, to)); }) < 0)
    return -1;
  // The syncs make the new name durable, and the old directory is synced too when the entry moved
  // between folders. Their failures are ignored, since the rename has already happened.
  host_io().fsync_dir(folder_of(to));
  if (folder_of(from) != folder_of(to)) host_io().fsync_dir(folder_of(from));
  return 0;
}

}  // namespace tvor
