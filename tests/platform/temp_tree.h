// A temporary host folder mapped as drive C:, removed at the end of a test.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_namespace.h"

namespace tvor::testing {

// Each instance makes a fresh folder under the system temp directory, maps drive C: to it and
// makes C: current. The destructor restores the earlier C: mapping and current drive, then deletes
// the folder.
class TempTree {
 public:
  TempTree() {
    // mkdtemp replaces the trailing X characters inside pattern's own buffer, so pattern must be a
    // writable copy.
    std::string pattern = (std::filesystem::temp_directory_path() / "tvor-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    ensure_drive_table();
    saved_drive_ = current_drive();
    saved_c_ = drive_folder('C');
    set_drive('C', root_);
    set_current_drive('C');
  }
  ~TempTree() {
    set_drive('C', saved_c_);
    set_current_drive(saved_drive_);
    std::error_code ec;
    // Owner permissions are restored first so remove_all can enter folders a test made unreadable;
    // both calls take an error_code so the destructor never throws.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
  }
  const std::string& root() const { return root_; }
  std::string host(const std::string& rel) const { return root_ + "/" + rel; }
  // Parent folders are created first, so a name such as NODIR/X.DAT works; the content defaults to
  // one character.
  void file(const std::string& rel, const std::string& content = "x") const {
    std::filesystem::create_directories(std::filesystem::path(host(rel)).parent_path());
    std::ofstream(host(rel), std::ios::binary) << content;
  }
  void dir(const std::string& rel) const { std::filesystem::create_directories(host(rel)); }
  bool exists(const std::string& rel) const { return std::filesystem::exists(host(rel)); }
  std::string read(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    // Reads the whole file as bytes; a missing file yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string root_;
  std::string saved_c_;
  char saved_drive_ = 'C';
};

}  // namespace tvor::testing
