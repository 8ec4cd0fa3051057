// fuzz-layer: tvor_runtime
// Hostile DOS names: no crash, and a resolved name never leaves its drive's folder.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos_namespace.h"
#include "runtime/dos/file_services.h"
#include "runtime/text/text_ops.h"

namespace {

std::string made_root;

void remove_root() {
  std::error_code ec;
  std::filesystem::remove_all(made_root, ec);
}

const std::string& drive_root() {
  static const std::string root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tvor-fuzz-XXXXXX").string();
    std::string dir = mkdtemp(pattern.data());
    std::filesystem::create_directories(dir + "/Data/Sub");
    tvor::ensure_drive_table();
    tvor::set_drive('C', dir);
    tvor::set_current_drive('C');
    made_root = dir;
    std::atexit(remove_root);
    return dir;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = drive_root();
  std::string name(reinterpret_cast<const char*>(data), size);
  for (auto mode : {tvor::ResolveMode::existing, tvor::ResolveMode::create, tvor::ResolveMode::directory}) {
    std::string host;
    if (tvor::resolve_dos_path(name, mode, host) == tvor::DOS_OK) {
      // A name may name another drive (Z: is the program's data folder), but
      // never a place outside the folder of the drive it resolved on.
      bool inside = host.compare(0, root.size(), root) == 0;
      for (char letter = 'A'; !inside && letter <= 'Z'; ++letter) {
        const std::string folder = tvor::drive_folder(letter);
        inside = !folder.empty() && host.compare(0, folder.size(), folder) == 0;
      }
      if (!inside || host.find("/..") != std::string::npos) std::abort();
    }
  }
  tvor::valid_path(name);
  tvor::valid_name(name);
  std::string copy = name, out;
  tvor::full_path(copy, out);
  std::string ext = name;
  tvor::default_ext(ext, ".TAL");
  tvor::force_ext(ext, "DAT");
  tvor::file_exists(name);
  std::string tabs;
  tvor::expand_tabs(true, name, tabs, 80);
  if (tabs.size() != 80) std::abort();
  return 0;
}
