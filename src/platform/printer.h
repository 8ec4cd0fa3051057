// The printer of the pick lists' Ctrl-L. The setting TVOR_PRINTER names a
// host file to append to, or "|command" to pipe to: the command runs under
// /bin/sh with the printout on its standard input and its own output and
// errors discarded, so it cannot write over the screen.
#pragma once

#include <string>
#include <string_view>

namespace tvor {

class Printer {
 public:
  Printer() = default;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer() { close(); }

  // Opens the printer a setting names. 0, or -1 (empty setting, the file
  // cannot be opened for appending, or the command cannot be started).
  int open(std::string_view setting);
  // 0 when every byte went out, else -1 (the command stopped reading).
  int write(std::string_view text);
  // Closes the file, or closes the pipe and waits for the command: 0 when
  // the command ended with status 0 (or for a file), else -1.
  int close();

 private:
  int fd_ = -1;
  int child_ = -1;
  void (*old_pipe_handler_)(int) = nullptr;
  bool pipe_handler_saved_ = false;
};

}  // namespace tvor
