// The one narrow interface through which every host file operation goes.
//
// All file access of the program (DOS file services, data files, key files,
// memo files, reports) calls host_io(). Tests install another implementation
// with ScopedHostIo, typically a FaultyHostIo that wraps the real one and
// fails the nth write, rename or fsync, or runs out of space after N bytes.
//
// Error convention: every call returns a value >= 0 on success and -errno on
// failure (errno itself is not relied on). Paths are host paths, already
// resolved from DOS names by the DOS namespace (platform/dos_namespace.h).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tvor {

// What stat() tells about a host entry.
struct HostStat {
  bool is_dir = false;
  bool is_regular = false;
  bool writable = true;  // owner write permission bit
  uint64_t size = 0;
  int64_t mtime = 0;    // seconds since the epoch
  uint64_t device = 0;  // st_dev: two paths name one file when device and inode agree
  uint64_t inode = 0;
};

// One entry of a host folder ("." and ".." are not listed).
struct HostDirEntry {
  std::string name;
  bool is_dir = false;
};

// What open() answers for a name that is no regular file: a FIFO, a device
// or a socket (a folder answers -EISDIR). Such a name is refused, never
// opened, so nothing can wait on it for ever.
constexpr int HOST_NOT_REGULAR_FILE = -ENXIO;

// A result of these calls (-errno) in words, for a message about a host path
// the user named: "not a regular file" for HOST_NOT_REGULAR_FILE.
std::string host_error_text(int result);

// Open flags: host O_* flags (O_RDONLY, O_RDWR, O_CREAT, O_TRUNC, ...). The
// real implementation adds O_CLOEXEC.
class HostIo {
 public:
  virtual ~HostIo() = default;
  // Opens a regular file only; anything else gives HOST_NOT_REGULAR_FILE
  // (or -EISDIR), and the call never waits for the other end of a FIFO.
  virtual int open(const std::string& path, int flags, unsigned mode) = 0;
  virtual int close(int fd) = 0;
  // Bytes transferred (may be fewer than asked), or -errno.
  virtual int64_t read(int fd, void* buffer, size_t count) = 0;
  virtual int64_t write(int fd, const void* buffer, size_t count) = 0;
  virtual int64_t pread(int fd, void* buffer, size_t count, int64_t offset) = 0;
  virtual int64_t pwrite(int fd, const void* buffer, size_t count, int64_t offset) = 0;
  // whence: SEEK_SET, SEEK_CUR, SEEK_END. The new position, or -errno.
  virtual int64_t seek(int fd, int64_t offset, int whence) = 0;
  virtual int fsync(int fd) = 0;
  // Starts writing the range's changed pages to the disk without waiting
  // for them, so that a later fsync has less left to do. Only a hint.
  virtual int start_write_back(int fd, int64_t offset, int64_t length) = 0;
  // Switches direct transfers (between the disk and the caller's memory,
  // past the page cache) on or off for an open file. On: the alignment
  // (bytes, > 0) that every file offset, length and memory address of its
  // reads and writes must keep from then on, or -errno when its file system
  // has none (nothing changes). Off: 0. The default has none.
  virtual int direct_transfers(int fd, bool on);
  virtual int ftruncate(int fd, int64_t length) = 0;
  virtual int fstat(int fd, HostStat& out) = 0;
  // Flushes a folder's entries (after a rename or create) to disk.
  virtual int fsync_dir(const std::string& path) = 0;
  // rename(2): atomically replaces an existing `to`.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int unlink(const std::string& path) = 0;
  // link(2): a second name `to` for the file `from`, which must not exist
  // yet. -EXDEV when the two are on different file systems.
  virtual int link(const std::string& from, const std::string& to) = 0;
  virtual int mkdir(const std::string& path, unsigned mode) = 0;
  virtual int rmdir(const std::string& path) = 0;
  virtual int chmod(const std::string& path, unsigned mode) = 0;
  // stat(2), following symbolic links.
  virtual int stat(const std::string& path, HostStat& out) = 0;
  // The entries of a folder, in the host's order. 0 or -errno.
  virtual int list_dir(const std::string& path, std::vector<HostDirEntry>& out) = 0;
};

// The real host (POSIX calls).
HostIo& real_host_io();

// The implementation every file operation uses now.
HostIo& host_io();

// Installs `io` (nullptr: the real host); returns the one that was installed.
HostIo* set_host_io(HostIo* io);

// Installs an implementation for the life of a scope (tests).
class ScopedHostIo {
 public:
  explicit ScopedHostIo(HostIo& io) : previous_(set_host_io(&io)) {}
  ~ScopedHostIo() { set_host_io(previous_); }
  ScopedHostIo(const ScopedHostIo&) = delete;
  ScopedHostIo& operator=(const ScopedHostIo&) = delete;

 private:
  HostIo* previous_;
};

// Fault injection for crash and disk-full tests: passes every call to `inner`
// except the ones it is told to fail. Counters are 1-based and count calls of
// that kind since construction (or reset()); 0 means never.
//   fail_write_at   the nth write or pwrite fails with write_errno (default EIO)
//   fail_fsync_at   the nth fsync (of a file or a folder) fails with EIO
//   fail_rename_at  the nth rename fails with EIO and renames nothing (with
//                   rename_fault_stays, every later one as well)
//   kill_at_rename, kill_at_fsync
//                   the process is killed (SIGKILL) as it comes to the nth
//                   rename, or the nth fsync, before doing it: a crash at
//                   that very point
//   fail_open_at    the nth open fails with EMFILE
//   fail_unlink_ending  every unlink of a path that ends so (case as given)
//                   fails with EACCES; empty: none
//   space_left      bytes that writes may still add (disk full after that):
//                   a write that does not fit writes what fits (a short write),
//                   the next one fails with ENOSPC; -1 means unlimited
//   read_only       a read-only file system: every open for writing or
//                   creating, rename, unlink, link, mkdir, rmdir and chmod
//                   fails with EROFS
//   read_only_while a host path: read-only as above while a file of that
//                   name exists, so a test can make the disk writable again
//                   in the middle of a run; empty: never
//   cross_device    every link fails with EXDEV, as between two file systems
//   full_under      a host folder (with its sub-folders) on a full disk:
//                   every open for creating or writing there, mkdir, link
//                   and rename into it fails with ENOSPC; empty: none
class FaultyHostIo : public HostIo {
 public:
  explicit FaultyHostIo(HostIo& inner = real_host_io()) : inner_(inner) {}

  uint64_t fail_write_at = 0;
  int write_errno = 5;  // EIO
  uint64_t fail_fsync_at = 0;
  uint64_t fail_rename_at = 0;
  bool rename_fault_stays = false;
  uint64_t kill_at_rename = 0;
  uint64_t kill_at_fsync = 0;
  uint64_t fail_open_at = 0;
  std::string fail_unlink_ending;
  int64_t space_left = -1;
  bool read_only = false;
  std::string read_only_while;
  bool cross_device = false;
  std::string full_under;

  // Calls seen so far.
  uint64_t writes = 0, fsyncs = 0, renames = 0, opens = 0;
  void reset() { writes = fsyncs = renames = opens = 0; }

  int open(const std::string& path, int flags, unsigned mode) override;
  int close(int fd) override;
  int64_t read(int fd, void* buffer, size_t count) override;
  int64_t write(int fd, const void* buffer, size_t count) override;
  int64_t pread(int fd, void* buffer, size_t count, int64_t offset) override;
  int64_t pwrite(int fd, const void* buffer, size_t count, int64_t offset) override;
  int64_t seek(int fd, int64_t offset, int whence) override;
  int fsync(int fd) override;
  int start_write_back(int fd, int64_t offset, int64_t length) override;
  // Passed on, except while space is limited or the file system is read-only:
  // the short write of a full disk must stay a plain one.
  int direct_transfers(int fd, bool on) override;
  int ftruncate(int fd, int64_t length) override;
  int fstat(int fd, HostStat& out) override;
  int fsync_dir(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int link(const std::string& from, const std::string& to) override;
  int mkdir(const std::string& path, unsigned mode) override;
  int rmdir(const std::string& path) override;
  int chmod(const std::string& path, unsigned mode) override;
  int stat(const std::string& path, HostStat& out) override;
  int list_dir(const std::string& path, std::vector<HostDirEntry>& out) override;

 private:
  // True when `path` lies in the folder full_under names.
  bool on_full_disk(const std::string& path) const;
  // How many of `count` bytes may be written now; -errno when none may.
  int64_t admit_write(size_t count);
  bool is_read_only();
  HostIo& inner_;
  // The counted calls may come from the key builder's worker thread too.
  std::mutex mutex_;
};

}  // namespace tvor
