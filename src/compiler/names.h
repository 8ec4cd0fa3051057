// Name and label rules of the source language.
#pragma once

#include <string_view>

namespace tvor {

enum class NameMode { label, general };

// Checks a name (upper case, as the scanner stores it). Returns 0 when valid,
// otherwise the number of the message that says what is wrong with it.
int check_name(std::string_view name, NameMode mode);

// Splits "PRE:NAME" into its prefix (without colon) and name; no colon gives an empty prefix.
void split_prefix(std::string_view full, std::string_view& prefix, std::string_view& name);

inline bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace tvor
