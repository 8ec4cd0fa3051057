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
    {"AND", 28},      {"BREAK", 64},   {"BY", 65},       {"CASE", 66},     {"CYCLE", 67},
    {"DO", 68},       {"EJECT", 85},   {"ELSE", 37},     {"ELSIF", 33},    {"END", 63},
    {"EXECUTE", 69},  {"EXIT", 70},    {"FUNCTION", 71}, {"GOTO", 72},     {"IF", 32},
    {"INCLUDE", 87},  {"LOOP", 73},    {"MEMBER", 74},   {"NOT", 31},      {"OF", 75},
    {"OMIT", 88},     {"OR", 29},      {"OROF", 76},     {"PROCEDURE", 77}, {"PROGRAM", 78},
    {"RETURN", 79},   {"ROUTINE", 80}, {"SIZE", 89},     {"SOURCE", 81},   {"THEN", 36},
    {"TIMES", 82},    {"TO", 83},      {"UNTIL", 35},    {"WHILE", 34},    {"XOR", 30},
};

constexpr Keyword DATA_KEYWORDS[] = {
    {"AREA", 128},     {"ASCII", 192},   {"AT", 193},       {"BINARY", 194},  {"BLK", 195},
    {"BYTE", 129},     {"CODE", 84},     {"COL", 130},      {"COMMA", 196},   {"CONTROL", 131},
    {"CREATE", 197},   {"CTL", 132},     {"DECIMAL", 133},  {"DESC", 198},    {"DETAIL", 134},
    {"DEVICE", 199},   {"DIM", 200},     {"DOS", 135},      {"DUP", 201},     {"EJECT", 85},
    {"ENCRYPT", 202},  {"END", 63},      {"ENH", 203},      {"ENTRY", 136},   {"EQUATE", 86},
    {"ESC", 204},      {"EVERY", 205},   {"EXTERNAL", 137}, {"FILE", 138},    {"FOOTER", 139},
    {"FUNC", 140},     {"FUNCTION", 71}, {"GROUP", 141},    {"HEADER", 142},  {"HLP", 206},
    {"HUE", 207},      {"IMM", 208},     {"INCLUDE", 87},   {"INDEX", 143},   {"INS", 209},
    {"KEY", 144},      {"LENGTH", 210},  {"LFT", 211},      {"LINE", 212},    {"LIST", 213},
    {"LONG", 145},     {"MAP", 146},     {"MEMBER", 74},    {"MEMO", 147},    {"MENU", 148},
    {"MODULE", 149},   {"NAME", 214},    {"NOCASE", 215},   {"NUM", 216},     {"OMIT", 88},
    {"OPT", 217},      {"OVER", 218},    {"OVERLAY", 150},  {"OVR", 219},     {"OWNER", 151},
    {"PAGE", 220},     {"PAINT", 152},   {"PAUSE", 153},    {"POINT", 154},   {"PRE", 221},
    {"PROC", 155},     {"PROCEDURE", 77}, {"PROGRAM", 78},  {"PROTECT", 222}, {"REAL", 156},
    {"RECLAIM", 223},  {"RECORD", 157},  {"REPEAT", 158},   {"REPORT", 159},  {"REQ", 224},
    {"REV", 225},      {"ROW", 160},     {"SCREEN", 161},   {"SEL", 226},     {"SHORT", 162},
    {"SIZE", 89},      {"SOURCE", 81},   {"STRING", 163},   {"TABLE", 164},   {"TEXT", 165},
    {"TRN", 227},      {"UPR", 228},     {"USE", 229},      {"WIDTH", 230},   {"WINDOW", 231},
};

template <size_t N>
constexpr bool sorted(const Keyword (&table)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (!(table[i - 1].word < table[i].word)) return false;
  return true;
}
static_assert(sorted(CODE_KEYWORDS) && std::size(CODE_KEYWORDS) == 35);
static_assert(sorted(DATA_KEYWORDS) && std::size(DATA_KEYWORDS) == 90);

template <size_t N>
uint16_t look_up(const Keyword (&table)[N], std::string_view word) {
  auto it = std::lower_bound(std::begin(table), std::end(table), word,
                             [](const Keyword& k, std::string_view w) { return k.word < w; });
  return it != std::end(table) && it->word == word ? it->code : static_cast<uint16_t>(TOK_NAME);
}

}  // namespace

uint16_t data_keyword(std::string_view word) { return look_up(DATA_KEYWORDS, word); }
uint16_t code_keyword(std::string_view word) { return look_up(CODE_KEYWORDS, word); }

}  // namespace tvor
