// Fault injection over another HostIo, for crash and disk-full tests.
#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <mutex>

#include "platform/host_io.h"

namespace tvor {

// Every write counts, including failed ones. The fail_write_at'th write fails with -write_errno. A
// negative space_left means unlimited room. Otherwise the write is cut to the room left: with 100
// left, a 300-byte write gets 100, and the next nonzero write gets -ENOSPC.
int64_t FaultyHostIo::admit_write(size_t count) {
  ++writes;
  if (fail_write_at != 0 && writes == fail_write_at) return -write_errno;
  if (space_left < 0) return static_cast<int64_t>(count);
  if (space_left == 0 && count > 0) return -ENOSPC;
  return static_cast<int64_t>(count) < space_left ? static_cast<int64_t>(count) : space_left;
}

// Read-only mode is on when the flag is set or when the read_only_while path exists on the inner
// host. A test can therefore switch it on by creating that file.
bool FaultyHostIo::is_read_only() {
  if (read_only) return true;
  HostStat seen;
  return !read_only_while.empty() && inner_.stat(read_only_while, seen) == 0;
}

// The match must end at a path boundary. With full_under "/a/b", both "/a/b" and "/a/b/c" are
// full, but "/a/bc" is not. A full_under ending in '/' matches anything that starts with it.
bool FaultyHostIo::on_full_disk(const std::string& path) const {
  if (full_under.empty() || path.compare(0, full_under.size(), full_under) != 0) return false;
  return path.size() == full_under.size() || full_under.back() == '/' ||
         path[full_under.size()] == '/';
}

int FaultyHostIo::open(const std::string& path, int flags, unsigned mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++opens;
  // The open counter rises before any other check, so an injected -EMFILE lands on the exact call
  // number.
  if (fail_open_at != 0 && opens == fail_open_at) return -EMFILE;
  // An open counts as writing when its access mode is not read-only, or when it creates or
  // truncates even in O_RDONLY mode.
  const bool writing = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
  if (is_read_only() && writing) return -EROFS;
  if (writing && on_full_disk(path)) return -ENOSPC;
  return inner_.open(path, flags, mode);
}
int FaultyHostIo::close(int fd) {
  return inner_.close(fd);
}
int64_t FaultyHostIo::read(int fd, void* buffer, size_t count) {
  return inner_.read(fd, buffer, count);
}
int64_t FaultyHostIo::write(int fd, const void* buffer, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The lock covers both admission and the inner write, so the write counter and space_left stay
  // consistent across threads.
  int64_t allowed = admit_write(count);
  if (allowed < 0) return allowed;
  int64_t n = inner_.write(fd, buffer, static_cast<size_t>(allowed));
  // Only the bytes the inner host really wrote are taken from the room, and only while room is
  // limited.
  if (n > 0 && space_left >= 0) space_left -= n;
  return n;
}
int64_t FaultyHostIo::pread(int fd, void* buffer, size_t count, int64_t offset) {
  return inner_.pread(fd, buffer, count, offset);
}
int64_t FaultyHostIo::pwrite(int fd, const void* buffer, size_t count, int64_t offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t allowed = admit_write(count);
  if (allowed < 0) return allowed;
  int64_t n = inner_.pwrite(fd, buffer, static_cast<size_t>(allowed), offset);
  if (n > 0 && space_left >= 0) space_left -= n;
  return n;
}
int64_t FaultyHostIo::seek(int fd, int64_t offset, int whence) {
  return inner_.seek(fd, offset, whence);
}
int FaultyHostIo::fsync(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++fsyncs;
  // SIGKILL ends the process at once with no cleanup, standing for a crash just before this flush.
  // fsync and fsync_dir share one counter.
  if (kill_at_fsync != 0 && fsyncs == kill_at_fsync) ::raise(SIGKILL);
  if (fail_fsync_at != 0 && fsyncs == fail_fsync_at) return -EIO;
  return inner_.fsync(fd);
}
int FaultyHostIo::ftruncate(int fd, int64_t length) {
  return inner_.ftruncate(fd, length);
}
int FaultyHostIo::fstat(int fd, HostStat& out) {
  return inner_.fstat(fd, out);
}
int FaultyHostIo::start_write_back(int fd, int64_t offset, int64_t length) {
  return inner_.start_write_back(fd, offset, length);
}

int FaultyHostIo::direct_transfers(int fd, bool on) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Direct transfers are refused while room is limited or the read-only flag is set, so the
    // caller sees -EOPNOTSUPP. The lock is released before the inner call.
    if (on && (space_left >= 0 || read_only)) return -EOPNOTSUPP;
  }
  return inner_.direct_transfers(fd, on);
}

int FaultyHostIo::fsync_dir(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++fsyncs;
  if (kill_at_fsync != 0 && fsyncs == kill_at_fsync) ::raise(SIGKILL);
  if (fail_fsync_at != 0 && fsyncs == fail_fsync_at) return -EIO;
  return inner_.fsync_dir(path);
}
int FaultyHostIo::rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++renames;
  if (kill_at_rename != 0 && renames == kill_at_rename) ::raise(SIGKILL);
  // With fail_rename_at 3, only the third rename fails. When rename_fault_stays is set, the third
  // and every later rename fail.
  if (fail_rename_at != 0 &&
      (renames == fail_rename_at || (rename_fault_stays && renames > fail_rename_at)))
    return -EIO;
  // Read-only and full-disk checks come after the counter, kill and injected fault. The full disk
  // is judged by the destination only.
  if (is_read_only()) return -EROFS;
  if (on_full_disk(to)) return -ENOSPC;
  return inner_.rename(from, to);
}
int FaultyHostIo::unlink(const std::string& path) {
  if (is_read_only()) return -EROFS;
  const std::string& ending = fail_unlink_ending;
  // Any path ending in fail_unlink_ending refuses removal with -EACCES, after the read-only check.
  if (!ending.empty() && path.size() >= ending.size() &&
      path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
    return -EACCES;
  return inner_.unlink(path);
}
int FaultyHostIo::link(const std::string& from, const std::string& to) {
  if (is_read_only()) return -EROFS;
  // cross_device makes every link fail with -EXDEV, as if source and destination lay on different
  // file systems.
  if (cross_device) return -EXDEV;
  if (on_full_disk(to)) return -ENOSPC;
  return inner_.link(from, to);
}
int FaultyHostIo::mkdir(const std::string& path, unsigned mode) {
  if (is_read_only()) return -EROFS;
  if (on_full_disk(path)) return -ENOSPC;
  return inner_.mkdir(path, mode);
}
int FaultyHostIo::rmdir(const std::string& path) {
  if (is_read_only()) return -EROFS;
  return inner_.rmdir(path);
}
int FaultyHostIo::chmod(const std::string& path, unsigned mode) {
  if (is_read_only()) return -EROFS;
  return inner_.chmod(path, mode);
}
int FaultyHostIo::stat(const std::string& path, HostStat& out) {
  return inner_.stat(path, out);
}
int FaultyHostIo::list_dir(const std::string& path, std::vector<HostDirEntry>& out) {
  return inner_.list_dir(path, out);
}

}  // namespace tvor
