// Token streams of the scanner, statement by statement.
#include <gtest/gtest.h>

#include "compile_fixture.h"
#include "compiler/compile_state.h"

namespace tvor {
namespace {

// Fixture whose helper scans a source with a real Compiler and flattens the token stream into one
// comparable string.
class Scanner : public CompileFixture {
 protected:
  // Every token of the source as "type:text", statements separated by "|".
  std::string tokens_of(const std::string& source, int phase = 1) {
    // The source goes to a file first, because the compiler reads only from the path named in the
    // request.
    write("SCAN.TAL", source);
    CompileRequest request;
    request.source_path = "SCAN.TAL";
    CompileResult result;
    options_.include_path_set = true;
    Compiler compiler(request, tables_, result, options_);
    // A compiler that cannot open its file yields a string no expected stream has, so the case
    // fails without scanning.
    if (!compiler.start()) return "(not opened)";
    // The phase is set after start() and before the first token. Streams differ by phase: "X =
    // 2*(3+4)" gives 62:14 in phase 1 but 62:2 6:* 39:( 62:3 4:+ 62:4 40:) in phase 2.
    compiler.phase_ = phase;
    std::string out;
    try {
      // A negative result from next_token() ends the loop at the end of input.
      while (compiler.next_token() >= 0) {
        const Token& t = compiler.current();
        // A statement end adds only "|" and no text, so "A ; B" becomes "127:A|127:B|".
        if (t.type == TOK_END_STMT) {
          out += "|";
          continue;
        }
        // Blanks go only between tokens of one statement, never right after "|" or at the start.
        if (!out.empty() && out.back() != '|') out += ' ';
        out += std::to_string(t.type) + ":" + t.text;
      }
    } catch (const CompileFatal& fatal) {
      // A fatal error keeps the tokens already scanned, as in "127:A|FATAL188" where the second
      // line holds a NUL byte.
      out += "FATAL" + std::to_string(fatal.number);
    }
    return out;
  }
};

TEST_F(Scanner, TokenStreams) {
  struct Case {
    const char* source;
    int phase;
    const char* tokens;
  };
  const Case cases[] = {
      {"CUSTFILE FILE,PRE(CUS)\n", 1, "59:CUSTFILE 138:FILE 43:, 221:PRE 39:( 127:CUS 40:)|"},
      {"LBL\n     STRING(10)\n", 1, "59:LBL 163:STRING 39:( 62:10 40:)|"},
      {"  IF A = B THEN X = 1.\n", 2, "32:IF 127:A 25:= 127:B 36:THEN 127:X 16:= 62:1|63:.|"},
      {"  A = B\n", 2, "127:A 16:= 127:B|"},
      {"  X(-5)\n", 2, "127:X 39:( 62:-5 40:)|"},
      {"  X-5\n", 2, "127:X 5:- 62:5|"},
      {"  A = -B\n", 2, "127:A 16:= 2:- 127:B|"},
      {"  A 10.5\n", 1, "127:A 62:10.5|"},
      {"  A 10. B\n", 1, "127:A 62:10|63:. 127:B|"},
      {"  A .5 0ffh 1e-3 12o 3E\n", 2, "127:A 62:0.5 62:0FFH 62:1E-3 62:12O 62:3E|"},
      {"  S 'It''s' 'open\n", 1, "127:S 45:'It''s' 45:'open'|"},
      {"  A @n6.2 @p##-##pb,@s10)\n", 1, "127:A 61:@N6.2 61:@P##-##PB 43:, 61:@S10 40:)|"},
      {"  A @b3 @cr @lf2 @ff\n", 1, "127:A 60:@B3 60:@CR 60:@LF2 60:@FF|"},
      {"  A ~= ~< ~<= ~<> ~> ~>= ~ <> <= =< => >= += ^=\n", 2,
       "127:A 26:~= 19:~< 20:~<= 27:~<> 23:~> 24:~>= 31:~ 26:<> 18:<= 18:=< 22:=> 22:>= 10:+= "
       "15:^=|"},
      {"  A ; B;C\n", 1, "127:A|127:B|127:C|"},
      {"LBL; STRING(1)\n", 1, "59:LBL 163:STRING 39:( 62:1 40:)|"},
      {"  A |\n  ! comment\n  B\n", 1, "127:A 127:B|"},
      {"  ROW(1) COL(1) STRING(10) CTL(3)\n", 1,
       "160:ROW 39:( 62:1 40:)|130:COL 39:( 62:1 40:) 163:STRING 39:( 62:10 40:)|"
       "132:CTL 39:( 62:3 40:)|"},
      {"  IF A THEN B ELSIF C THEN D ELSE E\n", 2,
       "32:IF 127:A 36:THEN 127:B|33:ELSIF 127:C 36:THEN 127:D|37:ELSE 127:E|"},
      {"  A END\nEND\n", 1, "127:A|63:END|63:END|"},
      {"  A\tB 'x\ty'\n", 1, "127:A 127:B 45:'x\ty'|"},
      {"  A SOURCE B\n  EJECT X\n  C\n", 1, "127:A|127:C|"},
      {"  A OMIT('**')\n  B\n * C\n**D\n  E\n", 1, "127:A|127:E|"},
      {"  X = 2^3^2\n", 1, "127:X 16:= 62:512|"},
      {"  X = 0.1+0.2, 5+Y\n", 1, "127:X 16:= 62:0.3 43:, 62:5 4:+ 127:Y|"},
      {"  X = 1/0\n", 1, "127:X 16:= 62:1 7:/ 62:0|"},
      {"  X = 2*(3+4) 'A'\n", 1, "127:X 16:= 62:14|"},
      {"  X = 2*(3+4)\n", 2, "127:X 16:= 62:2 6:* 39:( 62:3 4:+ 62:4 40:)|"},
      {"  A SIZE('ABC'),SIZE(300),SIZE(1.5),SIZE(X#),SIZE(Y$),SIZE(Z\"),SIZE(-5)\n", 1,
       "127:A 62:3 43:, 62:2 43:, 62:8 43:, 62:4 43:, 62:8 43:, 62:32 43:, 62:2|"},
      // Numbers and keywords after a number are inside its expression: 3 stops the grammar.
      {"  A SIZE('ABC') SIZE(300)\n", 1, "127:A 62:3|"},
      {"  A SIZE(Q),SIZE(5,SIZE\n", 1, "127:A 62:0 43:, 62:1 43:, 89:SIZE|"},
      {"  A SIZE(@N6.2)+1,SIZE(@B3)\n", 1, "127:A 62:7 43:, 62:3|"},
      {"  A\r  B\r\n  C\n  D\x1A" "  E\n", 1, "127:A|127:B|127:C|127:D|"},
      {"A\nB\n  LONG\n", 1, "59:A 59:B 145:LONG|"},
      {"  LAST", 1, "127:LAST|"},
  };
  // The source is printed with any mismatch so the failing case can be found among the table.
  for (const Case& c : cases) EXPECT_EQ(tokens_of(c.source, c.phase), c.tokens) << c.source;
}

TEST_F(Scanner, LineLimitsAndBadBytes) {
  // Two blanks and 253 letters make 255 characters before the newline, the longest line that still
  // scans; one more letter gives FATAL188.
  std::string line255 = "  " + std::string(253, 'A') + "\n";
  EXPECT_EQ(tokens_of(line255), "127:" + std::string(253, 'A') + "|");
  std::string line256 = "  " + std::string(254, 'A') + "\n";
  EXPECT_EQ(tokens_of(line256), "FATAL188");
  std::string nul("  A\n  B");
  nul.push_back('\0');
  // The first line scans fully before the NUL on the second line raises the fatal error.
  EXPECT_EQ(tokens_of(nul + "\n"), "127:A|FATAL188");
  // Tab expansion past 255 characters cuts the line instead.
  std::string tabs = "  A" + std::string(40, '\t') + "B\n";
  // "  A" plus 40 tabs expands past 255 characters, so the line is cut before B and only A is
  // scanned.
  EXPECT_EQ(tokens_of(tabs), "127:A|");
  // A quote added to a 255-character string keeps the token in its slot.
  std::string open_string = "'" + std::string(254, 'x') + "\n";
  std::string scanned = tokens_of(open_string);
  EXPECT_EQ(scanned.substr(0, 4), "45:'");
  // 3 characters of "45:", a 255-character string token, and 1 for "|": the closing quote added to
  // quote plus 254 x does not grow the token beyond 255.
  EXPECT_EQ(scanned.size(), 3 + 255 + 1u);
}

TEST_F(Scanner, LongLinesAcrossChunks) {
  // Lines cross the 16383-byte read chunks, with CR LF split between chunks.
  std::string source;
  while (source.size() < 40000) source += "  ABC DEF\r\n";
  std::string expected;
  // Each line "  ABC DEF\r\n" is 11 bytes, so size / 11 counts the lines: 3637 lines, 40007 bytes,
  // reaching past two 16383-byte chunks.
  for (size_t i = 0; i < source.size() / 11; ++i) expected += "127:ABC 127:DEF|";
  EXPECT_EQ(tokens_of(source), expected);
}

}  // namespace
}  // namespace tvor
