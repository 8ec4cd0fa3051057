#include "values/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "values/significant_digits.h"
#include "values/text_utils.h"

namespace tvor {

namespace {

// Texts end at their first zero byte, as they do in memory.
std::string_view up_to_zero(std::string_view text) {
  size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

// A text upper-cased with its trailing blanks removed; kept on the stack
// when short, as every field text is.
class UpperTrimmed {
 public:
  explicit UpperTrimmed(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    char* dest = local_;
    if (n > sizeof local_) {
      heap_.resize(n);
      dest = heap_.data();
    }
    upper_copy(text.data(), n, dest);
    view_ = {dest, n};
  }
  UpperTrimmed(const UpperTrimmed&) = delete;
  UpperTrimmed& operator=(const UpperTrimmed&) = delete;
  std::string_view view() const { return view_; }

 private:
  char local_[128];
  std::string heap_;
  std::string_view view_;
};

// Clinger's exact case: a number of at most 19 significant digits below
// 2^53 scaled by at most 10^22 is one correctly rounded multiplication or
// division of two exact doubles, the value strtod gives. False when the text
// is outside that case.
bool exact_decimal_value(std::string_view number, double& value) {
  size_t i = 0;
  bool negative = false;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
  uint64_t mantissa = 0;
  int digits = 0;
  long scale = 0;
  bool point = false;
  for (; i < number.size(); ++i) {
    const char c = number[i];
    if (c == '.') {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    if (mantissa == 0 && c == '0') {
      if (point) --scale;
      continue;
    }
    if (++digits > 19) return false;
    mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
    if (point) --scale;
  }
  if (i < number.size()) {  // the exponent, "E" and optional sign
    ++i;
    bool exponent_negative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-'))
      exponent_negative = number[i++] == '-';
    long exponent = 0;
    for (; i < number.size(); ++i) {
      exponent = exponent * 10 + (number[i] - '0');
      if (exponent > 1000) return false;
    }
    scale += exponent_negative ? -exponent : exponent;
  }
  if (mantissa > (uint64_t{1} << 53) || scale < -22 || scale > 22) return false;
  static constexpr double TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  double v = static_cast<double>(mantissa);
  if (scale > 0) v *= TEN[scale];
  if (scale < 0) v /= TEN[-scale];
  value = negative ? -v : v;
  return true;
}

// The double a decimal number text (already checked: sign, digits, point,
// exponent) stands for, rounded as strtod rounds it. from_chars takes no "+"
// and reports a result beyond the range instead of giving infinity or zero,
// so those few go to strtod.
double decimal_text_value(std::string_view number) {
  double value = 0.0;
  if (exact_decimal_value(number, value)) return value;
  std::string_view digits = number;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (read.ec == std::errc{} && read.ptr == digits.data() + digits.size()) return value;
  const std::string copy(number);
  return std::strtod(copy.c_str(), nullptr);
}

int radix_of_letter(char c) {
  switch (c) {
    case 'B':
      return 2;
    case 'H':
      return 16;
    case 'O':
      return 8;
    default:
      return 0;
  }
}

// Whether the text, read as below, plainly fails as a number without being
// upper-cased and scanned: it ends in no radix letter (nor E) and its first
// character after blanks is no sign, digit or point. Texts in number fields
// converted from text fields are often words ("Name 12"), met once per
// record.
bool plainly_not_a_number(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  if (end == 0) return false;  // empty: 0 without an error
  const char last = to_upper(text[end - 1]);
  if (last == 'E' || radix_of_letter(last) != 0) return false;
  size_t first = 0;
  while (first < end && to_upper(text[first]) == ' ') ++first;
  const char c = to_upper(text[first]);
  return !(c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'));
}

// Value of an upper-case digit character, or -1.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t real_to_long(double x) {
  // Beyond +-2^63 (and for NaN) the truncation has no 64-bit value at all.
  if (!(x > -9223372036854775808.0 && x < 9223372036854775808.0)) return 0;
  int64_t t = static_cast<int64_t>(x);
  if (t == 0) return 0;
  uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(t));
  low = x < 0 ? (low | 0x80000000u) : (low & 0x7FFFFFFFu);
  return static_cast<int32_t>(low);
}

int16_t long_to_short(int32_t v) {
  uint16_t low = static_cast<uint16_t>(static_cast<uint32_t>(v));
  low = v < 0 ? static_cast<uint16_t>(low | 0x8000u) : static_cast<uint16_t>(low & 0x7FFFu);
  return static_cast<int16_t>(low);
}

uint8_t long_to_byte(int32_t v) {
  return static_cast<uint8_t>(static_cast<uint32_t>(v));
}

int16_t real_to_short(double x) {
  return long_to_short(real_to_long(x));
}

uint8_t real_to_byte(double x) {
  return long_to_byte(real_to_short(x));
}

int32_t text_to_long(std::string_view text, bool* error) {
  bool failed = false;
  auto finish = [&](int32_t v) {
    if (error != nullptr) *error = failed;
    return v;
  };
  const UpperTrimmed upper(up_to_zero(text));
  const std::string_view t = upper.view();
  if (t.empty()) return finish(0);
  const char letter = t.back();
  const int letter_radix = radix_of_letter(letter);
  const int radix = letter_radix != 0 ? letter_radix : 10;
  if (letter_radix == 0 && !(letter >= '0' && letter <= '9')) failed = true;
  if (letter_radix != 0 && t.size() == 1) {
    failed = true;
    return finish(0);
  }
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i == t.size()) return finish(0);
  bool negative = false;
  if (t[i] == '-' || t[i] == '+') {
    negative = t[i] == '-';
    ++i;
    if (letter_radix != 0 && i == t.size() - 1) {
      failed = true;
      return finish(0);
    }
  }
  uint32_t value = 0;
  for (; i < t.size(); ++i) {
    int d = digit_value(t[i]);
    if (d < 0 || d >= radix) break;
    uint64_t next =
        static_cast<uint64_t>(value) * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    if (next >= 0x80000000u) {
      failed = true;
      return finish(static_cast<int32_t>(value));
    }
    value = static_cast<uint32_t>(next);
  }
  if (i < t.size() && !(letter_radix != 0 && t[i] == letter)) failed = true;
  int32_t v = static_cast<int32_t>(value);
  return finish(negative ? -v : v);
}

double text_to_real(std::string_view text, bool* error, bool* real_literal) {
  bool failed = false;
  bool literal = false;
  auto finish = [&](double v) {
    if (error != nullptr) *error = failed;
    if (real_literal != nullptr) *real_literal = literal;
    return v;
  };
  text = up_to_zero(text);
  if (text.size() > 99) text = text.substr(0, 99);
  if (real_literal == nullptr && plainly_not_a_number(text)) {
    failed = true;
    return finish(0.0);
  }
  const UpperTrimmed upper(text);
  const std::string_view t = upper.view();
  if (t.empty()) return finish(0.0);
  const char last = t.back();
  if (last == 'E') {
    failed = true;
    return finish(0.0);
  }
  if (int radix = radix_of_letter(last); radix != 0) {
    double value = 0.0;
    size_t digits = 0;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      int d = digit_value(t[i]);
      if (d < 0 || d >= radix) {
        failed = true;
        break;
      }
      value = value * radix + d;
      ++digits;
    }
    if (digits == 0) failed = true;
    return finish(value);
  }
  for (const char c : t) {
    if (c == '.' || c == 'E') {
      literal = true;
      break;
    }
  }

  // Check the decimal grammar ourselves: strtod also takes "INF", "NAN" and
  // hexadecimal floats, which are no numbers in this system.
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  const size_t start = i;
  auto digits_at = [&](size_t& p) {
    size_t from = p;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
    return p - from;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t mantissa = digits_at(i);
  if (i < t.size() && t[i] == '.') {
    ++i;
    mantissa += digits_at(i);
  }
  if (mantissa == 0) {
    failed = true;
    return finish(0.0);
  }
  size_t end = i;
  if (i < t.size() && t[i] == 'E') {
    size_t p = i + 1;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
    if (digits_at(p) > 0) end = p;
  }
  if (end != t.size()) failed = true;
  return finish(decimal_text_value(t.substr(start, end - start)));
}

size_t real_to_chars(double x, char* out) {
  // From 1 to below 10^14 "%.14g" is the plain form: the 14 rounded digits
  // with the point before the last `scale` of them, trailing zeros and a
  // bare point dropped. A rounding that carries to 10^14 may need the
  // exponent form and goes the general way.
  if (FourteenDigits r; fourteen_digits(std::fabs(x), r) && r.digits < 100000000000000u) {
    char digits[14];
    uint64_t rest = r.digits;
    for (int i = 13; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    int end = 14;
    const int whole = 14 - r.scale;
    while (end > whole && digits[end - 1] == '0') --end;
    char* p = out;
    if (x < 0) *p++ = '-';
    for (int i = 0; i < whole; ++i) *p++ = digits[i];
    if (end > whole) {
      *p++ = '.';
      for (int i = whole; i < end; ++i) *p++ = digits[i];
    }
    *p = '\0';
    return static_cast<size_t>(p - out);
  }
  // The general format of to_chars is printf's "%.14g", exact and
  // locale-free.
  const auto written =
      std::to_chars(out, out + REAL_TEXT_SIZE - 1, x, std::chars_format::general, 14);
  *written.ptr = '\0';
  return static_cast<size_t>(written.ptr - out);
}

std::string real_to_text(double x) {
  char buffer[REAL_TEXT_SIZE];
  return std::string(buffer, real_to_chars(x, buffer));
}

}  // namespace tvor
