/*
 * Resolves a DOS folder to its host directory and asks statvfs for the space an unprivileged
 * writer may still use.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <string>

#include "platform/dos_namespace.h"

namespace tvor {

int64_t free_disk_bytes(std::string_view dos_folder) {
  std::string host;
  std::string folder(dos_folder);
  while (folder.size() > 3 && is_path_separator(folder.back())) folder.pop_back();
  if (resolve_dos_path(folder, ResolveMode::directory, host) != 0) return -1;
  struct statvfs info;
  if (::statvfs(host.c_str(), &info) != 0) return -1;
  // Available blocks times fragment size, e.g. 1000 blocks of 4096 bytes give 4096000.
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

}  // namespace tvor
