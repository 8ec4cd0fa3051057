// A file handle that closes itself: the owner of an open file on every path
// out of a function, so no failure path forgets to close what it opened.
#pragma once

#include <utility>

#include "runtime/dos/file_services.h"

namespace tvor {

class OwnedFile {
 public:
  OwnedFile() = default;
  explicit OwnedFile(FileHandle handle) : handle_(handle) {}
  ~OwnedFile() { discard(); }

  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  OwnedFile(OwnedFile&& other) noexcept : handle_(other.release()) {}
  OwnedFile& operator=(OwnedFile&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  FileHandle get() const { return handle_; }
  bool is_open() const { return handle_ != NO_FILE; }

  // Gives the handle up without closing it.
  FileHandle release() { return std::exchange(handle_, NO_FILE); }
  // Closes the file held (its result ignored) and holds `handle` instead.
  void reset(FileHandle handle = NO_FILE) {
    discard();
    handle_ = handle;
  }
  // Closes the file held: 0, or -1 when the close failed (the handle is gone
  // either way). On an output path the result must be checked.
  int close() { return close_file(std::exchange(handle_, NO_FILE)); }

 private:
  // Closes the file held, if any, leaving the `last DOS error` as it was: the
  // close on a way out must not hide the error that caused it.
  void discard() {
    if (handle_ == NO_FILE) return;
    const int error = last_dos_error();
    close_file(std::exchange(handle_, NO_FILE));
    set_last_dos_error(error);
  }

  FileHandle handle_ = NO_FILE;
};

}  // namespace tvor
