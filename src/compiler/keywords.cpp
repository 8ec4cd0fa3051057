/*
 * Maps upper-case words to token codes through two sorted constant tables, one for code and one
 * for data; a word missing from the table asked for comes back as TOK_NAME. Both tables are
 * checked at compile time to be strictly ascending by std::string_view comparison and to hold a
 * fixed number of entries. A new entry must therefore go in its sorted place, and the count in its
 * static_assert must change with it. look_up runs std::lower_bound and then tests for exact
 * equality, so a prefix such as "EN" never matches "END".
 */
#include "compiler/keywords.h"

#include <algorithm>
#include <iterator>

#include "compiler/token.h"

namespace tvor {
namespace {

struct Keyword {
  std::string_view word;
  uint16_t code;
};

// Sorted by word, searched by binary search with an exact comparison.
constexpr Keyword CODE_KEYWORDS[] = {
    {"AND", TOK_AND},
    {"BREAK", KW_BREAK},
    {"BY", KW_BY},
    {"CASE", KW_CASE},
    {"CYCLE", KW_CYCLE},
    {"DO", KW_DO},
    {"EJECT", KW_EJECT},
    {"ELSE", TOK_ELSE},
    {"ELSIF", TOK_ELSIF},
    {"END", KW_END},
    {"EXECUTE", KW_EXECUTE},
    {"EXIT", KW_EXIT},
    {"FUNCTION", KW_FUNCTION},
    {"GOTO", KW_GOTO},
    {"IF", TOK_IF},
    {"INCLUDE", KW_INCLUDE},
    {"LOOP", KW_LOOP},
    {"MEMBER", KW_MEMBER},
    {"NOT", TOK_NOT},
    {"OF", KW_OF},
    {"OMIT", KW_OMIT},
    {"OR", TOK_OR},
    {"OROF", KW_OROF},
    {"PROCEDURE", KW_PROCEDURE},
    {"PROGRAM", KW_PROGRAM},
    {"RETURN", KW_RETURN},
    {"ROUTINE", KW_ROUTINE},
    {"SIZE", KW_SIZE},
    {"SOURCE", KW_SOURCE},
    {"THEN", TOK_THEN},
    {"TIMES", KW_TIMES},
    {"TO", KW_TO},
    {"UNTIL", TOK_UNTIL},
    {"WHILE", TOK_WHILE},
    {"XOR", TOK_XOR},
};

// A word may stand in both tables with the same code; the scanner's phase decides which table is
// searched, code_keyword in phase 2 and data_keyword otherwise.
constexpr Keyword DATA_KEYWORDS[] = {
    {"AREA", KW_AREA},
    {"ASCII", KW_ASCII},
    {"AT", KW_AT},
    {"BINARY", KW_BINARY},
    {"BLK", KW_BLK},
    {"BYTE", KW_BYTE},
    {"CODE", KW_CODE},
    {"COL", KW_COL},
    {"COMMA", KW_COMMA},
    {"CONTROL", KW_CONTROL},
    {"CREATE", KW_CREATE},
    {"CTL", KW_CTL},
    {"DECIMAL", KW_DECIMAL},
    {"DESC", KW_DESC},
    {"DETAIL", KW_DETAIL},
    {"DEVICE", KW_DEVICE},
    {"DIM", KW_DIM},
    {"DOS", KW_DOS},
    {"DUP", KW_DUP},
    {"EJECT", KW_EJECT},
    {"ENCRYPT", KW_ENCRYPT},
    {"END", KW_END},
    {"ENH", KW_ENH},
    {"ENTRY", KW_ENTRY},
    {"EQUATE", KW_EQUATE},
    {"ESC", KW_ESC},
    {"EVERY", KW_EVERY},
    {"EXTERNAL", KW_EXTERNAL},
    {"FILE", KW_FILE},
    {"FOOTER", KW_FOOTER},
    {"FUNC", KW_FUNC},
    {"FUNCTION", KW_FUNCTION},
    {"GROUP", KW_GROUP},
    {"HEADER", KW_HEADER},
    {"HLP", KW_HLP},
    {"HUE", KW_HUE},
    {"IMM", KW_IMM},
    {"INCLUDE", KW_INCLUDE},
    {"INDEX", KW_INDEX},
    {"INS", KW_INS},
    {"KEY", KW_KEY},
    {"LENGTH", KW_LENGTH},
    {"LFT", KW_LFT},
    {"LINE", KW_LINE},
    {"LIST", KW_LIST},
    {"LONG", KW_LONG},
    {"MAP", KW_MAP},
    {"MEMBER", KW_MEMBER},
    {"MEMO", KW_MEMO},
    {"MENU", KW_MENU},
    {"MODULE", KW_MODULE},
    {"NAME", KW_NAME},
    {"NOCASE", KW_NOCASE},
    {"NUM", KW_NUM},
    {"OMIT", KW_OMIT},
    {"OPT", KW_OPT},
    {"OVER", KW_OVER},
    {"OVERLAY", KW_OVERLAY},
    {"OVR", KW_OVR},
    {"OWNER", KW_OWNER},
    {"PAGE", KW_PAGE},
    {"PAINT", KW_PAINT},
    {"PAUSE", KW_PAUSE},
    {"POINT", KW_POINT},
    {"PRE", KW_PRE},
    {"PROC", KW_PROC},
    {"PROCEDURE", KW_PROCEDURE},
    {"PROGRAM", KW_PROGRAM},
    {"PROTECT", KW_PROTECT},
    {"REAL", KW_REAL},
    {"RECLAIM", KW_RECLAIM},
    {"RECORD", KW_RECORD},
    {"REPEAT", KW_REPEAT},
    {"REPORT", KW_REPORT},
    {"REQ", KW_REQ},
    {"REV", KW_REV},
    {"ROW", KW_ROW},
    {"SCREEN", KW_SCREEN},
    {"SEL", KW_SEL},
    {"SHORT", KW_SHORT},
    {"SIZE", KW_SIZE},
    {"SOURCE", KW_SOURCE},
    {"STRING", KW_STRING},
    {"TABLE", KW_TABLE},
    {"TEXT", KW_TEXT},
    {"TRN", KW_TRN},
    {"UPR", KW_UPR},
    {"USE", KW_USE},
    {"WIDTH", KW_WIDTH},
    {"WINDOW", KW_WINDOW},
};

// The test uses a strict less-than, so a duplicated word fails it as well as a misplaced one.
// Order is bytewise: "ELSE" comes before "ELSIF" because 'E' < 'I'.
template <size_t N>
constexpr bool sorted(const Keyword (&table)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (!(table[i - 1].word < table[i].word)) return false;
  return true;
}
static_assert(sorted(CODE_KEYWORDS) && std::size(CODE_KEYWORDS) == 35);
static_assert(sorted(DATA_KEYWORDS) && std::size(DATA_KEYWORDS) == 90);

// lower_bound gives the first entry not less than the word. Example: "ENDX" in the code table
// passes "END" and lands on "EXECUTE", which is not equal, so TOK_NAME is returned. The comparison
// is case-sensitive, so callers pass upper-case text, as read_name does.
template <size_t N>
uint16_t look_up(const Keyword (&table)[N], std::string_view word) {
  auto it = std::lower_bound(std::begin(table), std::end(table), word,
                             [](const Keyword& k, std::string_view w) { return k.word < w; });
  return it != std::end(table) && it->word == word ? it->code : static_cast<uint16_t>(TOK_NAME);
}

}  // namespace

// Thin wrappers that fix the table; unknown words, and lower-case ones, give TOK_NAME.
uint16_t data_keyword(std::string_view word) {
  return look_up(DATA_KEYWORDS, word);
}
uint16_t code_keyword(std::string_view word) {
  return look_up(CODE_KEYWORDS, word);
}

}  // namespace tvor
