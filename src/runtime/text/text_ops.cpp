// Text operations for fixed-width, blank-padded fields.
#include "runtime/text/text_ops.h"

namespace tvor {

// When the text is empty or all blanks, find_last_not_of gives npos and the text is cut to length
// 0; otherwise "AB  " keeps positions 0 to 1 and 2 is returned.
size_t rtrim(std::string& text) {
  size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text.size();
}

std::string trimmed(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::string_view trimmed_field(std::string_view field) {
  // A field with no zero byte gives npos here, and substr keeps the whole field; "AB \0XY" becomes
  // "AB " before the blank is trimmed.
  field = field.substr(0, field.find('\0'));
  const size_t end = field.find_last_not_of(' ');
  return field.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

void pad_blanks(std::string& text, size_t length) {
  // resize can only grow the text here, so a text at or over `length` keeps every character.
  if (length == 0 || text.size() >= length) return;
  text.resize(length, ' ');
}

std::string padded(std::string text, size_t width, char fill) {
  if (text.size() < width) text.resize(width, fill);
  return text;
}

int is_blank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos ? 1 : 0;
}

void centre_text(std::string& text) {
  size_t length = text.size();
  size_t first = text.find_first_not_of(' ');
  // An empty or all-blank text is left exactly as it was.
  if (first == std::string::npos) return;
  size_t last = text.find_last_not_of(' ');
  std::string core = text.substr(first, last - first + 1);
  // Any odd blank goes to the left: length 10 with core "ABC" gives (11 - 3) / 2 = 4, so there are
  // four blanks before the core and three after.
  size_t offset = (length + 1 - core.size()) / 2;
  text.assign(length, ' ');
  text.replace(offset, core.size(), core);
}

size_t cut_at(std::string& text, char c) {
  size_t p = text.find(c);
  if (p != std::string::npos) text.resize(p);
  return text.size();
}

void fill_text(std::string& text, char c, size_t n) { text.assign(n, c); }

// This scan and the other four below stop at a zero byte as well as at the view's end, so the
// position returned can be that of the zero byte.
size_t skip_white(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] != '\0' && static_cast<unsigned char>(text[i]) <= 0x20) ++i;
  return i;
}

size_t skip_char(std::string_view text, char c) {
  size_t i = 0;
  while (i < text.size() && text[i] != '\0' && text[i] == c) ++i;
  return i;
}

size_t first_of(std::string_view text, char c) {
  size_t i = 0;
  while (i < text.size() && text[i] != '\0' && text[i] != c) ++i;
  return i;
}

int compare_n(std::string_view a, std::string_view b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // A byte past either text's end counts as 0. Within n = 3, "AB" equals "AB\0", and "AB"
    // against "ABC" gives -1.
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int64_t last_of(std::string_view area, char c) {
  size_t p = area.rfind(c);
  return p == std::string_view::npos ? -1 : static_cast<int64_t>(p);
}

size_t first_digit(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] != '\0' && !(text[i] >= '0' && text[i] <= '9')) ++i;
  return i;
}

size_t first_letter(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] != '\0' &&
         !((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z')))
    ++i;
  return i;
}

int field_to_text(const uint8_t* field, size_t width, std::string& out) {
  // All `width` bytes are copied, including any that follow a zero byte.
  out.assign(reinterpret_cast<const char*>(field), width);
  int clean = 1;
  for (char& c : out)
    if (c == '\0') {
      c = ' ';
      clean = 0;
    }
  return clean;
}

void expand_tabs(bool on, std::string_view line, std::string& out, size_t width) {
  if (!on || width == 0) return;
  out.clear();
  out.reserve(width);
  // The width test runs only before each input character, so a tab or a quoted run can overshoot
  // `width`; the resize at the end cuts that back.
  for (size_t i = 0; i < line.size() && out.size() < width; ++i) {
    char c = line[i];
    if (c == '\t') {
      do {
        out += ' ';
      } while (out.size() % 8 != 0);
    } else if (c == '"' || c == '\'') {
      // A quoted run is copied whole with its tabs unexpanded. A quote with no partner is copied
      // as a plain character and scanning goes on after it.
      size_t close = line.find(c, i + 1);
      if (close == std::string_view::npos) {
        out += c;
      } else {
        out.append(line.substr(i, close - i + 1));
        i = close;
      }
    } else {
      out += c;
    }
  }
  // This one resize blank-fills a short result and cuts a long one to exactly `width`.
  out.resize(width, ' ');
}

}  // namespace tvor
