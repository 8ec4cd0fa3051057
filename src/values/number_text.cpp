/*
 * Parses a number text into its significant digits and the place of its point, the form the
 * formatter rounds and places. Leading zeros are skipped, and zeros between the point and the
 * first significant digit move the point left. The exponent is added to the point.
 */
#include "values/number_text.h"

namespace tvor {

bool number_is_zero(const NumberText& number) {
  return number.digits.find_first_not_of('0') == std::string::npos;
}

bool read_number_text(std::string_view text, NumberText& out) {
  out = NumberText{};
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string digits;
  long integer_count = 0;
  bool seen_point = false, any_digit = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      any_digit = true;
      if (digits.empty() && c == '0') {
        // A leading zero only moves the point when it stands after it.
        if (seen_point) --integer_count;
        continue;
      }
      digits += c;
      if (!seen_point) ++integer_count;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return false;
  // A trailing minus counts only at the end of the text or just before the exponent, and only with
  // no leading sign: "12-" reads as -12, and "-12-" fails.
  if (i < text.size() && text[i] == '-' && !negative && (i + 1 == text.size() || text[i + 1] == 'E' || text[i + 1] == 'e')) {
    negative = true;
    ++i;
  }
  long exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) exponent_negative = text[i++] == '-';
    const size_t from = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (exponent < NUMBER_TEXT_EXPONENT_LIMIT) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == from) return false;
    if (exponent_negative) exponent = -exponent;
  }
  if (i < text.size() && text[i] == '-' && !negative && i + 1 == text.size()) {
    negative = true;
    ++i;
  }
  if (i != text.size()) return false;
  out.digits = std::move(digits);
  // Example: "0.005E2" gives digits 5, integer_count -2 and point 0, that is 0.5.
  out.point = integer_count + exponent;
  // Zero never reads as negative, so "-0" is plain zero.
  out.negative = negative && !number_is_zero(out);
  return true;
}

}  // namespace tvor
