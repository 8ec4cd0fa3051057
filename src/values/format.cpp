/*
 * Renders a value text into exactly picture.width characters, chosen by the kind of its compiled
 * picture. String pictures copy and pad. Numeric, scientific, date, time and pattern pictures each
 * read the trimmed text and fill the layout through a Field. A Field first writes every fixed
 * cell's character (prepare), then drops digits into cells of one class from the right end
 * leftward. The caller then patches signs, fill, currency and leading zeros or blanks in the cells
 * left of the digits. Nothing reports an error: what cannot be shown becomes blanks, asterisks or
 * bare separators.
 */
#include "values/format.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/startup/options_block.h"
#include "values/dates.h"
#include "values/number_text.h"
#include "values/numbers.h"
#include "values/text_utils.h"

namespace tvor {

namespace {

// The output being built: `width` characters plus the terminating zero.
struct Field {
  const Picture& pic;
  char* out;
  // Count of cells written; out must hold width + 1 bytes, with out[width] taking the terminating
  // zero.
  int width;

  uint8_t cls(int pos) const { return cell_class(pic.cells[pos]); }
  bool flag(int pos, uint8_t f) const { return (pic.cells[pos].cls & f) != 0; }
  bool is_digit_cell(int pos) const { return cls(pos) == CELL_DIGIT; }

  void fill(char c) { std::memset(out, c, static_cast<size_t>(width)); }
  void blank() { fill(' '); }
  void overflow() { fill('*'); }

  // Every fixed cell shows its character; digit cells start blank.
  void prepare() {
    for (int pos = 0; pos < width; ++pos) {
      const uint8_t c = cls(pos);
      // Digit and exponent-digit cells are left out so place_from_right finds them blank; a fixed
      // cell whose character is zero also shows a blank.
      const bool fixed = c >= CELL_GROUP_SEP && c <= CELL_AMPM && c != CELL_DIGIT && c != CELL_EXP_DIGIT;
      const char ch = static_cast<char>(pic.cells[pos].ch);
      out[pos] = fixed && ch != '\0' ? ch : ' ';
    }
  }

  // Places digits from the right into the cells of class `which` at or left
  // of `from`. Returns the position left of the last digit placed (from + 1
  // minus... i.e. where the next cell would go), or -2 when the digits did not
  // all find a cell.
  int place_from_right(const std::string& digits, int from, uint8_t which = CELL_DIGIT) {
    int pos = from;
    for (size_t k = digits.size(); k > 0; --k) {
      while (pos >= 0 && cls(pos) != which) --pos;
      // Example: digits "123" placed from the last of the cells D D . D D (D a digit cell) land in
      // cells 4, 3 and 1, skipping the point, and the return is 0.
      if (pos < 0) return -2;
      out[pos--] = digits[k - 1];
    }
    return pos;
  }
};

// Only spaces are cut at the front, but trailing backspace, tab, newline and carriage return go as
// well, so text padded to a field's length still reads as a number.
std::string_view trim_value(std::string_view v) {
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && std::strchr(" \b\t\n\r", v.back()) != nullptr) v.remove_suffix(1);
  return v;
}

// Adds one to a digit string; returns true when the carry ran out of the top.
bool increment(std::string& digits) {
  // Carries right to left: "199" becomes "200" and returns false; "99" becomes "00" and returns
  // true, leaving the caller to add the leading 1.
  for (size_t k = digits.size(); k > 0; --k) {
    if (digits[k - 1] != '9') {
      ++digits[k - 1];
      return false;
    }
    digits[k - 1] = '0';
  }
  return true;
}

// Rounds half up to exactly integer_count + decimals digits, then lays them into the digit cells
// from the right end of the field, past any point or separator cells.
void format_numeric(std::string_view value, Field& f) {
  const Picture& p = f.pic;
  NumberText n;
  read_number_text(value, n);
  const bool blank_zero = (p.flags & PIC_BLANK_ZERO) != 0;
  const int decimals = p.decimals;
  bool negative = n.negative;
  std::string digits;
  long integer_count = 0;
  bool zero = number_is_zero(n);
  if (!zero) {
    // Already too many integer digits: rounding can only add more.
    if (n.point > p.integer_digits) return f.overflow();
    integer_count = std::max(n.point, 0L);
    const long keep = decimals + integer_count;
    // Example: 0.0001 with two decimals has point -3 and keep 2, so the value becomes zero.
    if (n.point < 0 && -n.point > keep) {
      zero = true;  // the first dropped digit is a leading zero
    } else {
      // Leading zeros put the digits at their true places: 0.006 (digits "6", point -2) with two
      // decimals gives "006", rounds on the '6' and keeps "01", which is 0.01.
      digits.assign(static_cast<size_t>(n.point < 0 ? -n.point : 0), '0');
      digits += n.digits;
      const bool round_up = static_cast<long>(digits.size()) > keep && digits[static_cast<size_t>(keep)] >= '5';
      digits.resize(static_cast<size_t>(keep), '0');
      // A carry out of the top adds an integer digit: 9.996 with two decimals keeps "999", which
      // becomes "1000" with two integer digits and may then overflow the picture.
      if (round_up && increment(digits)) {
        digits.insert(digits.begin(), '1');
        ++integer_count;
      }
      // Rounded away entirely: shown as the zero it now is.
      if (digits.find_first_not_of('0') == std::string::npos) zero = true;
    }
  }
  if (zero) {
    if (blank_zero) return f.blank();
    negative = false;
    integer_count = 0;
    // Zero shows as `decimals` zeros, or a single 0 when there are none, and never with a minus.
    digits.assign(decimals > 0 ? static_cast<size_t>(decimals) : 1, '0');
  }
  if (integer_count > p.integer_digits) return f.overflow();

  f.prepare();
  // pos is now the cell just left of the leftmost digit placed; -1 means the digits reached the
  // first cell.
  int pos = f.place_from_right(digits, f.width - 1);
  if (pos == -2) return f.overflow();

  const int currency_len = p.num_flags & NUM_CURRENCY_LEN_MASK;
  const bool lead_currency = (p.num_flags & NUM_LEAD_CURRENCY) != 0;
  // A number with no integer digits stops at the point cell. reserved counts the leading cells
  // that a leading sign and leading currency take. With more room than that, the cell left of the
  // point gets a 0, as in 0.50. With exactly that room the point is passed without a zero; with
  // less the field overflows.
  if (pos >= 0 && f.cls(pos) == CELL_POINT) {
    const int reserved = ((p.num_flags & NUM_LEAD_SIGN) ? 1 : 0) + (lead_currency ? currency_len : 0);
    if (pos > reserved) {
      f.out[pos - 1] = '0';
      pos -= 2;
    } else if (pos < reserved) {
      return f.overflow();
    } else {
      pos -= 1;
    }
  }
  // Fill replaces the unused digit and separator cells left of the number, while fixed literals
  // keep their characters.
  if (p.num_flags & NUM_FILL) {
    for (int k = 0; k <= pos; ++k) {
      const uint8_t c = f.cls(k);
      if (c == CELL_DIGIT || c == CELL_GROUP_SEP) f.out[k] = static_cast<char>(p.fill_char);
    }
  }
  const bool floating = (p.num_flags & NUM_FLOATING) != 0;
  // A floating sign and currency sit right against the number, the sign nearer to it and the
  // currency copied right to left. Every cell further left is blanked, except that a point cell
  // met there shows its point character with a 0 before it.
  if (floating && !(p.num_flags & NUM_EDITOR)) {
    if (negative && p.lead_sign_char != 0 && pos >= 0) f.out[pos--] = static_cast<char>(p.lead_sign_char);
    if (lead_currency) {
      for (int k = currency_len - 1; k >= 0 && pos >= 0; --k) f.out[pos--] = p.currency[k];
    }
    while (pos >= 0) {
      if (f.cls(pos) == CELL_POINT) {
        f.out[pos--] = static_cast<char>(p.point_char);
        if (pos >= 0) f.out[pos--] = '0';
        continue;
      }
      f.out[pos--] = ' ';
    }
  } else {
    // Otherwise the leading sign keeps its fixed cell and is blank when positive; with the editor
    // flag a floating layout only has its separator cells left of the number blanked.
    if (floating) {
      for (int k = 0; k <= pos; ++k) {
        if (f.cls(k) == CELL_GROUP_SEP) f.out[k] = ' ';
      }
    }
    if (p.num_flags & NUM_LEAD_SIGN) {
      f.out[p.lead_sign_pos] = negative ? static_cast<char>(p.lead_sign_char) : ' ';
    }
  }
  if (p.num_flags & NUM_TRAIL_SIGN) {
    f.out[p.trail_sign_pos] = negative ? static_cast<char>(p.trail_sign_char) : ' ';
  }
}

void format_scientific(std::string_view value, Field& f) {
  const Picture& p = f.pic;
  NumberText n;
  const bool readable = read_number_text(value, n);
  const bool zero = number_is_zero(n);
  if (!readable || (zero && (p.flags & PIC_BLANK_ZERO))) return f.blank();
  const int mark = p.lead_sign_char;
  // Integer digits are the digit cells the layout really has (wide integer
  // parts lose some to separators), so the value shown is always right.
  int mantissa_cells = 0;
  for (int pos = 0; pos < mark; ++pos) mantissa_cells += f.is_digit_cell(pos) ? 1 : 0;
  const long total = mantissa_cells;
  const long integer_cells = total - p.decimals;
  std::string mantissa;
  long exponent = 0;
  bool negative = n.negative;
  if (zero) {
    mantissa.assign(static_cast<size_t>(total), '0');
    negative = false;
  } else {
    exponent = n.point - integer_cells;
    mantissa = n.digits;
    const bool round_up = static_cast<long>(mantissa.size()) > total && mantissa[static_cast<size_t>(total)] >= '5';
    mantissa.resize(static_cast<size_t>(total), '0');
    // On a carry out of the top the mantissa gains a leading 1 and loses its last digit, and the
    // exponent rises: digits 999996 in five cells become 10000 with the exponent one higher.
    if (round_up && increment(mantissa)) {
      mantissa.insert(mantissa.begin(), '1');
      mantissa.pop_back();
      ++exponent;
    }
  }
  // The exponent has three cells, so any magnitude above 999 shows asterisks.
  if (exponent > 999 || exponent < -999) return f.overflow();

  f.prepare();
  f.place_from_right(mantissa, mark - 1);
  // Working from the left up to the point or the first nonzero digit, separators become blanks,
  // and so do zeros in cells flagged CELL_BLANK_ZERO.
  for (int pos = 0; pos < mark; ++pos) {
    const uint8_t c = f.cls(pos);
    if (c == CELL_POINT || (c == CELL_DIGIT && f.out[pos] >= '1' && f.out[pos] <= '9')) break;
    if (c == CELL_GROUP_SEP || (f.out[pos] == '0' && f.flag(pos, CELL_BLANK_ZERO))) f.out[pos] = ' ';
  }
  f.out[p.trail_sign_pos] = negative ? '-' : ' ';
  const long magnitude = exponent < 0 ? -exponent : exponent;
  std::string exp_digits = std::to_string(magnitude);
  // The exponent is zero-padded to three digits, so 7 becomes 007, then placed into the
  // exponent-digit cells from the right end.
  exp_digits.insert(0, 3 - std::min<size_t>(exp_digits.size(), 3), '0');
  f.place_from_right(exp_digits, f.width - 1, CELL_EXP_DIGIT);
  for (int pos = 0; pos < f.width; ++pos) {
    if (f.cls(pos) == CELL_EXP_SIGN) f.out[pos] = exponent < 0 ? '-' : '+';
  }
}

// Copies at most max characters starting at pos, stopping at the field's width; it writes no
// terminator.
void put_text(Field& f, int pos, std::string_view text, size_t max) {
  for (size_t k = 0; k < text.size() && k < max && pos + static_cast<int>(k) < f.width; ++k) {
    f.out[pos + static_cast<int>(k)] = text[k];
  }
}

// integer_digits selects the layout. The numeric parts are packed into one decimal number and
// placed into the digit cells from the right, so a leading zero of the first part leaves its cell
// blank. Month names go in as text afterwards.
void format_date(std::string_view value, Field& f) {
  const Picture& p = f.pic;
  const int32_t serial = text_to_long(value);
  if (serial == 0 && (p.flags & PIC_BLANK_ZERO)) return f.blank();
  f.prepare();
  int month = 0, day = 0, year = 0;
  // A serial that does not convert keeps only what prepare wrote: separators and blank digit
  // cells.
  if (date_to_parts(serial, month, day, year) != 0) return;
  const long yy = year % 100;
  long number = 0;
  switch (p.integer_digits) {
    case 1: number = month * 10000L + day * 100L + yy; break;
    case 2: number = month * 1000000L + day * 10000L + year; break;
    case 3: case 4: case 8: number = day * 10000L + year; break;
    case 5: number = day * 10000L + month * 100L + yy; break;
    case 6: number = day * 1000000L + month * 10000L + year; break;
    case 7: number = day * 100L + yy; break;
    case 9: case 11: number = yy * 10000L + month * 100L + day; break;
    default: number = year * 10000L + month * 100L + day; break;
  }
  std::string digits = std::to_string(number);
  // The year-first layouts pad to six digits so a two-digit year below 10 keeps its zero.
  if ((p.integer_digits == 9 || p.integer_digits == 11) && digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  f.place_from_right(digits, f.width - 1);
  switch (p.integer_digits) {
    case 3: put_text(f, 0, month_abbreviation(month), 3); break;
    case 7: case 8: put_text(f, 3, month_abbreviation(month), 3); break;
    case 4: {
      put_text(f, 0, month_full_name(month), 13);
      // The terminator is set before the justify helpers run on the field; the character of cell
      // 15 decides whether one extra left justification is done.
      f.out[f.width] = '\0';
      right_justify_n(f.out, 9);
      if (p.cells[15].ch == ' ') left_justify(f.out + 13);
      left_justify(f.out + 10);
      left_justify(f.out);
      break;
    }
    default: break;
  }
}

// By integer_digits: 3 is a 12-hour clock with the am or pm text in cells 5 and 6, 4 shows hours,
// minutes and seconds, and the rest show hours and minutes.
void format_time(std::string_view value, Field& f) {
  const Picture& p = f.pic;
  const int32_t time = text_to_long(value);
  if (time == 0 && (p.flags & PIC_BLANK_ZERO)) return f.blank();
  f.prepare();
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  if (time_to_parts(time, hours, minutes, seconds, hundredths) != 0) return;
  long number = 0;
  switch (p.integer_digits) {
    case 3: {
      const std::string_view text = hours >= 12 ? pm_text() : am_text();
      f.out[5] = text.size() > 0 ? text[0] : ' ';
      f.out[6] = text.size() > 1 ? text[1] : ' ';
      // On the 12-hour clock, hours 0 and 12 both show as 12 and 13 shows as 1.
      if (hours >= 12) hours -= 12;
      if (hours == 0) hours = 12;
      number = hours * 100L + minutes;
      break;
    }
    case 4:
      // Midnight shows as 24: only at exactly 0:00:00 for kind 4, and throughout its first minute
      // for the other kinds.
      if (hours == 0 && minutes == 0 && seconds == 0) hours = 24;
      number = hours * 10000L + minutes * 100L + seconds;
      break;
    default:
      if (hours == 0 && minutes == 0) hours = 24;
      number = hours * 100L + minutes;
      break;
  }
  f.place_from_right(std::to_string(number), f.width - 1);
  // Empty digit cells before the first placed digit become zeros, from cell 0 for kind 2 and from
  // cell 1 otherwise. So kind 4 shows 0:05:07 (number 507) with zeros in every empty digit cell
  // but a blank first cell.
  for (int pos = p.integer_digits == 2 ? 0 : 1; pos < f.width; ++pos) {
    if (!f.is_digit_cell(pos)) continue;
    if (f.out[pos] != ' ') break;
    f.out[pos] = '0';
  }
}

// The integer digits of a number text, leading zeros dropped: "" for zero.
// Returns false when there are more than `limit` of them.
bool pattern_digits(std::string_view value, size_t limit, std::string& digits) {
  digits.clear();
  size_t e = value.find_first_of("Ee");
  // An E counts as an exponent only when a sign or digit follows it; otherwise the text is read as
  // plain digits.
  const bool has_exponent = e != std::string_view::npos && e + 1 < value.size() &&
                            (value[e + 1] == '+' || value[e + 1] == '-' || (value[e + 1] >= '0' && value[e + 1] <= '9'));
  if (has_exponent) {
    long exponent = 0;
    size_t i = e + 1;
    const bool negative = value[i] == '-';
    if (value[i] == '+' || value[i] == '-') ++i;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
      if (exponent < NUMBER_TEXT_EXPONENT_LIMIT) exponent = exponent * 10 + (value[i] - '0');
    }
    if (negative) return true;
    // The mantissa's digits, point dropped, are read as one integer digit followed by decimals, so
    // exponent + 1 of them are integer digits. Example: 0.05E3 gives mantissa 005, first 2, 0050
    // after the resize, and digits 50.
    std::string mantissa;
    for (size_t k = 0; k < e; ++k) {
      if (value[k] >= '0' && value[k] <= '9') mantissa += value[k];
    }
    const size_t first = mantissa.find_first_not_of('0');
    if (first == std::string::npos) return true;
    // Leading zeros of the mantissa count as places of the exponent too.
    if (static_cast<size_t>(exponent) + 1 > limit + first) return false;
    mantissa.resize(static_cast<size_t>(exponent) + 1, '0');
    digits = mantissa.substr(std::min(first, mantissa.size()));
    const size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? "" : digits.substr(nz);
    return digits.size() <= limit;
  }
  // Plain text keeps only the digits before the point, passing over signs or other characters and
  // dropping leading zeros: "-0012.9" gives "12".
  for (char c : value) {
    if (c == '.') break;
    if (c < '0' || c > '9') continue;
    if (digits.empty() && c == '0') continue;
    digits += c;
    if (digits.size() > limit) return false;
  }
  return true;
}

// Only the integer digits are shown. In each run of digit cells between literals, cells before the
// first nonzero digit become 0, or blank when that cell has CELL_BLANK_ZERO. Example: 12345 in
// three digit cells, a literal and four digit cells puts 1 in the third cell and 2345 after the
// literal, and the first run then reads 001.
void format_pattern(std::string_view value, Field& f) {
  const Picture& p = f.pic;
  std::string digits;
  if (!pattern_digits(value, p.digit_count, digits)) return f.overflow();
  if (digits.empty() && (p.flags & PIC_BLANK_ZERO)) return f.blank();
  f.prepare();
  f.place_from_right(digits, f.width - 1);
  bool leading = true;
  for (int pos = 0; pos < f.width; ++pos) {
    if (!f.is_digit_cell(pos)) {
      leading = true;  // a literal starts a new run
      continue;
    }
    if (!leading) continue;
    const char c = f.out[pos];
    if (c != ' ' && c != '0') {
      leading = false;
      continue;
    }
    f.out[pos] = f.flag(pos, CELL_BLANK_ZERO) ? ' ' : '0';
  }
}

}  // namespace

void format_value(std::string_view value, const Picture& picture, char* output) {
  // Only the text before the first zero byte counts.
  const size_t zero = value.find('\0');
  if (zero != std::string_view::npos) value = value.substr(0, zero);
  Field f{picture, output, picture.width};
  // The terminator is set before dispatch and again at the end, so the result ends at width
  // whatever the kind wrote to that byte.
  output[f.width] = '\0';
  // String pictures use the text untrimmed, cut to width or padded with blanks.
  if (picture_kind(picture) == PIC_STRING) {
    const size_t n = std::min(value.size(), static_cast<size_t>(f.width));
    if (n > 0) std::memcpy(output, value.data(), n);
    std::memset(output + n, ' ', static_cast<size_t>(f.width) - n);
    return;
  }
  // The other kinds read trimmed text; an unknown kind shows blanks.
  value = trim_value(value);
  switch (picture_kind(picture)) {
    case PIC_NUMERIC: format_numeric(value, f); break;
    case PIC_SCIENTIFIC: format_scientific(value, f); break;
    case PIC_DATE: format_date(value, f); break;
    case PIC_TIME: format_time(value, f); break;
    case PIC_PATTERN: format_pattern(value, f); break;
    default: f.blank(); break;
  }
  output[f.width] = '\0';
}

std::string format_value(std::string_view value, const Picture& picture) {
  // Formats into a zero-filled buffer of width + 1 bytes, then drops the terminator.
  std::string out(static_cast<size_t>(picture.width) + 1, '\0');
  format_value(value, picture, out.data());
  out.resize(picture.width);
  return out;
}

}  // namespace tvor
