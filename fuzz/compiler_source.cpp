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
#include "runtime/memory/far_pool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tvor::DeclarationTables tables;
  tvor::CompileResult result;
  compile_fuzz_source("FUZZ", reinterpret_cast<const char*>(data), size, tables, result);
  tvor::DeclaredFile file;
  tvor::read_declared_file(tables, file);
  tables.release();
  // Every block the compile took must have been given back.
  if (tvor::far_total_free() != tvor::far_largest_free()) std::abort();
  return 0;
}
