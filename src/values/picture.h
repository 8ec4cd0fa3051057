// Compiled display pictures: the text after "@" (N numeric, E scientific,
// D date, T time, S string, P pattern) turned into one cell per display
// position. The formatter, the reader, field conversion, the declaration
// compiler and the entry editor all work from this form. Positions are 0-based.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvor {

constexpr int PICTURE_MAX_WIDTH = 255;

// Bits 0-2 of Picture::flags.
enum PictureKind : uint8_t {
  PIC_NUMERIC = 0,
  PIC_SCIENTIFIC = 1,
  PIC_DATE = 2,
  PIC_TIME = 3,
  PIC_PATTERN = 4,
  PIC_STRING = 5,
};
constexpr uint16_t PIC_KIND_MASK = 0x07;
constexpr uint16_t PIC_BLANK_ZERO = 0x08;   // the "B" option
constexpr uint16_t PIC_DIGIT_ENTRY = 0x10;  // the entry editor may take digits one by one

// Bits of Picture::num_flags.
constexpr uint16_t NUM_CURRENCY_LEN_MASK = 0x07;
constexpr uint16_t NUM_FLOATING = 0x08;       // sign and currency float against the digits
constexpr uint16_t NUM_LEAD_CURRENCY = 0x10;
constexpr uint16_t NUM_LEAD_SIGN = 0x20;
constexpr uint16_t NUM_TRAIL_SIGN = 0x40;
constexpr uint16_t NUM_FILL = 0x80;
constexpr uint16_t NUM_EDITOR = 0x100;        // set only on the entry editor's own copy

// Cell classes (low four bits of PictureCell::cls) and cell flags.
enum CellClass : uint8_t {
  CELL_NONE = 0,
  CELL_GROUP_SEP = 1,
  CELL_LITERAL = 2,
  CELL_TRAIL_SIGN = 3,
  CELL_EXP_MARK = 4,
  CELL_EXP_SIGN = 5,
  CELL_POINT = 6,
  CELL_DIGIT = 7,
  CELL_LEAD_SIGN = 8,
  CELL_LEAD_CURRENCY = 9,
  CELL_EXP_DIGIT = 10,
  CELL_AMPM = 11,
};
constexpr uint8_t CELL_CLASS_MASK = 0x0F;
constexpr uint8_t CELL_UNITS = 0x10;       // units digit, or last digit of a date or time
constexpr uint8_t CELL_BLANK_ZERO = 0x20;  // shows a blank instead of a leading zero

struct PictureCell {
  uint8_t ch;   // character shown (0 for digit cells)
  uint8_t cls;  // class in bits 0-3, CELL_UNITS and CELL_BLANK_ZERO above
};

struct Picture {
  uint8_t width;            // display width 0..255
  uint16_t flags;           // kind, PIC_BLANK_ZERO, PIC_DIGIT_ENTRY
  uint8_t units_pos;        // units digit; dates and times: the last digit
  uint8_t first_digit_pos;
  uint8_t last_digit_pos;
  uint8_t digit_count;      // digit cells, exponent digits included
  uint8_t integer_digits;   // dates and times: the picture number
  uint8_t decimals;         // dates and times: the separator given, 0 when none
  uint8_t point_pos;
  uint8_t point_char;       // 0 when there is no point
  uint8_t lead_sign_char;   // numeric: "-" or "("; scientific: position of "E"
  uint8_t lead_sign_pos;
  uint8_t trail_sign_char;  // "-" or ")"
  uint8_t trail_sign_pos;
  uint8_t fill_char;        // "0", " " or "*" when a fill was given, else 0
  char currency[7];         // not terminated; length in num_flags bits 0-2
  uint16_t num_flags;
  PictureCell cells[PICTURE_MAX_WIDTH];
};

inline PictureKind picture_kind(const Picture& picture) {
  return static_cast<PictureKind>(picture.flags & PIC_KIND_MASK);
}
inline uint8_t cell_class(const PictureCell& cell) { return cell.cls & CELL_CLASS_MASK; }

// Compiles a picture text (without its "@"; trailing blanks ignored).
// Returns 0 with `out` filled; 1 when the text is empty or its parts do not
// fit its width; otherwise the 1-based position of the character at which the
// syntax failed (2 for a missing, doubled or unknown kind letter). `out` is
// written only on success. A valid pattern may have width 0.
int compile_picture(std::string_view text, Picture& out);

}  // namespace tvor
