#include "platform/printer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace tvor {

int Printer::open(std::string_view setting) {
  close();
  if (setting.empty()) return -1;
  if (setting.front() != '|') {
    std::string path(setting);
    // A printer may be a device or a FIFO, but the open must not wait for a
    // reader that never comes: a FIFO without one fails here (ENXIO).
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd_ < 0) return -1;
    const int status_flags = ::fcntl(fd_, F_GETFL);
    if (status_flags < 0 || ::fcntl(fd_, F_SETFL, status_flags & ~O_NONBLOCK) < 0) {
      close();
      return -1;
    }
    return 0;
  }
  std::string command(setting.substr(1));
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return -1;
  }
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(ends[0], 0);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[0]);
  fd_ = ends[1];
  child_ = pid;
  // A command that stops reading must fail the printout, not end the program.
  old_pipe_handler_ = std::signal(SIGPIPE, SIG_IGN);
  pipe_handler_saved_ = true;
  return 0;
}

int Printer::write(std::string_view text) {
  if (fd_ < 0) return -1;
  while (!text.empty()) {
    ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int Printer::close() {
  int result = 0;
  if (fd_ >= 0 && ::close(fd_) != 0) result = -1;
  fd_ = -1;
  if (child_ > 0) {
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result = -1;
    child_ = -1;
  }
  if (pipe_handler_saved_) {
    std::signal(SIGPIPE, old_pipe_handler_);
    pipe_handler_saved_ = false;
  }
  return result;
}

}  // namespace tvor
