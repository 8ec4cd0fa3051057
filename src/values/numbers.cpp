#include "values/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "values/text_utils.h"

namespace tvor {

namespace {

// Texts end at their first zero byte, as they do in memory.
std::string_view up_to_zero(std::string_view text) {
  size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

std::string upper_trimmed(std::string_view text) {
  std::string t(text);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  for (char& c : t) c = to_upper(c);
  return t;
}

int radix_of_letter(char c) {
  switch (c) {
    case 'B': return 2;
    case 'H': return 16;
    case 'O': return 8;
    default: return 0;
  }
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

uint8_t long_to_byte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v)); }

int16_t real_to_short(double x) { return long_to_short(real_to_long(x)); }

uint8_t real_to_byte(double x) { return long_to_byte(real_to_short(x)); }

int32_t text_to_long(std::string_view text, bool* error) {
  bool failed = false;
  auto finish = [&](int32_t v) {
    if (error != nullptr) *error = failed;
    return v;
  };
  std::string t = upper_trimmed(up_to_zero(text));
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
    uint64_t next = static_cast<uint64_t>(value) * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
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
  std::string t = upper_trimmed(text);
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
  literal = t.find_first_of(".E") != std::string::npos;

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
  std::string number = t.substr(start, end - start);
  return finish(std::strtod(number.c_str(), nullptr));
}

std::string real_to_text(double x) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.14g", x);
  return buffer;
}

}  // namespace tvor
