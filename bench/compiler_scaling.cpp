// Writes a generated source program of the given number of lines into a
// folder and times its compile: many labels, equates and skipped procedures,
// with the wanted FILE last.
//   bench_compiler_scaling write <folder> <lines>   writes GEN<lines>.TAL
//   bench_compiler_scaling compile <folder> <lines> prints the compile's seconds
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "compiler/compiler.h"
#include "platform/dos_namespace.h"
#include "runtime/memory/far_pool.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s write|compile <folder> <lines>\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string folder = argv[2];
  const long lines = std::atol(argv[3]);
  const std::string name = "G" + std::to_string(lines) + ".TAL";
  if (mode == "write") {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    long written = 0;
    for (long block = 0; written + 10 <= lines - 8; ++block, written += 10) {
      const std::string n = std::to_string(block);
      out << "P" << n << " PROCEDURE\r\n"
          << "E" << n << " EQUATE(" << block % 200 + 1 << ")\r\n"
          << "L" << n << " LONG,DIM(E" << n << ")\r\n"
          << "G" << n << " GROUP,PRE(G)\r\n"
          << "A" << n << "   STRING(E" << n << " + 2)\r\n"
          << "  .\r\n"
          << "  CODE\r\n"
          << "  IF A" << n << " = 'X' THEN B = 1 ELSE B = 2.\r\n"
          << "  C = SIZE(E" << n << ") + 3 ! comment\r\n"
          << "  RETURN\r\n";
    }
    for (; written < lines - 8; ++written) out << "! filler\r\n";
    out << "W PROCEDURE\r\n"
        << "WANTED FILE,PRE(W)\r\n"
        << "K KEY(NAME)\r\n"
        << "  RECORD\r\n"
        << "NAME STRING(E1)\r\n"
        << "NUM LONG\r\n"
        << "  .\r\n"
        << "  .\r\n";
    return 0;
  }
  tvor::init_drive_table(folder, tvor::data_folder(), "");
  tvor::ensure_far_pool();
  tvor::DeclarationTables tables;
  tvor::CompileRequest request;
  request.source_path = name;
  request.wanted_label = "WANTED";
  tvor::CompileOptions options;
  options.includes_enabled = false;
  tvor::CompileResult result;
  // Processor time of the compile: the machine is shared, so wall time would
  // measure the neighbours too.
  timespec t0, t1;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
  int r = tvor::compile(request, tables, result, options);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
  double seconds = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
  if (r != 0 || !result.file_found || result.error_count != 0) {
    std::fprintf(stderr, "compile failed: %s\n", result.summary.c_str());
    return 1;
  }
  tables.release();
  std::printf("%.6f\n", seconds);
  return 0;
}
