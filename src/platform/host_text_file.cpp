#include "platform/host_text_file.h"

#include <fcntl.h>

#include "platform/host_io.h"

namespace tvor {

int write_host_text_file(const std::string& path, std::string_view text) {
  HostIo& io = host_io();
  const int fd = io.open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return fd;
  int result = 0;
  size_t done = 0;
  while (done < text.size() && result == 0) {
    const int64_t n = io.write(fd, text.data() + done, text.size() - done);
    if (n < 0)
      result = static_cast<int>(n);
    else if (n == 0)
      result = -5;  // EIO: the host took nothing
    else
      done += static_cast<size_t>(n);
  }
  if (result == 0) {
    const int synced = io.fsync(fd);
    if (synced < 0) result = synced;
  }
  const int closed = io.close(fd);
  return result != 0 ? result : (closed < 0 ? closed : 0);
}

int probe_host_text_file(const std::string& path) {
  HostIo& io = host_io();
  HostStat before;
  const bool existed = io.stat(path, before) == 0;
  const int fd = io.open(path, O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return fd;
  io.close(fd);
  if (!existed) io.unlink(path);
  return 0;
}

}  // namespace tvor
