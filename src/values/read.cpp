/*
 * Turns display text back into a plain value string. read_value cuts the text at its first zero
 * byte. With no picture or a string picture, it passes at most the picture width, or
 * READ_VALUE_MAX_INPUT characters, to read_free_number. Otherwise it blank-pads the text to the
 * picture width and dispatches by picture kind. read_numeric and read_pattern walk the picture
 * cells and the text in step, one position each, while read_date and read_time pull digit runs
 * through the PartReader cursor and turn them into a serial. Input that cannot be read gives "0".
 */
#include "values/read.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "values/dates.h"
#include "values/text_utils.h"

namespace tvor {

namespace {

// Drops zeros after the point, keeping one digit after it.
void trim_fraction_zeros(std::string& out) {
  const size_t point = out.find('.');
  if (point == std::string::npos) return;
  size_t end = out.size();
  while (end > point + 2 && out[end - 1] == '0') --end;
  out.resize(end);
}

// Reads one text character per picture cell. For cells digit, digit, point, digit, digit and text
// " 5.20", the blank reads as a leading 0 and is dropped, then the text grows "5", "5.", "5.2",
// "5.20", and the final trim gives "5.2".
std::string read_numeric(std::string_view text, const Picture& p) {
  std::string out;
  bool negative = false, leading = true, any_digit = false, point = false, exponent = false;
  bool exponent_digit = false;
  for (int pos = 0; pos < p.width; ++pos) {
    const char c = text[static_cast<size_t>(pos)];
    switch (cell_class(p.cells[pos])) {
      case CELL_GROUP_SEP:
      case CELL_TRAIL_SIGN:
      case CELL_LEAD_SIGN:
        // A '-' or '(' in a sign, separator or digit cell marks the number negative; the minus is
        // put in front only at the end.
        if (c == '-' || c == '(') negative = true;
        break;
      case CELL_DIGIT:
      case CELL_EXP_DIGIT: {
        if (c == '-' || c == '(') {
          negative = true;
          break;
        }
        const char d = c == ' ' ? '0' : c;
        if (d < '0' || d > '9') break;
        // The point clears leading, so zeros after it stay: "0.05" reads back as "0.05".
        if (leading && d == '0') break;
        leading = false;
        out += d;
        if (exponent) {
          exponent_digit = true;
        } else {
          any_digit = true;
        }
        break;
      }
      case CELL_POINT:
        if (exponent) break;
        if (!any_digit) {
          out += '0';
          any_digit = true;
        }
        out += '.';
        point = true;
        leading = false;
        break;
      case CELL_EXP_MARK:
        if (exponent) break;
        // Fraction zeros are trimmed before the "E" is added, since after it they would sit inside
        // the text: "1.50" followed by the mark gives "1.5E".
        if (point) trim_fraction_zeros(out);
        if (!any_digit) {
          out += '0';
          any_digit = true;
        }
        out += 'E';
        exponent = true;
        // Setting leading again makes the exponent drop its own leading zeros, so "E05" gives
        // "E5".
        leading = true;
        break;
      case CELL_EXP_SIGN:
        if (exponent && (c == '-' || c == '+')) out += c;
        break;
      default:
        break;
    }
  }
  // An exponent needs a digit to be a number text.
  if (exponent && !exponent_digit) out += '0';
  // No digit and no exponent, as for an all-blank field, gives "0".
  if (!any_digit && !exponent) out.insert(0, "0");
  if (point && !exponent) trim_fraction_zeros(out);
  if (negative) out.insert(0, "-");
  return out;
}

// Walks a date or time text number by number.
class PartReader {
 public:
  explicit PartReader(std::string_view text) : text_(text) {
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') ++pos_;
  }
  // The number at the current place (0 when none), as a LONG reads it.
  long number() const {
    long value = 0;
    for (size_t i = pos_; i < text_.size() && is_digit(text_[i]); ++i) {
      // Growth stops once the value reaches 100000000, so a long run of nines reads as 999999999
      // and cannot overflow a long.
      if (value < 100000000) value = value * 10 + (text_[i] - '0');
    }
    return value;
  }
  void skip_digits() {
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  void to_next_digit() {
    while (pos_ < text_.size() && !is_digit(text_[pos_])) ++pos_;
  }
  // Skips the current digit run and any separator after it, so "12/25/99" and "12-25-99" both read
  // 12, then 25, then 99.
  long next_number() {
    skip_digits();
    to_next_digit();
    return number();
  }
  void to_next_letter() {
    while (pos_ < text_.size() && !is_letter(text_[pos_])) ++pos_;
  }
  std::string_view rest() const { return text_.substr(pos_); }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static bool is_letter(char c) {
    const char u = to_upper(c);
    return (u >= 'A' && u <= 'Z') || u != c;
  }
  std::string_view text_;
  size_t pos_ = 0;
};

// A month recognised by its first letter and, where needed, its first three.
int month_from_name(std::string_view text) {
  char name[4] = {0, 0, 0, 0};
  for (size_t k = 0; k < 3 && k < text.size(); ++k) name[k] = text[k];
  auto is = [&](const char* abbrev) { return compare_text(name, abbrev, 3) == 0; };
  switch (to_upper(name[0])) {
    // Only first letters shared by several months need the three-letter check: any other 'A' name
    // reads as 8, any other 'J' as 7 and any other 'M' as 5.
    case 'A': return is("APR") ? 4 : 8;
    case 'D': return 12;
    case 'F': return 2;
    case 'J': return is("JAN") ? 1 : is("JUN") ? 6 : 7;
    case 'M': return is("MAR") ? 3 : 5;
    case 'N': return 11;
    case 'O': return 10;
    case 'S': return 9;
    default: return 0;
  }
}

// integer_digits picks the order of the parts: 1–2 month, day, year; 3–4 month name, day, year;
// 5–6 day, month, year; 7–8 day, month name, year; 9–10 year, month, day; 11–12 one run split by
// division, where 12345678 gives year 1234, month 56 and day 78.
std::string read_date(std::string_view text, const Picture& p) {
  PartReader r(text);
  long month = 0, day = 0, year = 0;
  switch (p.integer_digits) {
    case 1: case 2:
      month = r.number();
      day = r.next_number();
      year = r.next_number();
      break;
    case 3: case 4:
      month = month_from_name(r.rest());
      r.to_next_digit();
      day = r.number();
      year = r.next_number();
      break;
    case 5: case 6:
      day = r.number();
      month = r.next_number();
      year = r.next_number();
      break;
    case 7: case 8:
      day = r.number();
      r.skip_digits();
      r.to_next_letter();
      month = month_from_name(r.rest());
      r.to_next_digit();
      year = r.number();
      break;
    case 9: case 10:
      year = r.number();
      month = r.next_number();
      day = r.next_number();
      break;
    case 11: case 12: {
      const long n = r.number();
      year = n / 10000;
      month = n / 100 % 100;
      day = n % 100;
      break;
    }
    default:
      return "0";
  }
  const int32_t serial = date_from_parts(static_cast<int>(month), static_cast<int>(day), static_cast<int>(year));
  return serial < 0 ? "0" : std::to_string(serial);
}

// integer_digits picks the layout: 2 is one run such as 1430 for 14 hours 30 minutes, 3 is hours
// and minutes followed by an AM or PM letter, 4 is hours, minutes and seconds, and any other count
// is hours and minutes.
std::string read_time(std::string_view text, const Picture& p) {
  PartReader r(text);
  long hours = 0, minutes = 0, seconds = 0;
  switch (p.integer_digits) {
    case 2: {
      const long n = r.number();
      hours = n / 100;
      minutes = n % 100;
      break;
    }
    case 3: {
      hours = r.number();
      minutes = r.next_number();
      r.skip_digits();
      r.to_next_letter();
      const std::string_view rest = r.rest();
      // A P adds 12 to hours 1 to 11, so "7:30 PM" gives 19:30 while 12 PM stays 12.
      if (!rest.empty() && to_upper(rest[0]) == 'P') {
        if (hours != 12) hours += 12;
      } else if (hours == 12) {
        // A 12 without P is midnight; it becomes 24 rather than 0 so that "12:00 AM" passes the
        // all-zero test below, and it is turned back to 0 after that test.
        hours = 24;
      }
      break;
    }
    case 4:
      hours = r.number();
      minutes = r.next_number();
      seconds = r.next_number();
      break;
    default:
      hours = r.number();
      minutes = r.next_number();
      break;
  }
  // All parts zero reads as no time at all.
  if (hours == 0 && minutes == 0 && seconds == 0) return "0";
  if (hours == 24) hours = 0;
  if (hours > 23 || minutes > 59 || seconds > 59) return "0";
  const int32_t t = time_from_parts(static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(seconds), 0);
  return t < 0 ? "0" : std::to_string(t);
}

// Keeps digit cells only, reading non-digits there as 0. Leading zeros in cells flagged
// CELL_BLANK_ZERO turn to blanks, which are then cut, so "007" gives "7" with the flag and stays
// "007" without it.
std::string read_pattern(std::string_view text, const Picture& p) {
  std::string out;
  bool leading = true;
  for (int pos = 0; pos < p.width; ++pos) {
    if (cell_class(p.cells[pos]) != CELL_DIGIT) continue;
    char c = text[static_cast<size_t>(pos)];
    if (c < '0' || c > '9') c = '0';
    if (leading && c != '0') leading = false;
    if (leading && (p.cells[pos].cls & CELL_BLANK_ZERO)) c = ' ';
    out += c;
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "0";
  const size_t last = out.find_last_not_of(' ');
  return out.substr(first, last - first + 1);
}

// Keeps digits, the first point, one "E" after a digit and minus signs, and ignores all else: "$
// -1,200.50" gives "-1200.50". Zeros before the first nonzero digit or point are dropped, so
// "0.05" gives ".05".
std::string read_free_number(std::string_view text) {
  std::string out;
  bool digit = false, nonzero_or_point = false, point = false, exponent = false;
  bool minus = false, exponent_minus = false;
  size_t exponent_at = 0;
  for (char c : text) {
    if (c == 'E' || c == 'e') {
      if (!exponent && digit) {
        out += 'E';
        exponent = true;
        exponent_at = out.size();
      }
    } else if (c == '-') {
      // A minus before any digit or point is the sign; one after a digit with no exponent is
      // dropped, so "5-3" gives "53".
      if (!exponent && !minus && !digit && !point) {
        out += '-';
        minus = true;
      } else if (exponent && !exponent_minus) {
        // The exponent's sign goes right after the "E", wherever it stood.
        out.insert(exponent_at, "-");
        exponent_minus = true;
      }
    } else if (c == '.') {
      if (!point && !exponent) {
        out += '.';
        point = nonzero_or_point = true;
      }
    } else if (c >= '0' && c <= '9') {
      if (c == '0' && !nonzero_or_point) continue;
      if (c != '0') nonzero_or_point = true;
      out += c;
      digit = true;
    }
  }
  // "5E" or "5E-" with no exponent digits would not read as a number.
  if (exponent) {
    const size_t tail = out.find_first_of("0123456789", exponent_at);
    // Cutting at exponent_at - 1 drops the "E" and any minus after it, so "5E-" gives "5".
    if (tail == std::string::npos) out.resize(exponent_at - 1);
  }
  if (!digit) out += '0';
  return out;
}

}  // namespace

std::string read_value(std::string_view display, const Picture* picture) {
  const size_t zero = display.find('\0');
  if (zero != std::string_view::npos) display = display.substr(0, zero);
  if (picture == nullptr || picture_kind(*picture) == PIC_STRING) {
    const size_t limit = picture != nullptr ? std::min<size_t>(picture->width, READ_VALUE_MAX_INPUT)
                                            : READ_VALUE_MAX_INPUT;
    return read_free_number(display.substr(0, std::min(display.size(), limit)));
  }
  // Positions past the end of a short text read as blanks.
  char padded[PICTURE_MAX_WIDTH];
  // The width must fit within PICTURE_MAX_WIDTH, the size of padded; text past the width is
  // ignored.
  const size_t width = picture->width;
  const size_t n = std::min(display.size(), width);
  if (n != 0) std::memcpy(padded, display.data(), n);  // an empty view may have no data
  std::memset(padded + n, ' ', width - n);
  const std::string_view text(padded, width);
  switch (picture_kind(*picture)) {
    case PIC_NUMERIC:
    case PIC_SCIENTIFIC: return read_numeric(text, *picture);
    case PIC_DATE: return read_date(text, *picture);
    case PIC_TIME: return read_time(text, *picture);
    case PIC_PATTERN: return read_pattern(text, *picture);
    default: return "0";
  }
}

// output needs READ_VALUE_OUTPUT_SIZE bytes; a longer result is cut to one byte less and then
// zero-terminated.
void read_value(const char* display, size_t length, const Picture* picture, char* output) {
  const std::string value = read_value(std::string_view(display, length), picture);
  const size_t n = std::min(value.size(), READ_VALUE_OUTPUT_SIZE - 1);
  std::memcpy(output, value.data(), n);
  output[n] = '\0';
}

}  // namespace tvor
