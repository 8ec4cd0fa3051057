// The compiler fuzz targets compile in a temporary folder that is drive C:,
// with a pool of their own, made once per process.
#pragma once

#include <unistd.h>

#include <string>

#include "platform/dos_namespace.h"
#include "runtime/far_pool.h"

inline const std::string& compiler_fuzz_folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/tvor_fuzz_compile_XXXXXX";
    std::string made = mkdtemp(pattern);
    tvor::init_drive_table(made, tvor::data_folder(), "");
    tvor::init_far_pool(64u << 20);
    return made;
  }();
  return folder;
}
