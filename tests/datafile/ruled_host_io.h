// A HostIo over the real host whose reads and writes go by a rule that
// knows the file each call is for: fail the writes of one key file, hand
// out a data file in pieces, hold one thread's write until another thread
// has got somewhere. FaultyHostIo counts calls of every file together; these
// tests need to aim at one file while other threads touch others.
#pragma once

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_io.h"

namespace tvor::testing {

class RuledHostIo : public HostIo {
 public:
  struct Call {
    const std::string& path;  // the host path the file was opened by
    bool write;
    size_t count;
    int64_t offset;  // -1: at the file's position
  };
  // Decides one read or write: a negative errno fails it, otherwise the bytes
  // it may move (at most `count`). Runs on the calling thread, unlocked, and
  // may wait there for another thread.
  using Rule = std::function<int64_t(const Call& call)>;

  explicit RuledHostIo(Rule rule, HostIo& inner = real_host_io())
      : rule_(std::move(rule)), inner_(inner) {}

  // Whether `path` names the file `name` (its last part, case aside).
  static bool names(const std::string& path, std::string_view name) {
    if (path.size() < name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(path[path.size() - name.size() + i])) !=
          std::toupper(static_cast<unsigned char>(name[i])))
        return false;
    return path.size() == name.size() || path[path.size() - name.size() - 1] == '/';
  }

  int open(const std::string& path, int flags, unsigned mode) override {
    const int fd = inner_.open(path, flags, mode);
    if (fd >= 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      paths_[fd] = path;
    }
    return fd;
  }
  int close(int fd) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      paths_.erase(fd);
    }
    return inner_.close(fd);
  }
  int64_t read(int fd, void* buffer, size_t count) override {
    const int64_t allowed = decide(fd, false, count, -1);
    return allowed < 0 ? allowed : inner_.read(fd, buffer, static_cast<size_t>(allowed));
  }
  int64_t write(int fd, const void* buffer, size_t count) override {
    const int64_t allowed = decide(fd, true, count, -1);
    return allowed < 0 ? allowed : inner_.write(fd, buffer, static_cast<size_t>(allowed));
  }
  int64_t pread(int fd, void* buffer, size_t count, int64_t offset) override {
    const int64_t allowed = decide(fd, false, count, offset);
    return allowed < 0 ? allowed : inner_.pread(fd, buffer, static_cast<size_t>(allowed), offset);
  }
  int64_t pwrite(int fd, const void* buffer, size_t count, int64_t offset) override {
    const int64_t allowed = decide(fd, true, count, offset);
    return allowed < 0 ? allowed : inner_.pwrite(fd, buffer, static_cast<size_t>(allowed), offset);
  }
  int64_t seek(int fd, int64_t offset, int whence) override {
    return inner_.seek(fd, offset, whence);
  }
  int fsync(int fd) override { return inner_.fsync(fd); }
  int start_write_back(int fd, int64_t offset, int64_t length) override {
    return inner_.start_write_back(fd, offset, length);
  }
  int ftruncate(int fd, int64_t length) override { return inner_.ftruncate(fd, length); }
  int fstat(int fd, HostStat& out) override { return inner_.fstat(fd, out); }
  int fsync_dir(const std::string& path) override { return inner_.fsync_dir(path); }
  int rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  int unlink(const std::string& path) override { return inner_.unlink(path); }
  int link(const std::string& from, const std::string& to) override {
    return inner_.link(from, to);
  }
  int mkdir(const std::string& path, unsigned mode) override { return inner_.mkdir(path, mode); }
  int rmdir(const std::string& path) override { return inner_.rmdir(path); }
  int chmod(const std::string& path, unsigned mode) override { return inner_.chmod(path, mode); }
  int stat(const std::string& path, HostStat& out) override { return inner_.stat(path, out); }
  int list_dir(const std::string& path, std::vector<HostDirEntry>& out) override {
    return inner_.list_dir(path, out);
  }

 private:
  int64_t decide(int fd, bool write, size_t count, int64_t offset) {
    std::string path;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = paths_.find(fd);
      if (found != paths_.end()) path = found->second;
    }
    const int64_t allowed = rule_(Call{path, write, count, offset});
    return allowed < 0 ? allowed : std::min<int64_t>(allowed, static_cast<int64_t>(count));
  }

  Rule rule_;
  HostIo& inner_;
  std::mutex mutex_;
  std::map<int, std::string> paths_;
};

}  // namespace tvor::testing
