/*
 * Handles whole text files at host paths, every call going through host_io() so that test fault
 * hooks apply. Writing creates or truncates, loops until every byte is taken, then fsyncs.
 * Replacing writes a work file beside the target, renames it over, and flushes the folder.
 */
#include "platform/host_text_file.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/host_io.h"

namespace tvor {

int write_host_text_file(const std::string& path, std::string_view text) {
  HostIo& io = host_io();
  const int fd = io.open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return fd;
  int result = 0;
  size_t done = 0;
  // The loop is needed because write may take fewer bytes than asked. A zero return would loop for
  // ever, so it ends as an error instead.
  while (done < text.size() && result == 0) {
    const int64_t n = io.write(fd, text.data() + done, text.size() - done);
    if (n < 0)
      result = static_cast<int>(n);
    else if (n == 0)
      result = -5;  // EIO: the host took nothing
    else
      done += static_cast<size_t>(n);
  }
  // fsync runs only after every byte went in. close always runs, and its error is reported only
  // when nothing failed before it.
  if (result == 0) {
    const int synced = io.fsync(fd);
    if (synced < 0) result = synced;
  }
  const int closed = io.close(fd);
  return result != 0 ? result : (closed < 0 ? closed : 0);
}

int read_host_text_file(const std::string& path, uint64_t max_bytes, std::string& text) {
  text.clear();
  HostIo& io = host_io();
  const int fd = io.open(path, O_RDONLY, 0);
  if (fd < 0) return fd;
  int result = 0;
  HostStat st;
  // A file already known to be too large fails before any read. If fstat fails, the check inside
  // the loop still caps the text.
  if (io.fstat(fd, st) == 0 && st.size > max_bytes) result = -EFBIG;
  char buffer[65536];
  while (result == 0) {
    const int64_t n = io.read(fd, buffer, sizeof buffer);
    if (n < 0) {
      result = static_cast<int>(n);
    } else if (n == 0) {
      break;
    } else if (text.size() + static_cast<uint64_t>(n) > max_bytes) {
      result = -EFBIG;  // it grew while being read
    } else {
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  io.close(fd);
  // On any failure the caller gets an empty string, never a partial one.
  if (result != 0) text.clear();
  return result;
}

int replace_host_text_file(const std::string& path, std::string_view text) {
  // The work name is no 8.3 name, so the DOS side never sees it.
  const std::string work = path + ".tvor-new";
  HostIo& io = host_io();
  int result = write_host_text_file(work, text);
  if (result == 0) result = io.rename(work, path);
  if (result != 0) {
    // The work file is removed after a failed write or rename, so only a successful rename leaves
    // the new text in place.
    io.unlink(work);
    return result;
  }
  // Flushes the folder that holds path so the rename lasts through a crash: "a/b" gives "a", "/b"
  // gives "/", and "b" gives ".". The result of this flush is not checked.
  const size_t slash = path.rfind('/');
  io.fsync_dir(slash == std::string::npos ? std::string(".")
                                          : (slash == 0 ? std::string("/") : path.substr(0, slash)));
  return 0;
}

int probe_host_text_file(const std::string& path) {
  HostIo& io = host_io();
  HostStat before;
  const bool existed = io.stat(path, before) == 0;
  const int fd = io.open(path, O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return fd;
  io.close(fd);
  // Only a file this probe created is deleted. An existing one keeps its content, since it is
  // opened without O_TRUNC.
  if (!existed) io.unlink(path);
  return 0;
}

}  // namespace tvor
