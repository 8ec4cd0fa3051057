// Free space of the disk that holds a folder, for the plan of a restructure.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvor {

// Bytes an unprivileged program may still write on the disk holding the DOS
// folder `dos_folder` (a drive and directory, "C:\DATA\"), or -1 when the
// folder cannot be found or the host does not say.
int64_t free_disk_bytes(std::string_view dos_folder);

}  // namespace tvor
