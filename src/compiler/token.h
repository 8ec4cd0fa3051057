// Tokens of the declaration compiler and the 264-byte slot they occupy in the
// token queue.
//
// Token slot layout (264 bytes, little-endian):
//   +0    flag          uint8   255 marks a free slot, 0 otherwise
//   +1    line          uint16  main-file line number
//   +3    listing line  uint16  listing line number
//   +5    column        uint8   0-based column of the first character (<= 254)
//   +6    type          uint16  token type (the TOK_ constants and keyword codes)
//   +8    text          256     NUL-terminated text
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/coding.h"

namespace tvor {

constexpr uint32_t TOKEN_SLOT_SIZE = 264;
constexpr uint32_t TOKEN_TEXT_MAX = 255;  // characters; the slot adds the NUL
constexpr uint8_t TOKEN_SLOT_FREE = 255;

// Token types. Keyword tokens carry their keyword code (64..89, 128..231).
// The operator and punctuation types are also the character classes of the
// characters that start them (scanner.cpp).
enum : uint16_t {
  TOK_NONE = 0,
  TOK_UNARY_MINUS = 2,
  TOK_CONCAT = 3,  // &
  TOK_PLUS = 4,
  TOK_MINUS = 5,
  TOK_TIMES = 6,
  TOK_DIVIDE = 7,
  TOK_MODULO = 8,
  TOK_POWER = 9,
  TOK_PLUS_ASSIGN = 10,  // += and the other compound assignments, in operator order
  TOK_MINUS_ASSIGN = 11,
  TOK_TIMES_ASSIGN = 12,
  TOK_DIVIDE_ASSIGN = 13,
  TOK_MODULO_ASSIGN = 14,
  TOK_POWER_ASSIGN = 15,
  TOK_ASSIGN = 16,
  TOK_LESS = 17,
  TOK_LESS_EQUAL = 18,  // <= and =<
  TOK_NOT_LESS = 19,    // ~<
  TOK_NOT_LESS_EQUAL = 20,
  TOK_GREATER = 21,
  TOK_GREATER_EQUAL = 22,  // >= and =>
  TOK_NOT_GREATER = 23,    // ~>
  TOK_NOT_GREATER_EQUAL = 24,
  TOK_EQUAL = 25,          // '=' inside a condition
  TOK_NOT_EQUAL = 26,      // <> and ~=
  TOK_NOT_NOT_EQUAL = 27,  // ~<>
  TOK_AND = 28,
  TOK_OR = 29,
  TOK_XOR = 30,
  TOK_NOT = 31,  // NOT and ~ alone
  TOK_IF = 32,
  TOK_ELSIF = 33,
  TOK_WHILE = 34,
  TOK_UNTIL = 35,
  TOK_THEN = 36,
  TOK_ELSE = 37,
  TOK_LPAREN = 39,
  TOK_RPAREN = 40,
  TOK_LBRACKET = 41,
  TOK_RBRACKET = 42,
  TOK_COMMA = 43,
  TOK_END_STMT = 44,
  TOK_STRING = 45,
  TOK_UNDERSCORE = 48,
  TOK_LABEL = 59,
  TOK_PRINT = 60,
  TOK_PICTURE = 61,
  TOK_NUMBER = 62,
  TOK_STRUCT_END = 63,
  TOK_FIRST_KEYWORD = 64,  // keywords of both tables run from here to KW_SIZE
  TOK_NAME = 127,
};

// Keyword codes of both keyword tables (shared words have one code, which
// both tables give; 28..37 are the TOK_ operator and condition types).
enum : uint16_t {
  KW_END = 63,
  KW_BREAK = 64,
  KW_BY = 65,
  KW_CASE = 66,
  KW_CYCLE = 67,
  KW_DO = 68,
  KW_EXECUTE = 69,
  KW_EXIT = 70,
  KW_FUNCTION = 71,
  KW_GOTO = 72,
  KW_LOOP = 73,
  KW_MEMBER = 74,
  KW_OF = 75,
  KW_OROF = 76,
  KW_PROCEDURE = 77,
  KW_PROGRAM = 78,
  KW_RETURN = 79,
  KW_ROUTINE = 80,
  KW_SOURCE = 81,
  KW_TIMES = 82,
  KW_TO = 83,
  KW_CODE = 84,
  KW_EJECT = 85,
  KW_EQUATE = 86,
  KW_INCLUDE = 87,
  KW_OMIT = 88,
  KW_SIZE = 89,
  KW_AREA = 128,
  KW_BYTE = 129,
  KW_COL = 130,
  KW_CONTROL = 131,
  KW_CTL = 132,
  KW_DECIMAL = 133,
  KW_DETAIL = 134,
  KW_DOS = 135,
  KW_ENTRY = 136,
  KW_EXTERNAL = 137,
  KW_FILE = 138,
  KW_FOOTER = 139,
  KW_FUNC = 140,
  KW_GROUP = 141,
  KW_HEADER = 142,
  KW_INDEX = 143,
  KW_KEY = 144,
  KW_LONG = 145,
  KW_MAP = 146,
  KW_MEMO = 147,
  KW_MENU = 148,
  KW_MODULE = 149,
  KW_OVERLAY = 150,
  KW_OWNER = 151,
  KW_PAINT = 152,
  KW_PAUSE = 153,
  KW_POINT = 154,
  KW_PROC = 155,
  KW_REAL = 156,
  KW_RECORD = 157,
  KW_REPEAT = 158,
  KW_REPORT = 159,
  KW_ROW = 160,
  KW_SCREEN = 161,
  KW_SHORT = 162,
  KW_STRING = 163,
  KW_TABLE = 164,
  KW_TEXT = 165,
  KW_ASCII = 192,
  KW_AT = 193,
  KW_BINARY = 194,
  KW_BLK = 195,
  KW_COMMA = 196,
  KW_CREATE = 197,
  KW_DESC = 198,
  KW_DEVICE = 199,
  KW_DIM = 200,
  KW_DUP = 201,
  KW_ENCRYPT = 202,
  KW_ENH = 203,
  KW_ESC = 204,
  KW_EVERY = 205,
  KW_HLP = 206,
  KW_HUE = 207,
  KW_IMM = 208,
  KW_INS = 209,
  KW_LENGTH = 210,
  KW_LFT = 211,
  KW_LINE = 212,
  KW_LIST = 213,
  KW_NAME = 214,
  KW_NOCASE = 215,
  KW_NUM = 216,
  KW_OPT = 217,
  KW_OVER = 218,
  KW_OVR = 219,
  KW_PAGE = 220,
  KW_PRE = 221,
  KW_PROTECT = 222,
  KW_RECLAIM = 223,
  KW_REQ = 224,
  KW_REV = 225,
  KW_SEL = 226,
  KW_TRN = 227,
  KW_UPR = 228,
  KW_USE = 229,
  KW_WIDTH = 230,
  KW_WINDOW = 231,
};

struct Token {
  uint16_t line = 0;
  uint16_t listing_line = 0;
  uint8_t column = 0;
  uint16_t type = TOK_NONE;
  std::string text;

  // True for the end of a statement as the statement readers see it.
  bool ends_statement() const { return type == TOK_END_STMT || type == TOK_THEN; }
  // Keywords of either table and plain names.
  bool is_word() const {
    return type >= TOK_NAME || (type >= TOK_FIRST_KEYWORD && type <= KW_SIZE);
  }
};

// Writes a token into a 264-byte slot; text beyond TOKEN_TEXT_MAX is cut.
inline void encode_token(const Token& token, uint8_t* slot) {
  slot[0] = 0;
  put_u16(slot + 1, token.line);
  put_u16(slot + 3, token.listing_line);
  slot[5] = token.column;
  put_u16(slot + 6, token.type);
  size_t n = token.text.size() < TOKEN_TEXT_MAX ? token.text.size() : TOKEN_TEXT_MAX;
  std::memcpy(slot + 8, token.text.data(), n);
  slot[8 + n] = 0;
}

inline void decode_token(const uint8_t* slot, Token& token) {
  token.line = get_u16(slot + 1);
  token.listing_line = get_u16(slot + 3);
  token.column = slot[5];
  token.type = get_u16(slot + 6);
  const char* text = reinterpret_cast<const char*>(slot + 8);
  token.text.assign(text, strnlen(text, TOKEN_TEXT_MAX));
}

}  // namespace tvor
