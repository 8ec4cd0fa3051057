// fuzz-layer: tvor_compiler
// Compiles arbitrary bytes as a source program, INCLUDEs disabled, in a
// temporary folder used as drive C:.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "compiler/compiler.h"
#include "compiler_fuzz_folder.h"
#include "platform/dos_namespace.h"
#include "runtime/far_pool.h"

namespace {

const std::string& work_folder() { return compiler_fuzz_folder(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = work_folder();
  {
    std::ofstream out(folder + "/FUZZ.TAL", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  tvor::DeclarationTables tables;
  tvor::CompileRequest request;
  request.source_path = "FUZZ";
  request.wanted_label = "WANTED";
  tvor::CompileOptions options;
  options.includes_enabled = false;
  tvor::CompileResult result;
  tvor::compile(request, tables, result, options);
  tvor::DeclaredFile file;
  tvor::read_declared_file(tables, file);
  tables.release();
  // Every block the compile took must have been given back.
  if (tvor::far_total_free() != tvor::far_largest_free()) std::abort();
  return 0;
}
