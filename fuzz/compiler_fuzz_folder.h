// The compiler fuzz targets compile in a temporary folder that is drive C:,
// with a pool of their own, made once per process, and compile the same way.
#pragma once

#include <unistd.h>

#include <fstream>
#include <string>

#include "compiler/compiler.h"
#include "platform/dos_namespace.h"
#include "runtime/memory/far_pool.h"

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

// Writes `source` as NAME.TAL in the folder and compiles its FILE labelled
// WANTED (INCLUDE off) into `tables`.
inline void compile_fuzz_source(const std::string& name, const char* source, size_t size,
                                tvor::DeclarationTables& tables, tvor::CompileResult& result) {
  {
    std::ofstream out(compiler_fuzz_folder() + "/" + name + ".TAL",
                      std::ios::binary | std::ios::trunc);
    out.write(source, static_cast<std::streamsize>(size));
  }
  tvor::CompileRequest request;
  request.source_path = name;
  request.wanted_label = "WANTED";
  tvor::CompileOptions options;
  options.includes_enabled = false;
  tvor::compile(request, tables, result, options);
}
