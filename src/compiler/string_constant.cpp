/*
 * Converts string constants between source form and bytes, and expands print tokens into control
 * bytes. decode_string walks the quoted text, turning doubled quotes, '<<' and '{{' into single
 * characters, '<n,m>' lists into bytes and '{n}' counts into repeats, with each count read by
 * read_repeat through byte_expression. encode_string goes the other way, choosing escapes and
 * counts so its result decodes back to the same bytes. print_token_bytes works apart from both on
 * '@' tokens.
 */
#include "compiler/string_constant.h"

#include <cmath>

#include "compiler/const_expr.h"
#include "compiler/names.h"

namespace tvor {
namespace {

// Bounds a repeat count when decoding {n}, and is the longest piece encode_string gives one count.
constexpr int MAX_REPEAT = 255;

// Reads "{n}" starting at text[i] == '{'; on success i is past the '}'.
bool read_repeat(std::string_view text, size_t& i, int& count) {
  // Callers pass text cut before the closing quote, so a '}' past it is never found.
  size_t close = text.find('}', i + 1);
  if (close == std::string_view::npos) return false;
  ByteValue v = byte_expression(text.substr(i + 1, close - i - 1));
  if (!v.ok) return false;
  // Example: {3.7} gives 3, while {0} or {256} fails.
  double n = std::trunc(v.value);
  if (n < 1 || n > MAX_REPEAT) return false;
  count = static_cast<int>(n);
  i = close + 1;
  return true;
}

}  // namespace

int decode_string(std::string_view text, std::string& out, size_t& fault) {
  out.clear();
  fault = 0;
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return -1;
  const size_t end = text.size() - 1;
  size_t i = 1;
  bool can_repeat = false;  // the last thing produced was a single character
  auto fail = [&](size_t at) {
    fault = at;
    return -1;
  };
  while (i < end) {
    char c = text[i];
    size_t at = i;
    if (c == '\'') {
      // A lone quote inside the text fails at its offset; only a doubled one stands for a quote
      // byte.
      if (i + 1 >= end || text[i + 1] != '\'') return fail(i);
      out.push_back('\'');
      i += 2;
      can_repeat = true;
    } else if (c == '<' && i + 1 < end && text[i + 1] == '<') {
      out.push_back('<');
      i += 2;
      can_repeat = true;
    } else if (c == '{' && i + 1 < end && text[i + 1] == '{') {
      out.push_back('{');
      i += 2;
      can_repeat = true;
    } else if (c == '{') {
      int count;
      // A count must follow a plain character, not a list or another count. Example: 'A{3}' gives
      // "AAA": one A is already in out, so count - 1 more are appended.
      if (!can_repeat || out.empty() || !read_repeat(text.substr(0, end), i, count))
        return fail(at);
      out.append(static_cast<size_t>(count - 1), out.back());
      can_repeat = false;
    } else if (c == '<') {
      ++i;
      for (;;) {
        size_t start = i;
        while (i < end && text[i] != ',' && text[i] != '>' && text[i] != '{') ++i;
        if (i >= end) return fail(start);
        std::string_view item = text.substr(start, i - start);
        ByteValue v = byte_expression(item);
        if (item.find_first_not_of(' ') == std::string_view::npos) return fail(start);
        // error_offset is relative to the item, so adding start gives the offset within the token.
        if (!v.ok) return fail(start + v.error_offset);
        double value = std::trunc(v.value);
        if (value < 0 || value > 255) return fail(start);
        int count = 1;
        // An item may take its own count, as in '<13{2},10>' giving 13, 13, 10; blanks after the
        // '}' are skipped.
        if (text[i] == '{') {
          size_t brace = i;
          if (!read_repeat(text.substr(0, end), i, count)) return fail(brace);
          while (i < end && text[i] == ' ') ++i;
          if (i >= end) return fail(brace);
        }
        out.append(static_cast<size_t>(count), static_cast<char>(static_cast<int>(value)));
        if (out.size() > STRING_CONSTANT_MAX_BYTES) return fail(start);
        if (text[i] == '>') {
          ++i;
          break;
        }
        if (text[i] != ',') return fail(i);
        ++i;
      }
      can_repeat = false;
    } else {
      out.push_back(c);
      ++i;
      can_repeat = true;
    }
    // Covers the other branches; a fault here points at the start of the piece that passed the
    // limit.
    if (out.size() > STRING_CONSTANT_MAX_BYTES) return fail(at);
  }
  return 0;
}

std::string encode_string(std::string_view bytes) {
  std::string out = "'";
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
    if (c >= ' ' && c <= '~') {
      bool special = c == '\'' || c == '<' || c == '{';
      // Quote, '<' and '{' take two characters each, so a count pays off sooner. Example: five 'A'
      // become A{5} but four stay AAAA, while three quotes become ''{3}.
      size_t threshold = special ? 3 : 5;
      auto put = [&]() {
        out.push_back(static_cast<char>(c));
        if (special) out.push_back(static_cast<char>(c));
      };
      // Digits are always written one by one, never with a count.
      if (is_ascii_digit(static_cast<char>(c)) || run < threshold) {
        for (size_t k = 0; k < run; ++k) put();
      } else {
        for (size_t left = run; left > 0;) {
          // Runs longer than MAX_REPEAT are split; a short leftover is written out. Example: 600
          // 'A' give A{255}A{255}A{90}.
          size_t part = left > MAX_REPEAT ? MAX_REPEAT : left;
          if (part < threshold) {
            for (size_t k = 0; k < part; ++k) put();
          } else {
            put();
            out += "{" + std::to_string(part) + "}";
          }
          left -= part;
        }
      }
      i += run;
      continue;
    }
    // A run of bytes outside the printable range goes into one <...> list.
    out.push_back('<');
    bool first = true;
    while (i < bytes.size()) {
      c = static_cast<unsigned char>(bytes[i]);
      if (c >= ' ' && c <= '~') break;
      run = 1;
      while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
      for (size_t left = run; left > 0;) {
        size_t part = left > MAX_REPEAT ? MAX_REPEAT : left;
        std::string value = std::to_string(c);
        if (!first) out.push_back(',');
        first = false;
        // Two equal values are written "v,v" unless the value has three digits, where "v{2}" is
        // shorter: 13,13 stays "13,13" but 200,200 becomes "200{2}".
        if (part >= 3 || (part == 2 && c > 99)) {
          out += value + "{" + std::to_string(part) + "}";
        } else {
          out += value;
          if (part == 2) out += "," + value;
        }
        left -= part;
      }
      i += run;
    }
    out.push_back('>');
  }
  out.push_back('\'');
  return out;
}

// Only B, CR, FF or LF may follow '@', then at most three digits; no count or 0 means 1, and above
// 254 fails. Example: @B3 gives three blanks.
bool print_token_bytes(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() < 2 || text[0] != '@') return false;
  std::string_view letters;
  std::string unit;
  if (text.substr(1, 1) == "B") {
    letters = "B";
    unit = " ";
  } else if (text.substr(1, 2) == "CR") {
    letters = "CR";
    unit = "\r";
  } else if (text.substr(1, 2) == "FF") {
    letters = "FF";
    unit = "\f";
  } else if (text.substr(1, 2) == "LF") {
    letters = "LF";
    unit = "\n";
  } else {
    return false;
  }
  std::string_view digits = text.substr(1 + letters.size());
  if (digits.size() > 3) return false;
  int count = 0;
  for (char d : digits) {
    if (!is_ascii_digit(d)) return false;
    count = count * 10 + (d - '0');
  }
  if (count == 0) count = 1;
  if (count > 254) return false;
  for (int k = 0; k < count; ++k) out += unit;
  // FF and LF end with a CR, so @LF2 gives LF, LF, CR and @LF254 gives 255 bytes.
  if (letters == "FF" || letters == "LF") out.push_back('\r');
  return true;
}

}  // namespace tvor
