#include "platform/host_lock.h"

#include "platform/host_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tvor {
namespace {

// Tries at a name that is being renamed over while it is locked; a process
// that keeps replacing the file for this long is at work on it.
constexpr int LOCK_TRIES = 8;

int open_for_lock(const std::string& path, bool create) {
  // Never read or written through: O_NONBLOCK only keeps a FIFO under the
  // name from holding the open up.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0);
  // A creation goes through the file layer, so that what refuses the
  // program's writes (a read-only file system, a fault hook) refuses it too.
  if (create) return host_io().open(path, flags, 0666);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? -errno : fd;
}

}  // namespace

HostLock::HostLock(HostLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), device_(other.device_), inode_(other.inode_) {}

HostLock& HostLock::operator=(HostLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

int HostLock::share(HostLock& out) const {
  if (fd_ < 0) return -EBADF;
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return -errno;
  out.release();
  out.fd_ = fd;
  out.device_ = device_;
  out.inode_ = inode_;
  return 0;
}

void HostLock::release() {
  // Closing the last descriptor of the open file description lets the lock
  // go; an explicit LOCK_UN would end it for a shared handle too.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

int take_host_lock(const std::string& path, HostLockKind kind, bool create, HostLock& out,
                   std::span<const HostLock* const> own) {
  const int operation = (kind == HostLockKind::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  for (int attempt = 0; attempt < LOCK_TRIES; ++attempt) {
    const int fd = open_for_lock(path, create);
    if (fd < 0) return fd;
    HostLock lock;
    lock.fd_ = fd;
    struct stat held;
    if (::fstat(fd, &held) != 0) return -errno;
    lock.device_ = static_cast<uint64_t>(held.st_dev);
    lock.inode_ = static_cast<uint64_t>(held.st_ino);
    const HostLock* mine = nullptr;
    for (const HostLock* o : own)
      if (o != nullptr && o->held() && o->device_ == lock.device_ && o->inode_ == lock.inode_)
        mine = o;
    if (mine != nullptr) {
      const int shared = mine->share(lock);
      if (shared != 0) return shared;
    } else {
      int r;
      do {
        r = ::flock(fd, operation);
      } while (r != 0 && errno == EINTR);
      if (r != 0) return errno == EWOULDBLOCK ? -EWOULDBLOCK : -errno;
    }
    struct stat named;
    if (::stat(path.c_str(), &named) == 0) {
      if (named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
        out = std::move(lock);
        return 0;
      }
    } else if (errno != ENOENT) {
      return -errno;
    }
    // Renamed over (or away) between the open and the lock: what the name
    // names now is what has to be locked.
  }
  return -EWOULDBLOCK;
}

}  // namespace tvor
