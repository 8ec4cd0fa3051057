// The real host: POSIX calls behind the HostIo interface.
#include "platform/host_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tvor {
namespace {

int result_or_errno(int r) {
  return r < 0 ? -errno : r;
}
int64_t result_or_errno64(int64_t r) {
  return r < 0 ? -static_cast<int64_t>(errno) : r;
}

void fill_stat(const struct stat& st, HostStat& out) {
  out.is_dir = S_ISDIR(st.st_mode);
  out.is_regular = S_ISREG(st.st_mode);
  out.writable = (st.st_mode & S_IWUSR) != 0;
  out.size = static_cast<uint64_t>(st.st_size);
  out.mtime = static_cast<int64_t>(st.st_mtime);
  out.device = static_cast<uint64_t>(st.st_dev);
  out.inode = static_cast<uint64_t>(st.st_ino);
}

class RealHostIo final : public HostIo {
 public:
  // Only regular files are opened. A FIFO waits in open(2) for its other end
  // and a device may never end, so a FIFO, device, socket or folder under a
  // file's name would stall the program (a silent batch for ever): the open
  // itself cannot wait (O_NONBLOCK), what it opened is looked at, anything
  // but a regular file is closed again, and only then does the descriptor
  // become a blocking one, as every reader and writer expects.
  int open(const std::string& path, int flags, unsigned mode) override {
    int fd;
    do {
      fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    // A FIFO opened for writing without a reader answers ENXIO, which is
    // HOST_NOT_REGULAR_FILE already.
    if (fd < 0) return -errno;
    struct stat st;
    if (::fstat(fd, &st) < 0) {
      const int e = errno;
      ::close(fd);
      return -e;
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return S_ISDIR(st.st_mode) ? -EISDIR : HOST_NOT_REGULAR_FILE;
    }
    const int status_flags = ::fcntl(fd, F_GETFL);
    if (status_flags < 0 ||
        ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) < 0)) {
      const int e = errno;
      ::close(fd);
      return -e;
    }
    return fd;
  }
  int close(int fd) override { return result_or_errno(::close(fd)); }
  int64_t read(int fd, void* buffer, size_t count) override {
    ssize_t n;
    do {
      n = ::read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    return result_or_errno64(n);
  }
  int64_t write(int fd, const void* buffer, size_t count) override {
    ssize_t n;
    do {
      n = ::write(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    return result_or_errno64(n);
  }
  int64_t pread(int fd, void* buffer, size_t count, int64_t offset) override {
    ssize_t n;
    do {
      n = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return result_or_errno64(n);
  }
  int64_t pwrite(int fd, const void* buffer, size_t count, int64_t offset) override {
    ssize_t n;
    do {
      n = ::pwrite(fd, buffer, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return result_or_errno64(n);
  }
  int64_t seek(int fd, int64_t offset, int whence) override {
    return result_or_errno64(::lseek(fd, static_cast<off_t>(offset), whence));
  }
  int fsync(int fd) override { return result_or_errno(::fsync(fd)); }
  int start_write_back(int fd, int64_t offset, int64_t length) override {
    return result_or_errno(::sync_file_range(fd, static_cast<off_t>(offset),
                                             static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE));
  }
  int direct_transfers(int fd, bool on) override {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -errno;
    if (!on) return result_or_errno(::fcntl(fd, F_SETFL, flags & ~O_DIRECT));
    // The file system says what it needs (and whether it can at all).
    struct statx about {};
    if (::syscall(SYS_statx, fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &about) != 0) return -errno;
    if ((about.stx_mask & STATX_DIOALIGN) == 0 || about.stx_dio_offset_align == 0)
      return -EOPNOTSUPP;
    if (::fcntl(fd, F_SETFL, flags | O_DIRECT) < 0) return -errno;
    return static_cast<int>(std::max(about.stx_dio_offset_align, about.stx_dio_mem_align));
  }
  int ftruncate(int fd, int64_t length) override {
    return result_or_errno(::ftruncate(fd, static_cast<off_t>(length)));
  }
  int fstat(int fd, HostStat& out) override {
    struct stat st;
    if (::fstat(fd, &st) < 0) return -errno;
    fill_stat(st, out);
    return 0;
  }
  int fsync_dir(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    int r = ::fsync(fd);
    int e = errno;
    ::close(fd);
    // Some file systems cannot flush a folder; the entry is then as safe as it gets.
    if (r < 0 && e != EINVAL && e != EROFS) return -e;
    return 0;
  }
  int rename(const std::string& from, const std::string& to) override {
    return result_or_errno(::rename(from.c_str(), to.c_str()));
  }
  int unlink(const std::string& path) override { return result_or_errno(::unlink(path.c_str())); }
  int link(const std::string& from, const std::string& to) override {
    return result_or_errno(::link(from.c_str(), to.c_str()));
  }
  int mkdir(const std::string& path, unsigned mode) override {
    return result_or_errno(::mkdir(path.c_str(), static_cast<mode_t>(mode)));
  }
  int rmdir(const std::string& path) override { return result_or_errno(::rmdir(path.c_str())); }
  int chmod(const std::string& path, unsigned mode) override {
    return result_or_errno(::chmod(path.c_str(), static_cast<mode_t>(mode)));
  }
  int stat(const std::string& path, HostStat& out) override {
    struct stat st;
    if (::stat(path.c_str(), &st) < 0) return -errno;
    fill_stat(st, out);
    return 0;
  }
  int list_dir(const std::string& path, std::vector<HostDirEntry>& out) override {
    out.clear();
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return -errno;
    int fd = ::dirfd(dir);
    errno = 0;
    while (struct dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      HostDirEntry entry;
      entry.name = std::move(name);
      if (e->d_type == DT_DIR) {
        entry.is_dir = true;
      } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
        struct stat st;
        entry.is_dir = ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
      }
      out.push_back(std::move(entry));
    }
    int e = errno;
    ::closedir(dir);
    return e != 0 ? -e : 0;
  }
};

HostIo* current_io = nullptr;

}  // namespace

std::string host_error_text(int result) {
  if (result == HOST_NOT_REGULAR_FILE) return "not a regular file";
  return std::strerror(-result);
}

int HostIo::direct_transfers(int, bool on) {
  return on ? -EOPNOTSUPP : 0;
}

HostIo& real_host_io() {
  static RealHostIo real;
  return real;
}

HostIo& host_io() {
  return current_io != nullptr ? *current_io : real_host_io();
}

HostIo* set_host_io(HostIo* io) {
  HostIo* previous = current_io;
  current_io = io;
  return previous;
}

}  // namespace tvor
