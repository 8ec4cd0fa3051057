// File operations of the DOS file services: open, create, read, write, seek,
// delete, replace by rename, and positioned access.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/host_io.h"
#include "runtime/dos/file_services.h"
#include "runtime/dos/file_services_internal.h"

namespace tvor {
namespace {

// The `last DOS error` belongs to the thread that made the call, as errno
// does: the key builder's worker thread reads and writes its own files while
// the conversion goes on.
thread_local int dos_error = 0;
// The host's errno behind the last DOS error this thread got from a host call.
thread_local int host_errno_now = 0;
// Only the session's own thread may offer a device error to the handler (a
// dialog on the screen); on a worker thread it simply fails the call.
thread_local bool offers_critical_errors = true;
CriticalErrorHandler critical_handler;
// What the services know of each open handle: its drive (for the
// critical-error dialog) and its DOS name (for the failure record).
struct HandleInfo {
  char drive = 0;
  std::string name;
};
std::mutex handles_mutex;  // files are opened while a worker reads and writes
std::vector<HandleInfo> handles;

std::mutex failure_mutex;
FileFailure failure;

void remember_handle(FileHandle h, char drive, std::string name) {
  if (h < 0) return;
  std::lock_guard<std::mutex> lock(handles_mutex);
  if (static_cast<size_t>(h) >= handles.size()) handles.resize(static_cast<size_t>(h) + 1);
  handles[static_cast<size_t>(h)] = HandleInfo{drive, std::move(name)};
}

char drive_of_handle(FileHandle h) {
  std::lock_guard<std::mutex> lock(handles_mutex);
  return (h >= 0 && static_cast<size_t>(h) < handles.size()) ? handles[static_cast<size_t>(h)].drive
                                                             : 0;
}

std::string name_of_handle(FileHandle h) {
  std::lock_guard<std::mutex> lock(handles_mutex);
  return (h >= 0 && static_cast<size_t>(h) < handles.size()) ? handles[static_cast<size_t>(h)].name
                                                             : std::string();
}

// The full DOS name of a name as the services were given it.
std::string full_dos_name(std::string_view name) {
  DosPath path;
  if (parse_dos_path(name, path) != DOS_OK) return std::string(name);
  return dos_path_text(path.drive, path.components);
}

// The errno that says what the runtime's own DOS error says.
int errno_for_dos_error(int code) {
  switch (code) {
    case DOS_FILE_NOT_FOUND:
    case DOS_PATH_NOT_FOUND:
      return ENOENT;
    case DOS_INVALID_DRIVE:
      return ENODEV;
    case DOS_INVALID_HANDLE:
      return EBADF;
    case DOS_INVALID_DATA:
      return EINVAL;
    default:
      return EACCES;
  }
}

void record_failure(FileAction action, int host_errno, std::string name,
                    std::string new_name = {}) {
  std::lock_guard<std::mutex> lock(failure_mutex);
  failure = FileFailure{action, host_errno, std::move(name), std::move(new_name)};
}

// A failed call on a named file: the host's errno when a host call failed,
// else the one matching the DOS error the runtime set itself.
void record_named_failure(FileAction action, std::string_view name, bool from_host) {
  record_failure(action, from_host ? host_errno_now : errno_for_dos_error(dos_error),
                 full_dos_name(name));
}

void record_handle_failure(FileAction action, FileHandle h, int host_errno) {
  record_failure(action, host_errno, name_of_handle(h));
}

bool valid_handle(FileHandle h) {
  if (h >= 0) return true;
  set_last_dos_error(DOS_INVALID_HANDLE);
  return false;
}

// Names arrive blank-padded: trailing blanks, tabs, LF, CR and backspaces go.
std::string cut_name(std::string_view name, size_t max) {
  name = name.substr(0, name.find('\0'));
  if (max != 0 && name.size() > max) name = name.substr(0, max);
  std::string out(name);
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n' ||
                          out.back() == '\r' || out.back() == '\b'))
    out.pop_back();
  upper_ascii_in_place(out);
  return out;
}

std::string folder_of(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  return slash == 0 ? std::string("/") : host_path.substr(0, slash);
}

}  // namespace

void note_write_failure(std::string_view dos_name, int host_errno) {
  record_failure(FileAction::write, host_errno, full_dos_name(dos_name));
}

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

FileFailure last_file_failure() {
  std::lock_guard<std::mutex> lock(failure_mutex);
  return failure;
}

void forget_file_failure() {
  std::lock_guard<std::mutex> lock(failure_mutex);
  failure = FileFailure{};
}

std::string host_reason(int host_errno) {
  if (host_errno == -HOST_NOT_REGULAR_FILE) return host_error_text(HOST_NOT_REGULAR_FILE);
  std::string text = std::strerror(host_errno);
  // "No space left on device" as the host's tools write it after a name; an
  // abbreviation ("I/O error") keeps its capitals.
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z') &&
      text[1] != '/')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string file_failure_text(const FileFailure& f) {
  std::string verb;
  // Whatever was asked of it, a FIFO or a device under the name is refused
  // at its opening.
  if (f.host_errno == -HOST_NOT_REGULAR_FILE) return "cannot open " + f.name + ": not a regular file";
  switch (f.action) {
    case FileAction::none:
      return "";
    case FileAction::read:
      verb = "cannot read ";
      break;
    case FileAction::write:
      verb = "cannot write ";
      break;
    case FileAction::rename:
      verb = "cannot rename ";
      break;
    case FileAction::remove:
      verb = "cannot delete ";
      break;
  }
  std::string text = verb + f.name;
  if (!f.new_name.empty()) text += " to " + f.new_name;
  if (f.host_errno != 0) text += ": " + host_reason(f.host_errno);
  return text;
}

bool offer_host_error(int64_t result, char drive) {
  int code = dos_error_from_errno(static_cast<int>(-result));
  if (is_critical_dos_error(code) && offers_critical_errors && critical_handler &&
      critical_handler(code, drive != 0 ? drive : current_drive()) == CRITICAL_RETRY)
    return true;
  host_errno_now = static_cast<int>(-result);
  set_last_dos_error(code);
  return false;
}

int resolve_for_services(std::string_view name, ResolveMode mode, std::string& host, bool* exists,
                         char* drive) {
  DosPath path;
  int r = parse_dos_path(name, path);
  if (r == DOS_OK) r = resolve_dos_path(path, mode, host, exists);
  if (drive) *drive = path.drive;
  if (r != DOS_OK) set_last_dos_error(r);
  return r;
}

std::string host_path_of(std::string_view dos_name) {
  std::string host;
  bool exists = false;
  const int saved = dos_error;
  const int r = resolve_for_services(dos_name, ResolveMode::create, host, &exists, nullptr);
  set_last_dos_error(saved);  // only a look: no step failed
  return r == DOS_OK ? host : std::string();
}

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
  const FileAction action = (mode & 7) == OPEN_READ ? FileAction::read : FileAction::write;
  const std::string dos_name = cut_name(name, 0);
  std::string host;
  char drive = 0;
  if (resolve_for_services(dos_name, ResolveMode::existing, host, nullptr, &drive) != DOS_OK) {
    record_named_failure(action, dos_name, false);
    return NO_FILE;
  }
  HostStat st;
  if (host_io().stat(host, st) == 0 && st.is_dir) {
    set_last_dos_error(DOS_ACCESS_DENIED);
    record_failure(action, EISDIR, full_dos_name(dos_name));
    return NO_FILE;
  }
  int64_t fd =
      host_call(drive, [&] { return static_cast<int64_t>(host_io().open(host, flags, 0)); });
  if (fd < 0) {
    record_named_failure(action, dos_name, true);
    return NO_FILE;
  }
  remember_handle(static_cast<FileHandle>(fd), drive, full_dos_name(dos_name));
  return static_cast<FileHandle>(fd);
}

FileHandle create_file(std::string_view name, uint8_t attributes) {
  set_last_dos_error(0);
  const std::string dos_name = cut_name(name, 0);
  std::string host;
  char drive = 0;
  if (resolve_for_services(dos_name, ResolveMode::create, host, nullptr, &drive) != DOS_OK) {
    record_named_failure(FileAction::write, dos_name, false);
    return NO_FILE;
  }
  HostStat st;
  if (host_io().stat(host, st) == 0 && st.is_dir) {
    set_last_dos_error(DOS_ACCESS_DENIED);
    record_failure(FileAction::write, EISDIR, full_dos_name(dos_name));
    return NO_FILE;
  }
  unsigned perm = (attributes & ATTR_READ_ONLY) ? 0444u : 0666u;
  int64_t fd = host_call(drive, [&] {
    return static_cast<int64_t>(host_io().open(host, O_RDWR | O_CREAT | O_TRUNC, perm));
  });
  if (fd < 0) {
    record_named_failure(FileAction::write, dos_name, true);
    return NO_FILE;
  }
  remember_handle(static_cast<FileHandle>(fd), drive, full_dos_name(dos_name));
  return static_cast<FileHandle>(fd);
}

int close_file(FileHandle handle) {
  set_last_dos_error(0);
  if (handle == NO_FILE) return 0;
  if (!valid_handle(handle)) return -1;
  int r = host_io().close(handle);
  if (r < 0) {
    set_last_dos_error(dos_error_from_errno(-r));
    record_handle_failure(FileAction::write, handle, -r);
    return -1;
  }
  return 0;
}

int32_t read_file(FileHandle handle, void* buffer, uint32_t count) {
  set_last_dos_error(0);
  if (!valid_handle(handle)) return -1;
  auto* p = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    int64_t n = host_call(drive_of_handle(handle),
                          [&] { return host_io().read(handle, p + done, count - done); });
    if (n < 0) {
      record_handle_failure(FileAction::read, handle, host_errno_now);
      return -1;
    }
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
      return positioned ? host_io().pwrite(handle, p + done, count - done, offset + done)
                        : host_io().write(handle, p + done, count - done);
    });
    if (n < 0) {
      if (done > 0) set_last_dos_error(DOS_ACCESS_DENIED);
      record_handle_failure(FileAction::write, handle, host_errno_now);
      return -1;
    }
    if (n == 0) {
      set_last_dos_error(DOS_ACCESS_DENIED);
      record_handle_failure(FileAction::write, handle, ENOSPC);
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

int32_t write_text(FileHandle handle, std::string_view text) {
  if (write_file(handle, text.data(), static_cast<uint32_t>(text.size())) != 0) return -1;
  return static_cast<int32_t>(text.size());
}

int64_t seek_file(FileHandle handle, int64_t offset, int origin) {
  set_last_dos_error(0);
  if (!valid_handle(handle)) return -1;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) {
    set_last_dos_error(1);
    return -1;
  }
  int64_t r = host_io().seek(handle, offset, whence);
  if (r < 0) {
    set_last_dos_error(dos_error_from_errno(static_cast<int>(-r)));
    record_handle_failure(FileAction::read, handle, static_cast<int>(-r));
    return -1;
  }
  return r;
}

int32_t read_at(FileHandle handle, void* buffer, uint32_t count, int64_t offset) {
  set_last_dos_error(0);
  if (!valid_handle(handle)) return -1;
  auto* p = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    int64_t n = host_call(drive_of_handle(handle), [&] {
      return host_io().pread(handle, p + done, count - done, offset + done);
    });
    if (n < 0) {
      record_handle_failure(FileAction::read, handle, host_errno_now);
      return -1;
    }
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
  if (host_call(drive_of_handle(handle),
                [&] { return static_cast<int64_t>(host_io().fsync(handle)); }) < 0) {
    record_handle_failure(FileAction::write, handle, host_errno_now);
    return -1;
  }
  return 0;
}

void start_flush(FileHandle handle, int64_t offset, int64_t length) {
  if (valid_handle(handle)) host_io().start_write_back(handle, offset, length);
}

int direct_transfers(FileHandle handle, bool on) {
  if (!valid_handle(handle)) return 0;
  const int result = host_io().direct_transfers(handle, on);
  return result > 0 ? result : 0;
}

int flush_folder(std::string_view name) {
  set_last_dos_error(0);
  const std::string dos_name = cut_name(name, 0);
  std::string host;
  char drive = 0;
  if (resolve_for_services(dos_name, ResolveMode::create, host, nullptr, &drive) != DOS_OK) {
    record_named_failure(FileAction::write, dos_name, false);
    return -1;
  }
  if (host_call(drive, [&] {
        return static_cast<int64_t>(host_io().fsync_dir(folder_of(host)));
      }) < 0) {
    record_named_failure(FileAction::write, dos_name, true);
    return -1;
  }
  return 0;
}

int set_file_size(FileHandle handle, int64_t length) {
  set_last_dos_error(0);
  if (!valid_handle(handle)) return -1;
  if (host_call(drive_of_handle(handle),
                [&] { return static_cast<int64_t>(host_io().ftruncate(handle, length)); }) < 0) {
    record_handle_failure(FileAction::write, handle, host_errno_now);
    return -1;
  }
  return 0;
}

int64_t file_size(FileHandle handle) {
  set_last_dos_error(0);
  if (!valid_handle(handle)) return -1;
  HostStat st;
  int r = host_io().fstat(handle, st);
  if (r < 0) {
    set_last_dos_error(dos_error_from_errno(-r));
    record_handle_failure(FileAction::read, handle, -r);
    return -1;
  }
  return static_cast<int64_t>(st.size);
}

int delete_file(std::string_view name) {
  set_last_dos_error(0);
  const std::string dos_name = cut_name(name, 0);
  std::string host;
  char drive = 0;
  // A name that is not there is no failure worth a reason: clean-ups try them.
  if (resolve_for_services(dos_name, ResolveMode::existing, host, nullptr, &drive) != DOS_OK)
    return -1;
  HostStat st;
  if (host_io().stat(host, st) == 0 && st.is_dir) {
    set_last_dos_error(DOS_ACCESS_DENIED);
    record_failure(FileAction::remove, EISDIR, full_dos_name(dos_name));
    return -1;
  }
  if (host_call(drive, [&] { return static_cast<int64_t>(host_io().unlink(host)); }) < 0) {
    if (host_errno_now != ENOENT) record_named_failure(FileAction::remove, dos_name, true);
    return -1;
  }
  return 0;
}

namespace {

// The steps of rename_replace on cut names; -1 with `from_host` set when a
// host call failed (its errno is the thread's), clear for the runtime's own
// refusals.
int replace_by_rename(const std::string& from_name, const std::string& to_name, bool& from_host) {
  from_host = false;
  if (from_name == to_name) {
    set_last_dos_error(DOS_INVALID_DATA);
    return -1;
  }
  std::string from, to;
  char drive = 0;
  if (resolve_for_services(from_name, ResolveMode::existing, from, nullptr, &drive) != DOS_OK)
    return -1;
  bool to_exists = false;
  if (resolve_for_services(to_name, ResolveMode::create, to, &to_exists, nullptr) != DOS_OK)
    return -1;
  HostStat from_stat, to_stat;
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
  if (to_exists && to_stat.is_dir != from_stat.is_dir) {
    set_last_dos_error(DOS_ACCESS_DENIED);
    return -1;
  }
  from_host = true;
  // The new contents reach the disk before the name does.
  if (!from_stat.is_dir) {
    int64_t fd =
        host_call(drive, [&] { return static_cast<int64_t>(host_io().open(from, O_RDONLY, 0)); });
    if (fd < 0) return -1;
    int64_t synced = host_call(
        drive, [&] { return static_cast<int64_t>(host_io().fsync(static_cast<int>(fd))); });
    host_io().close(static_cast<int>(fd));
    if (synced < 0) return -1;
  }
  if (host_call(drive, [&] { return static_cast<int64_t>(host_io().rename(from, to)); }) < 0)
    return -1;
  host_io().fsync_dir(folder_of(to));
  if (folder_of(from) != folder_of(to)) host_io().fsync_dir(folder_of(from));
  return 0;
}

}  // namespace

int rename_replace(std::string_view old_name, std::string_view new_name) {
  set_last_dos_error(0);
  const std::string from_name = cut_name(old_name, 78);
  const std::string to_name = cut_name(new_name, 78);
  bool from_host = false;
  if (replace_by_rename(from_name, to_name, from_host) == 0) return 0;
  record_failure(FileAction::rename, from_host ? host_errno_now : errno_for_dos_error(dos_error),
                 full_dos_name(from_name), full_dos_name(to_name));
  return -1;
}

}  // namespace tvor
