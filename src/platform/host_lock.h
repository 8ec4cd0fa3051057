// Host locks that keep two tvor processes off the same files.
//
// A lock is flock(2) on the file's inode, taken without waiting, through a
// descriptor of its own: flock belongs to the open file description, so the
// descriptors the program reads and writes the file through neither take nor
// disturb it, and it outlives their closing. It dies with the process (a
// killed run leaves nothing to clear by hand) and leaves no file behind.
//
// A lock on a name may meet a file that another process is just renaming
// over that name: once locked, the name must still name the locked inode, or
// the lock is let go and taken again on what the name names now.
//
// Descriptors are opened close-on-exec: a program started meanwhile (a
// printer command) must not keep a lock alive after this process ends.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tvor {

enum class HostLockKind { shared, exclusive };

// One lock held: a move-only handle that lets the lock go when it is
// destroyed. A lock shared with share() lasts until every handle is gone.
class HostLock {
 public:
  HostLock() = default;
  ~HostLock() { release(); }
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;
  HostLock(HostLock&& other) noexcept;
  HostLock& operator=(HostLock&& other) noexcept;

  bool held() const { return fd_ >= 0; }
  // The locked file (device and inode), valid while held.
  uint64_t device() const { return device_; }
  uint64_t inode() const { return inode_; }
  // A second handle on this lock (the same open file description). 0, or
  // -errno with `out` empty.
  int share(HostLock& out) const;
  // Lets this handle go (the lock with it, unless shared).
  void release();

 private:
  friend int take_host_lock(const std::string&, HostLockKind, bool, HostLock&,
                            std::span<const HostLock* const>);
  int fd_ = -1;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
};

// Locks the file that the host path names, without waiting. With `create`, an
// empty file is made when the name names none (an existing one is never
// truncated: the caller truncates once the lock is held). A file that one of
// `own` holds already is shared with that lock instead of being locked again,
// since two locks of one process on one file would refuse each other; the
// kind is then the held lock's. `out` is replaced only on success.
// 0 held; -EWOULDBLOCK another process holds a lock that conflicts (or keeps
// renaming files over the name); -ENOENT the name names no file (never with
// `create`); another -errno when the file cannot be opened or locked.
int take_host_lock(const std::string& path, HostLockKind kind, bool create, HostLock& out,
                   std::span<const HostLock* const> own = {});

}  // namespace tvor
