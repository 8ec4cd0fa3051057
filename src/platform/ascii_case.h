// ASCII letter case, for what the host and the files take as plain ASCII: DOS
// names, help topics, hot letters. Text the user reads and keys compare by goes
// through the national alphabets instead (values/text_utils.h).
#pragma once

#include <string>
#include <string_view>

namespace tvor {

inline char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Upper-cases the text in place.
inline void upper_ascii_in_place(std::string& text) {
  for (char& c : text) c = upper_ascii(c);
}

inline std::string upper_ascii(std::string_view text) {
  std::string out(text);
  upper_ascii_in_place(out);
  return out;
}

}  // namespace tvor
