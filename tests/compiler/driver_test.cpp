// The compile driver: phases, file labels, INCLUDE and OMIT, fatal ends.
#include <gtest/gtest.h>

#include "compile_fixture.h"
#include "runtime/memory/record_list.h"

namespace tvor {
namespace {

// Drives whole compiles through CompileFixture and checks what the driver leaves in result_,
// tables_ and the message list. Each test feeds in source text, or files written into the fixture
// folder, and compiles for one wanted FILE label. It then reads back the found flag, the labels
// seen, the wanted file's fields, the message string and where a compile gave up. The helpers
// below turn tables_ into space-joined strings so cases compare as text. Tests that resize the
// memory pool call tables_.init after init_far_pool and release the tables before checking the
// pool, and the last one puts the default pool back.
class Driver : public CompileFixture {};

// Joins every FILE label the compile recorded, in order, with single spaces; an empty list gives
// "", which the cases expect when no FILE counted as data.
std::string labels(const DeclarationTables& tables) {
  std::string out;
  for (const std::string& l : read_file_labels(tables)) out += (out.empty() ? "" : " ") + l;
  return out;
}

// "(none)" means no declared file could be read back, while a file with no fields gives "", so the
// two outcomes stay distinguishable.
std::string field_names(const DeclarationTables& tables) {
  DeclaredFile f;
  if (!read_declared_file(tables, f)) return "(none)";
  std::string out;
  for (const FieldDecl& d : f.fields) out += (out.empty() ? "" : " ") + d.name_text();
  return out;
}

TEST_F(Driver, PhasesAndLabels) {
  struct Case {
    const char* name;
    const char* source;
    const char* label;
    int occurrence;
    bool found;
    const char* labels;
    const char* fields;
  };
  // Occurrence chooses among files with the same label: 0 keeps the first A with field X, and 2
  // takes the second A with field Y, listing both labels. In the not-found case LONGLABELNAME1 is
  // absent from the expected labels. A FILE after a PROGRAM's CODE but before any PROCEDURE is
  // expected to count as code, so no label is listed.
  const Case cases[] = {
      {"first of two", "A FILE\n RECORD\nX LONG\n .\n .\nA FILE\n RECORD\nY LONG\n .\n .\n", "A",
       0, true, "A", "X"},
      {"second occurrence", "A FILE\n RECORD\nX LONG\n .\n .\nA FILE\n RECORD\nY LONG\n .\n .\n",
       "A", 2, true, "A A", "Y"},
      {"not found collects every label",
       "A FILE\n .\nB FILE\n .\nLONGLABELNAME1 FILE\n .\n CODE\nP PROCEDURE\nC FILE\n .\n", "Z", 0,
       false, "A B C", "(none)"},
      {"file in a procedure's data section",
       " PROGRAM\n CODE\n  X = 1\nP PROCEDURE\nW FILE\n RECORD\nX LONG\n .\n .\n CODE\n", "W", 0,
       true, "W", "X"},
      {"file between CODE and the next procedure is code",
       " PROGRAM\n CODE\nW FILE\n RECORD\nX LONG\n .\n .\n", "W", 0, false, "", "(none)"},
      {"equate after the file has no effect",
       "W FILE\n RECORD\nX STRING(N)\n .\n .\nN EQUATE(5)\n", "W", 0, true, "W", ""},
      {"skipped structures and screens",
       "S SCREEN\n  ROW(1) COL(1) STRING(10)\n  .\nG GROUP\nA LONG\n .\nN EQUATE(3)\n"
       "W FILE\n RECORD\nX STRING(N)\n .\n .\n",
       "W", 0, true, "W", "X"},
      {"lower-case label asked", "W FILE\n RECORD\nX LONG\n .\n .\n", "w", 0, true, "W", "X"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(compile_text(c.source, c.label, c.occurrence), 0) << c.name;
    EXPECT_EQ(result_.file_found, c.found) << c.name;
    EXPECT_EQ(labels(tables_), c.labels) << c.name;
    // An empty expected field list skips the field check; the equate-after case uses it and has
    // its error checked separately below.
    if (*c.fields) {
      EXPECT_EQ(field_names(tables_), c.fields) << c.name;
    }
  }
  // The equate declared after the file leaves X without a length: an error.
  ASSERT_EQ(compile_text("W FILE\n RECORD\nX STRING(N)\n .\n .\nN EQUATE(5)\n", "W"), 0);
  EXPECT_GT(result_.error_count, 0);
}

TEST_F(Driver, Includes) {
  // SELF includes itself, and LOOP1 and LOOP2 include each other, so those cases must end with a
  // message instead of recursing. ONPATH exists only under LIB, so it can be found only through
  // the include path.
  write("DEFS.TAL", "N EQUATE(7)\n");
  write("FILES.TAL", "OTHER FILE\n RECORD\nA LONG\n .\n .\nW FILE\n RECORD\nB STRING(N)\n .\n .\n");
  write("SELF.TAL", "  INCLUDE('SELF')\nN EQUATE(2)\n");
  write("LOOP1.TAL", "  INCLUDE('LOOP2')\n");
  write("LOOP2.TAL", "  INCLUDE('LOOP1')\n");
  std::filesystem::create_directory(folder_ + "/LIB");
  write("LIB/ONPATH.TAL", "M EQUATE(9)\n");
  struct Case {
    const char* name;
    const char* source;
    const char* fields;
    const char* messages;
  };
  const Case cases[] = {
      {"wanted FILE in an include", "  INCLUDE('DEFS')\n  INCLUDE('FILES.TAL')\n", "B", ""},
      {"section of an include", "  INCLUDE('DEFS')\n  INCLUDE('FILES',W) LIST\n", "B", ""},
      {"section never found", "  INCLUDE('FILES',NONE)\nW FILE\n RECORD\nC LONG\n .\n .\n", "C",
       ""},
      {"rest of the line after the include",
       "  INCLUDE('DEFS'); X EQUATE(1)\nW FILE\n RECORD\nC STRING(N)\n .\n .\n", "C", ""},
      {"include of itself", "  INCLUDE('SELF')\nW FILE\n RECORD\nC STRING(N)\n .\n .\n", "C",
       "81@1/11"},
      {"include loop", "  INCLUDE('LOOP1')\nW FILE\n RECORD\nC LONG\n .\n .\n", "C", "81@1/11"},
      {"missing include", "  INCLUDE('NOSUCH')\nW FILE\n RECORD\nC LONG\n .\n .\n", "C", "63@1/11"},
      {"include along the PATH", "  INCLUDE('ONPATH')\nW FILE\n RECORD\nC STRING(M)\n .\n .\n", "C",
       ""},
      {"include syntax", "  INCLUDE 'X'\n  INCLUDE(5)\n  INCLUDE('DEFS',1)\n  INCLUDE('DEFS'\n"
       "  INCLUDE('DEFS') LIST,LIST FOO\nW FILE\n RECORD\nC STRING(N)\n .\n .\n",
       "C", "4@1/11 38@2/11 33@3/18 6@4/17 11@5/24 12@5/29"},
  };
  // Set before the loop so every case sees it; the DOS-style path is expected to reach the LIB
  // folder made inside the fixture folder.
  options_.include_path = "C:\\LIB";
  for (const Case& c : cases) {
    ASSERT_EQ(compile_text(c.source, "W"), 0) << c.name;
    EXPECT_TRUE(result_.file_found) << c.name;
    EXPECT_EQ(field_names(tables_), c.fields) << c.name;
    EXPECT_EQ(messages(), c.messages) << c.name;
  }
}

TEST_F(Driver, MainSourceMissing) {
  CompileRequest request;
  request.source_path = "NOSUCH";
  // A missing main source makes compile return -1 rather than 0, and the summary still names the
  // file, with .TAL added.
  EXPECT_EQ(compile(request, tables_, result_, options_), -1);
  EXPECT_EQ(result_.summary, "1 MESSAGE FOR NOSUCH.TAL");
  EXPECT_FALSE(result_.file_found);
}

// A compile that gives up on a file that is no source says where and why,
// so the session can tell a too long line from a label that is not there.
TEST_F(Driver, GivingUpSaysWhereAndWhy) {
  // Two characters plus 300 put the line well past the 255-character limit named in the first
  // case.
  const std::string long_line = "! " + std::string(300, 'x') + "\n";
  const std::string file = "W FILE\n RECORD\nA LONG\n .\n .\n";
  write("LONGINC.TAL", "N EQUATE(1)\n" + long_line);
  struct Case {
    const char* name;
    std::string source;
    CompileStop stop;
    const char* stop_file;
    uint32_t stop_line;
  };
  const Case cases[] = {
      {"a first line over 255 characters", long_line + file, CompileStop::line_too_long,
       "SOURCE.TAL", 1},
      {"a long line further down", "! one\r\n! two\r" + long_line + file,
       CompileStop::line_too_long, "SOURCE.TAL", 3},
      {"a zero byte", "! one\n" + std::string("! t\0wo\n", 8) + file, CompileStop::zero_byte,
       "SOURCE.TAL", 2},
      {"a long line in an include", "  INCLUDE('LONGINC')\n" + file, CompileStop::line_too_long,
       "LONGINC.TAL", 2},
      {"a clean source", file, CompileStop::none, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(compile_text(c.source, "W"), 0);
    EXPECT_EQ(result_.stop, c.stop);
    EXPECT_EQ(result_.stop_file, c.stop_file);
    EXPECT_EQ(result_.stop_line, c.stop_line);
    // Any stop means the wanted file is not reported as found, even when its text follows the bad
    // line.
    EXPECT_EQ(result_.file_found, c.stop == CompileStop::none);
  }
  CompileRequest request;
  request.source_path = "NOSUCH";
  // A missing main source returns -1 and records the stop as other, which is distinct from the
  // line-level stops above.
  EXPECT_EQ(compile(request, tables_, result_, options_), -1);
  EXPECT_EQ(result_.stop, CompileStop::other);
}

TEST_F(Driver, LargeSourcesDoNotCrash) {
  std::string source;
  // E255 equates to 255, so X STRING(E255) makes a 255-byte record, which is checked below after
  // the tables have grown through 110,000 declarations.
  for (int i = 0; i < 10000; ++i) source += "E" + std::to_string(i) + " EQUATE(" + std::to_string(i) + ")\n";
  for (int i = 0; i < 100000; ++i) source += "L" + std::to_string(i) + " LONG\n";
  source += "W FILE\n RECORD\nX STRING(E255)\n .\n .\n";
  ASSERT_EQ(compile_text(source, "W"), 0);
  EXPECT_TRUE(result_.file_found);
  EXPECT_EQ(result_.error_count, 0);
  DeclaredFile f;
  ASSERT_TRUE(read_declared_file(tables_, f));
  EXPECT_EQ(f.file.record_size, 255);

  // Deep structures: skipped ones keep no depth; the wanted FILE stops at the limit.
  std::string deep;
  // Five thousand nested GROUPs outside the wanted FILE are skipped without error, while the same
  // nesting inside its RECORD must yield message 187.
  for (int i = 0; i < 5000; ++i) deep += " GROUP\n";
  for (int i = 0; i < 5000; ++i) deep += " .\n";
  ASSERT_EQ(compile_text(deep + "W FILE\n RECORD\n" + deep + " .\n .\n", "W"), 0);
  EXPECT_NE(messages().find("187@"), std::string::npos) << messages();
}

TEST_F(Driver, SixteenBitCountersStopInsteadOfWrapping) {
  struct Case {
    const char* name;
    std::string field;  // one field line, repeated
    int count;
  };
  // 17,000 labelled fields at 4 bytes each need 68,000 bytes, which is past 65,535; 65,536
  // unlabelled fields need one number beyond the last one allowed.
  const Case cases[] = {
      // Each labelled BYTE takes 4 bytes of the symbol data area (65,535 at most).
      {"symbol data area", "F%d BYTE\n", 17000},
      // Every field takes a number; 65,535 is the last.
      {"field numbers", " BYTE\n", 65536},
  };
  for (const Case& c : cases) {
    std::string source = "W FILE\n RECORD\n";
    char line[32];
    for (int i = 0; i < c.count; ++i) {
      // The first pattern numbers each label through %d, while the second has no conversion, so
      // every line comes out the same; the longest line, "F16999 BYTE\n", fits in 32 bytes.
      std::snprintf(line, sizeof line, c.field.c_str(), i);
      source += line;
    }
    source += " .\n .\n";
    ASSERT_EQ(compile_text(source, "W"), 0) << c.name;
    EXPECT_NE(messages().find("184@"), std::string::npos) << c.name;
  }
}

TEST_F(Driver, OutOfMemoryEndsTheCompileCleanly) {
  std::string source;
  for (int i = 0; i < 2000; ++i) source += "E" + std::to_string(i) + " EQUATE(" + std::to_string(i) + ")\n";
  source += "W FILE\n RECORD\nX LONG\n .\n .\n";
  write("BIG.TAL", source);
  // Each pool size is too small for BIG's 2000 equates, so the compile must still return 0, with
  // message 184, an error and an out_of_memory stop. The tables are reinitialised after each pool
  // reset before they are used.
  for (uint64_t bytes : {uint64_t(20000), uint64_t(40000), uint64_t(60000)}) {
    ASSERT_EQ(init_far_pool(bytes), 0);
    tables_.init();
    CompileRequest request;
    request.source_path = "BIG";
    request.wanted_label = "W";
    int r = compile(request, tables_, result_, options_);
    EXPECT_EQ(r, 0) << bytes;
    EXPECT_NE(messages().find("184@"), std::string::npos) << bytes << ": " << messages();
    EXPECT_GT(result_.error_count, 0);
    EXPECT_EQ(result_.stop, CompileStop::out_of_memory) << bytes;
    // After release, total free equal to the largest free block means the pool is back to one
    // unbroken block.
    tables_.release();
    // Everything the compile took was given back.
    EXPECT_EQ(far_total_free(), far_largest_free()) << bytes;
  }
  // The same through the setting that sizes the pool.
  setenv("TVOR_POOL_BYTES", "40000", 1);
  // default_pool_bytes is expected to pick up TVOR_POOL_BYTES, so this repeats the 40000-byte case
  // through the setting.
  ASSERT_EQ(init_far_pool(default_pool_bytes()), 0);
  tables_.init();
  ASSERT_EQ(compile_file("BIG", "W"), 0);
  EXPECT_NE(messages().find("184@"), std::string::npos) << messages();
  tables_.release();
  // The setting is removed and the pool and tables are rebuilt at the default size, so later tests
  // don't run in the small pool.
  unsetenv("TVOR_POOL_BYTES");
  ASSERT_EQ(init_far_pool(default_pool_bytes()), 0);
  tables_.init();
}

}  // namespace
}  // namespace tvor
