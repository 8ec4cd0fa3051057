/*
 * Compiles the text after "@" into a Picture: one PictureCell per display position plus the
 * positions of the units digit, point, signs and first and last digits. compile_picture zeroes a
 * Picture, strips trailing blanks and dispatches on the first letter to one compile_* routine,
 * which reads the rest through a Scanner. Numeric and scientific pictures read shared separators
 * with read_separators and then lay out cells from the rightmost position leftward. Dates, times
 * and patterns fill cells from a fixed or given layout. Every routine returns 0, 1 for "does not
 * fit", or a 1-based syntax position, and the caller copies the result out only on 0.
 */
#include "values/picture.h"

#include <cstring>
#include <string>

namespace tvor {

namespace {

// Syntax failures are always 2 or more, because the kind letter at position 1 is consumed before
// any routine reports an error, so they never collide with these two codes.
constexpr int kOk = 0;
constexpr int kDoesNotFit = 1;

// Reads the picture text left to right; a failure is the 1-based position of
// the character where reading stopped (one past the end for a text cut short).
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool at_end() const { return pos_ >= text_.size(); }
  char peek(size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  void advance() { ++pos_; }
  int error_here() const { return static_cast<int>(pos_) + 1; }
  // peek yields '\0' past the end, so without the at_end test take('\0') would succeed on an
  // exhausted text.
  bool take(char c) {
    if (peek() != c || at_end()) return false;
    ++pos_;
    return true;
  }
  bool take_blank_zero() { return take('B') || take('b'); }
  // Decimal digits as a number; count of digits read in `digits`. Stops adding
  // once the value is far beyond any limit, so long runs cannot overflow.
  int number(int& digits) {
    // The value stops growing once it reaches 100,000, so it tops out at 999,999; "99999999" reads
    // as 999,999, which is still over every width or count limit the callers check.
    int value = 0;
    digits = 0;
    while (!at_end() && peek() >= '0' && peek() <= '9') {
      if (value < 100000) value = value * 10 + (peek() - '0');
      ++digits;
      ++pos_;
    }
    return value;
  }
  size_t pos() const { return pos_; }
  void set_pos(size_t p) { pos_ = p; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// A separator may later serve as either a grouping character or a decimal point; grouping_for and
// point_for give its meaning in each role.
bool is_separator(char c) { return c == '.' || c == '`' || c == '_'; }

// The character a separator stands for as a grouping character.
char grouping_for(char c) { return c == '.' ? '.' : c == '_' ? ' ' : ','; }

// The character a separator stands for as a decimal point.
char point_for(char c) { return c == '.' ? '.' : c == '`' ? ',' : ' '; }

// Date and time separators also take "-" for itself.
bool take_date_separator(Scanner& s, char& mapped) {
  // Separators map as in grouping: "_" becomes a blank, "`" a comma and "." stays, so "D6_" shows
  // blanks between the date parts.
  const char c = s.peek();
  if (s.at_end() || !(is_separator(c) || c == '-')) return false;
  mapped = c == '-' ? '-' : grouping_for(c);
  s.advance();
  return true;
}

// Digit cells take the default ch of 0, which is what the formatter expects for them.
void set_cell(Picture& p, int pos, uint8_t cls, char ch = 0) {
  p.cells[pos].cls = cls;
  p.cells[pos].ch = static_cast<uint8_t>(ch);
}

// Currency: "$", or "~" with 0 to 7 characters and a closing "~".
int read_currency(Scanner& s, Picture& p) {
  if (s.take('$')) {
    p.currency[0] = '$';
    p.num_flags = static_cast<uint16_t>((p.num_flags & ~NUM_CURRENCY_LEN_MASK) | 1);
    return kOk;
  }
  // The caller has already checked at_currency, so the character skipped here is the opening "~".
  s.advance();  // the opening "~"
  int len = 0;
  while (!s.at_end() && s.peek() != '~') {
    // An eighth character before the closing "~" fails at its own position; a text that ends
    // without "~" fails at one past the end.
    if (len == 7) return s.error_here();
    p.currency[len++] = s.peek();
    s.advance();
  }
  if (!s.take('~')) return s.error_here();
  p.num_flags = static_cast<uint16_t>((p.num_flags & ~NUM_CURRENCY_LEN_MASK) | len);
  return kOk;
}

bool at_currency(const Scanner& s) { return !s.at_end() && (s.peek() == '$' || s.peek() == '~'); }

// The separator part shared by numeric and scientific pictures. Leaves the
// scanner at the digits that follow (decimals or integer digits).
struct Separators {
  char point = '.';
  char grouping = ',';
  bool grouping_on_by_form = false;
  bool has_point_form = false;  // a separator that is a decimal point was given
};

// Three forms. Two separators in a row give grouping, then point ("`." gives "," and "."). A
// separator followed by digits is the point ("`2" gives point "," with grouping "."). A lone
// separator sets only the grouping and turns grouping on. Without a separator the defaults "." and
// "," stay and grouping keeps its earlier setting.
Separators read_separators(Scanner& s) {
  Separators sep;
  if (s.at_end() || !is_separator(s.peek())) return sep;
  const char first = s.peek();
  s.advance();
  if (!s.at_end() && is_separator(s.peek())) {
    sep.grouping = grouping_for(first);
    sep.point = point_for(s.peek());
    sep.grouping_on_by_form = true;
    sep.has_point_form = true;
    s.advance();
    return sep;
  }
  if (!s.at_end() && s.peek() >= '0' && s.peek() <= '9') {
    sep.point = point_for(first);
    sep.grouping = first == '`' ? '.' : ',';
    sep.has_point_form = true;
    return sep;
  }
  // A lone separator with no count after it names the grouping character.
  sep.grouping = grouping_for(first);
  sep.point = ' ';
  sep.grouping_on_by_form = true;
  return sep;
}

// Syntax order: optional currency, optional "-" or "(", optional fill, width, separators and
// decimals, optional "-" or ")", optional currency (only one side may have one), optional "B".
int compile_numeric(Scanner& s, Picture& p) {
  p.flags = PIC_NUMERIC | PIC_DIGIT_ENTRY;
  bool floating = true;
  bool grouping = true;
  if (at_currency(s)) {
    p.num_flags |= NUM_LEAD_CURRENCY;
    if (int r = read_currency(s, p); r != kOk) return r;
  }
  const int lead_currency_len = p.num_flags & NUM_CURRENCY_LEN_MASK;
  if (s.peek() == '-' || s.peek() == '(') {
    p.lead_sign_char = static_cast<uint8_t>(s.peek());
    p.num_flags |= NUM_LEAD_SIGN;
    s.advance();
  }
  // A leading "0" is always taken as the fill, so the width itself never starts with 0 ("N010" is
  // fill "0", width 10).
  if (s.peek() == '0' || s.peek() == '_' || s.peek() == '*') {
    const char f = s.peek();
    p.fill_char = static_cast<uint8_t>(f == '_' ? ' ' : f);
    p.num_flags |= NUM_FILL;
    // "_" is a blank fill that keeps the sign and currency floating; "0" and "*" pin them. Every
    // fill turns grouping off unless the separator form turns it back on.
    if (f != '_') floating = false;
    grouping = false;
    s.advance();
  }
  const size_t width_at = s.pos();
  int digits = 0;
  const int width = s.number(digits);
  if (digits == 0) return s.error_here();
  if (width < 1 || width > PICTURE_MAX_WIDTH) return static_cast<int>(width_at) + 1;
  const Separators sep = read_separators(s);
  if (sep.grouping_on_by_form) grouping = true;
  int decimals = 0;
  if (sep.has_point_form) {
    const size_t decimals_at = s.pos();
    decimals = s.number(digits);
    if (decimals > 255) return static_cast<int>(decimals_at) + 1;
  }
  if (s.peek() == '-' || s.peek() == ')') {
    const char t = s.peek();
    // A trailing "-" is refused after any leading sign, and ")" needs a leading "(", so a picture
    // carries at most one sign of each kind.
    if (t == '-' && (p.num_flags & NUM_LEAD_SIGN)) return s.error_here();
    if (t == ')' && p.lead_sign_char != '(') return s.error_here();
    p.trail_sign_char = static_cast<uint8_t>(t);
    p.num_flags |= NUM_TRAIL_SIGN;
    s.advance();
  }
  if (p.lead_sign_char == '(' && p.trail_sign_char != ')') {
    // The ")" must follow the decimals; report where it is missing.
    return s.error_here();
  }
  if (at_currency(s)) {
    if (lead_currency_len > 0) return s.error_here();
    // A leading "~~" has length 0, so a trailing currency is still accepted after it; clearing the
    // flag places the currency on the right.
    p.num_flags &= static_cast<uint16_t>(~NUM_LEAD_CURRENCY);
    if (int r = read_currency(s, p); r != kOk) return r;
  }
  if (s.take_blank_zero()) p.flags |= PIC_BLANK_ZERO;
  if (!s.at_end()) return s.error_here();

  const int currency_len = p.num_flags & NUM_CURRENCY_LEN_MASK;
  const int signs = ((p.num_flags & NUM_LEAD_SIGN) ? 1 : 0) + ((p.num_flags & NUM_TRAIL_SIGN) ? 1 : 0);
  // n is the number of cells left for integer digits and group separators. For "N-9.2": 9 - 0 - 3
  // - 1 = 5.
  const int n = width - currency_len - (decimals > 0 ? decimals + 1 : 0) - signs;
  if (n < 0) return kDoesNotFit;
  // Every fourth cell counting from the units digit is a separator, but never the leftmost cell.
  // So n = 5 gives 5 - 4/4 = 4 digits, and n = 4 gives 4 digits with no separator.
  const int integer_digits = !grouping ? n : (n == 0 ? 0 : n - (n - 1) / 4);
  if (integer_digits > 255) return kDoesNotFit;

  if (floating) p.num_flags |= NUM_FLOATING;
  p.width = static_cast<uint8_t>(width);
  p.integer_digits = static_cast<uint8_t>(integer_digits);
  p.decimals = static_cast<uint8_t>(decimals);
  const bool leading_currency = (p.num_flags & NUM_LEAD_CURRENCY) != 0;
  // Cells are filled from the right. For "N-9.2" the result is decimals at 8 and 7, the point at
  // 6, the units digit at 5, digits at 4, 3 and 1, a group separator at 2 and the sign at 0.
  int pos = width - 1;
  if (!leading_currency) {
    for (int i = currency_len - 1; i >= 0; --i) set_cell(p, pos--, CELL_LITERAL, p.currency[i]);
  }
  if (p.num_flags & NUM_TRAIL_SIGN) {
    p.trail_sign_pos = static_cast<uint8_t>(pos);
    set_cell(p, pos--, CELL_TRAIL_SIGN, static_cast<char>(p.trail_sign_char));
  }
  p.last_digit_pos = static_cast<uint8_t>(pos);
  int digit_cells = decimals;
  for (int i = 0; i < decimals; ++i) set_cell(p, pos--, CELL_DIGIT);
  if (decimals > 0) {
    p.point_pos = static_cast<uint8_t>(pos);
    p.point_char = static_cast<uint8_t>(sep.point);
    set_cell(p, pos--, CELL_POINT, sep.point);
  }
  const bool blank_leading = p.fill_char == 0 || p.fill_char == ' ';
  // Only blank or absent fills let leading digits and separators show as blanks; the units cell
  // never gets the flag, so zero still shows one digit.
  const uint8_t lead_flag = blank_leading ? CELL_BLANK_ZERO : 0;
  for (int k = 1; k <= n; ++k, --pos) {
    if (k == 1) {
      p.units_pos = static_cast<uint8_t>(pos);
      p.first_digit_pos = static_cast<uint8_t>(pos);
      set_cell(p, pos, CELL_DIGIT | CELL_UNITS);
      ++digit_cells;
    } else if (grouping && k % 4 == 0 && k < n) {
      set_cell(p, pos, CELL_GROUP_SEP | lead_flag, sep.grouping);
    } else {
      p.first_digit_pos = static_cast<uint8_t>(pos);
      set_cell(p, pos, CELL_DIGIT | lead_flag);
      ++digit_cells;
    }
  }
  if (p.num_flags & NUM_LEAD_SIGN) {
    p.lead_sign_pos = static_cast<uint8_t>(pos);
    set_cell(p, pos--, CELL_LEAD_SIGN, static_cast<char>(p.lead_sign_char));
  }
  if (leading_currency) {
    for (int i = currency_len - 1; i >= 0; --i) set_cell(p, pos--, CELL_LEAD_CURRENCY, p.currency[i]);
  }
  if (integer_digits == 0) {
    // With no integer cells, the units position becomes the first decimal cell, just right of the
    // point.
    p.units_pos = static_cast<uint8_t>(p.point_pos + 1);
    p.first_digit_pos = p.units_pos;
  }
  p.digit_count = static_cast<uint8_t>(digit_cells);
  return kOk;
}

// Layout, right to left: three exponent digits, an exponent sign, "E", the decimals, the point, d
// integer digits with grouping, and a sign cell, which always lands at position 0.
int compile_scientific(Scanner& s, Picture& p) {
  p.flags = PIC_SCIENTIFIC | PIC_DIGIT_ENTRY;
  const size_t width_at = s.pos();
  int digits = 0;
  const int width = s.number(digits);
  if (digits == 0) return s.error_here();
  if (width > PICTURE_MAX_WIDTH) return static_cast<int>(width_at) + 1;
  Separators sep;
  int d = 0;
  if (!s.at_end()) {
    if (!is_separator(s.peek())) return s.error_here();
    sep = read_separators(s);
    const size_t d_at = s.pos();
    d = s.number(digits);
    if (d > 255) return static_cast<int>(d_at) + 1;
    if (s.take_blank_zero()) p.flags |= PIC_BLANK_ZERO;
    if (!s.at_end()) return s.error_here();
  }
  // m counts d digits plus a separator every three digits: d = 5 gives 5 + 1 = 6 cells.
  const int m = d == 0 ? 0 : d + (d - 1) / 4;
  // The 6 fixed cells are the three exponent digits, the exponent sign, "E" and the sign. For
  // "E12.3": 12 - 6 - 3 = 3, which gives a point and 2 decimals.
  const int n = width - 6 - m;
  if (n < 0 || (n == 0 && d == 0)) return kDoesNotFit;

  p.width = static_cast<uint8_t>(width);
  p.integer_digits = static_cast<uint8_t>(d);
  // n = 1 gives a point with no decimals after it.
  p.decimals = static_cast<uint8_t>(n > 1 ? n - 1 : 0);
  p.last_digit_pos = static_cast<uint8_t>(width - 1);
  int pos = width - 1;
  for (int i = 0; i < 3; ++i) set_cell(p, pos--, CELL_EXP_DIGIT);
  set_cell(p, pos--, CELL_EXP_SIGN, '-');
  // For scientific pictures this field holds the position of "E" rather than a sign character.
  p.lead_sign_char = static_cast<uint8_t>(pos);
  set_cell(p, pos--, CELL_EXP_MARK, 'E');
  int digit_cells = 3 + p.decimals;
  // This is kept only when there are no integer digits. It is then the cell just left of "E".
  p.units_pos = static_cast<uint8_t>(pos);
  for (int i = 0; i < p.decimals; ++i) {
    p.first_digit_pos = static_cast<uint8_t>(pos);
    set_cell(p, pos--, CELL_DIGIT);
  }
  if (n >= 1) {
    p.point_pos = static_cast<uint8_t>(pos);
    p.point_char = static_cast<uint8_t>(sep.point);
    set_cell(p, pos--, CELL_POINT, sep.point);
  }
  for (int k = 1; k <= m; ++k, --pos) {
    if (k == 1) {
      p.units_pos = static_cast<uint8_t>(pos);
      p.first_digit_pos = static_cast<uint8_t>(pos);
      set_cell(p, pos, CELL_DIGIT | CELL_UNITS);
      ++digit_cells;
    } else if (k % 4 == 0 && k < m) {
      set_cell(p, pos, CELL_GROUP_SEP | CELL_BLANK_ZERO, sep.grouping);
    } else {
      p.first_digit_pos = static_cast<uint8_t>(pos);
      set_cell(p, pos, CELL_DIGIT | CELL_BLANK_ZERO);
      ++digit_cells;
    }
  }
  p.trail_sign_pos = static_cast<uint8_t>(pos);
  set_cell(p, pos, CELL_TRAIL_SIGN, '-');
  p.trail_sign_char = '-';
  p.digit_count = static_cast<uint8_t>(digit_cells);
  return kOk;
}

// Date layouts: 'd' digit, 's' separator, 'M' month-name position, ' ' blank.
struct DateLayout {
  const char* cells;
  char default_separator;
  bool digit_entry;
};
// Each layout ends in a 'd' cell, which the compiler marks as the units position. Only 'd' cells
// count as digits.
constexpr DateLayout kDates[12] = {
    {"ddsddsdd", '/', true},       {"ddsddsdddd", '/', true},
    {"MMMMddsdddd", ',', false},   {"MMMMMMMMMMMMMdds dddd", ',', false},
    {"ddsddsdd", '/', true},       {"ddsddsdddd", '/', true},
    {"ddsMMMsdd", ' ', false},     {"ddsMMMsdddd", ' ', false},
    {"ddsddsdd", '/', true},       {"ddddsddsdd", '/', true},
    {"dddddd", 0, true},           {"dddddddd", 0, true},
};

int compile_date(Scanner& s, Picture& p) {
  const size_t number_at = s.pos();
  int digits = 0;
  const int number = s.number(digits);
  if (digits == 0) return s.error_here();
  // "D01" is accepted as 1, while "D012" and "D13" fail at the position of the number.
  if (digits > 2 || number < 1 || number > 12) return static_cast<int>(number_at) + 1;
  char separator = 0;
  const bool given = take_date_separator(s, separator);
  if (s.take_blank_zero()) p.flags |= PIC_BLANK_ZERO;
  if (!s.at_end()) return s.error_here();

  const DateLayout& layout = kDates[number - 1];
  // Layouts 11 and 12 have no separator cells, so a given separator is read but dropped and
  // decimals stays 0.
  if (number >= 11) separator = 0;
  const char shown_separator = given && number < 11 ? separator : layout.default_separator;
  p.flags |= PIC_DATE | (layout.digit_entry ? PIC_DIGIT_ENTRY : 0);
  p.integer_digits = static_cast<uint8_t>(number);
  p.decimals = static_cast<uint8_t>(given ? separator : 0);
  const int width = static_cast<int>(std::strlen(layout.cells));
  p.width = static_cast<uint8_t>(width);
  int count = 0;
  bool first = true;
  for (int pos = 0; pos < width; ++pos) {
    switch (layout.cells[pos]) {
      case 'd':
        if (first) {
          p.first_digit_pos = static_cast<uint8_t>(pos);
          // Only the first digit of layouts 1 to 8 may show as a blank.
          set_cell(p, pos, CELL_DIGIT | (number <= 8 ? CELL_BLANK_ZERO : 0));
          first = false;
        } else {
          set_cell(p, pos, CELL_DIGIT);
        }
        ++count;
        break;
      case 's': set_cell(p, pos, CELL_LITERAL, shown_separator); break;
      default: set_cell(p, pos, CELL_LITERAL, ' '); break;
    }
  }
  p.cells[width - 1].cls |= CELL_UNITS;
  p.units_pos = p.last_digit_pos = static_cast<uint8_t>(width - 1);
  p.digit_count = static_cast<uint8_t>(count);
  return kOk;
}

int compile_time(Scanner& s, Picture& p) {
  const size_t number_at = s.pos();
  if (s.at_end() || s.peek() < '0' || s.peek() > '9') return s.error_here();
  const int number = s.peek() - '0';
  // Only one digit is read, so "T12" reads 1 and then fails at the "2".
  if (number < 1 || number > 4) return static_cast<int>(number_at) + 1;
  s.advance();
  char separator = 0;
  const size_t separator_at = s.pos();
  const bool given = take_date_separator(s, separator);
  // Layout 2 has no separator cells, so a separator after it fails at the separator's position.
  if (given && number == 2) return static_cast<int>(separator_at) + 1;
  if (s.take_blank_zero()) p.flags |= PIC_BLANK_ZERO;
  if (!s.at_end()) return s.error_here();

  static const char* const kTimes[4] = {"dd:dd", "dddd", "dd:ddAM", "dd:dd:dd"};
  const char* layout = kTimes[number - 1];
  const char shown = given ? separator : ':';
  // Layout 3 has an "AM" marker, so it does not accept digit-by-digit entry. The "M" becomes a
  // plain literal through the default case.
  p.flags |= PIC_TIME | (number == 3 ? 0 : PIC_DIGIT_ENTRY);
  p.integer_digits = static_cast<uint8_t>(number);
  p.decimals = static_cast<uint8_t>(given ? separator : 0);
  const int width = static_cast<int>(std::strlen(layout));
  p.width = static_cast<uint8_t>(width);
  int count = 0, last = 0;
  for (int pos = 0; pos < width; ++pos) {
    switch (layout[pos]) {
      case 'd':
        set_cell(p, pos, CELL_DIGIT | (pos == 0 ? CELL_BLANK_ZERO : 0));
        ++count;
        last = pos;
        break;
      case ':': set_cell(p, pos, CELL_LITERAL, shown); break;
      case 'A': set_cell(p, pos, CELL_AMPM, 'A'); break;
      default: set_cell(p, pos, CELL_LITERAL, layout[pos]); break;
    }
  }
  p.cells[last].cls |= CELL_UNITS;
  p.units_pos = p.last_digit_pos = static_cast<uint8_t>(last);
  p.first_digit_pos = 0;
  p.digit_count = static_cast<uint8_t>(count);
  return kOk;
}

// The width must have 1 to 3 digits and lie in 1..255; "S0255" fails on its digit count.
int compile_string(Scanner& s, Picture& p) {
  const size_t width_at = s.pos();
  int digits = 0;
  const int width = s.number(digits);
  if (digits == 0) return s.error_here();
  if (digits > 3 || width < 1 || width > PICTURE_MAX_WIDTH) return static_cast<int>(width_at) + 1;
  if (s.take_blank_zero()) p.flags |= PIC_BLANK_ZERO;
  if (!s.at_end()) return s.error_here();
  p.flags |= PIC_STRING | PIC_DIGIT_ENTRY;
  p.width = static_cast<uint8_t>(width);
  return kOk;
}

// The pattern runs up to the next occurrence of the same letter that opened it ("p" closes only
// "p"), so the other case may appear inside.
int compile_pattern(Scanner& s, Picture& p, char letter) {
  const size_t start = s.pos();
  while (!s.at_end() && s.peek() != letter) {
    // Up to 255 pattern characters are allowed; reaching the 256th without the closing letter
    // fails there.
    if (s.pos() - start == PICTURE_MAX_WIDTH) return s.error_here();
    s.advance();
  }
  if (s.at_end()) return s.error_here();
  const size_t end = s.pos();
  s.advance();
  if (s.take_blank_zero()) p.flags |= PIC_BLANK_ZERO;
  if (!s.at_end()) return s.error_here();

  p.flags |= PIC_PATTERN | PIC_DIGIT_ENTRY;
  const int width = static_cast<int>(end - start);
  p.width = static_cast<uint8_t>(width);
  // The cells are re-read relative to the pattern start. The scanner's position is not needed
  // again after this.
  s.set_pos(start);
  int count = 0;
  for (int pos = width - 1; pos >= 0; --pos) {
    const char c = s.peek(static_cast<size_t>(pos));
    // "#" and "<" are digit cells, "<" showing a blank for a leading zero. The rightmost digit
    // becomes the units position, and the scan from the right leaves first_digit_pos at the
    // leftmost digit.
    if (c == '#' || c == '<') {
      uint8_t cls = CELL_DIGIT | (c == '<' ? CELL_BLANK_ZERO : 0);
      if (count == 0) {
        cls |= CELL_UNITS;
        p.units_pos = p.last_digit_pos = static_cast<uint8_t>(pos);
      }
      p.first_digit_pos = static_cast<uint8_t>(pos);
      set_cell(p, pos, cls);
      ++count;
    } else {
      set_cell(p, pos, CELL_LITERAL, c);
    }
  }
  p.digit_count = static_cast<uint8_t>(count);
  return kOk;
}

// The test for '\0' matters because strchr would otherwise find the string's own terminator.
bool is_kind_run_letter(char c) { return c != '\0' && std::strchr("NEDTSPnedtsp", c) != nullptr; }

}  // namespace

int compile_picture(std::string_view text, Picture& out) {
  // A picture text ends at its terminator, as it does in a PictureEntry.
  if (const size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // An empty or all-blank text reports 1, the same code as a picture that does not fit.
  if (text.empty()) return kDoesNotFit;

  Picture p;
  // Zeroing makes every position, sign and point field read 0 unless a routine sets it.
  std::memset(&p, 0, sizeof p);
  Scanner s(text);
  const char first = text[0];
  // Patterns are handled before the kind-letter check, because their text may freely contain the
  // other kind letters.
  if (first == 'P' || first == 'p') {
    s.advance();
    if (int r = compile_pattern(s, p, first); r != kOk) return r;
    out = p;
    return kOk;
  }
  size_t run = 0;
  while (run < text.size() && is_kind_run_letter(text[run])) ++run;
  // Exactly one kind letter must start the text. "NN5" (a run of 2) and "5" (a run of 0) both
  // report 2.
  if (run != 1) return 2;
  s.advance();
  int result = kOk;
  switch (first) {
    case 'N': case 'n': result = compile_numeric(s, p); break;
    case 'E': case 'e': result = compile_scientific(s, p); break;
    case 'D': case 'd': result = compile_date(s, p); break;
    case 'T': case 't': result = compile_time(s, p); break;
    case 'S': case 's': result = compile_string(s, p); break;
    default: result = 2; break;
  }
  if (result != kOk) return result;
  out = p;
  return kOk;
}

}  // namespace tvor
