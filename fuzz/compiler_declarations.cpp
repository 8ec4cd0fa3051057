// fuzz-layer: tvor_compiler
// Builds FILE declarations from the input bytes, statement by statement and
// attribute by attribute from fragments of the language, and compiles them.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "compiler/compiler.h"
#include "compiler_fuzz_folder.h"
#include "platform/dos_namespace.h"
#include "runtime/memory/far_pool.h"

namespace {

const char* const LABELS[] = {"A", "B", "C", "G", "K", "CUS:A", "NAME", "X", "", "", "LONGERLABELXYZ"};
// Well-formed declarations sit beside unterminated, out-of-range and misplaced fragments, so one
// input can mix structures the compiler accepts with ones it refuses.
const char* const STATEMENTS[] = {
    "BYTE", "SHORT", "LONG", "REAL", "DECIMAL(5,2)", "DECIMAL(16)", "DECIMAL(", "STRING(10)",
    "STRING('AB' & 'C')", "STRING(@N6.2)", "STRING(@P##P)", "STRING(0)", "STRING(X)", "GROUP",
    "GROUP,DIM(3)", "RECORD", "RECORD,PRE(R)", "KEY(A,B)", "KEY(A),DUP,NOCASE", "INDEX(B),OPT",
    "MEMO(100)", "OWNER('X'),ENCRYPT", "END", ".", "EQUATE(4)", "FILE", "PROCEDURE", "CODE",
    "STRING(SIZE(A))", "BYTE('A')", "LONG(5)", "SHORT(70000)"};
// The three empty entries make a statement without an attribute the likeliest pick.
const char* const ATTRIBUTES[] = {",DIM(2)", ",DIM(2,3)", ",DIM(0)", ",DIM(1,1,1,1,1)", ",OVER(A)",
                                  ",OVER(G)", ",OVER(Q)", ",PRE(P)", ",NAME('F')", ",CREATE",
                                  ",DUP", ",FOO", "(", ")", "", "", ""};

// The byte is taken modulo the list length: for example, byte 200 over the 11 labels gives index
// 2, "C".
template <size_t N>
const char* pick(const char* const (&list)[N], uint8_t byte) {
  return list[byte % N];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // compile_fuzz_source asks for the FILE labelled WANTED, so the generated statements become that
  // FILE's body.
  std::string source = "X EQUATE(8)\nWANTED FILE,PRE(CUS)\n";
  // Every three input bytes make one statement (label, statement, attribute); any one or two bytes
  // left at the end are ignored.
  for (size_t i = 0; i + 2 < size; i += 3) {
    std::string label = pick(LABELS, data[i]);
    source += label.empty() ? " " : label + " ";
    source += pick(STATEMENTS, data[i + 1]);
    source += pick(ATTRIBUTES, data[i + 2]);
    // The attribute byte's top bit also picks the separator, so statements sometimes share a line
    // joined by "; ".
    source += (data[i + 2] & 0x80) ? "; " : "\n";
  }
  // Two closing periods end up to two structures still open, such as a RECORD and the FILE.
  source += " .\n .\n";
  tvor::DeclarationTables tables;
  tvor::CompileResult result;
  compile_fuzz_source("DECL", source.data(), source.size(), tables, result);
  tvor::DeclaredFile file;
  if (result.file_found && result.error_count == 0 && !tvor::read_declared_file(tables, file))
    std::abort();  // a clean compile must give readable tables
  // Every field lies inside the record.
  if (result.error_count == 0)
    for (const tvor::FieldDecl& f : file.fields)
      if (f.field_type != tvor::FT_GROUP && f.dim_index == 0 &&
          f.field_offset + f.field_length > file.file.record_size)
        std::abort();
  tables.release();
  // The tables are released first. With every block back in the pool, the free space is one piece,
  // so total free equals largest free; a block kept or left apart makes them differ.
  if (tvor::far_total_free() != tvor::far_largest_free()) std::abort();
  return 0;
}
