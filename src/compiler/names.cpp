#include "compiler/names.h"

#include "compiler/keywords.h"
#include "compiler/message_numbers.h"
#include "compiler/token.h"

namespace tvor {

constexpr size_t MAX_NAME_LENGTH = 12;
// PRE() takes up to 3 characters, but a name may carry a prefix of up to 4
// before its colon (CUST:NAME is valid, CUSTO:NAME is not); the symbol index
// keeps 4 prefix bytes.
constexpr size_t MAX_PREFIX_LENGTH = 4;

int check_name(std::string_view name, NameMode mode) {
  if (name.empty()) return MSG_NAME_NEEDS_LETTER;
  if (name[0] == '?') return MSG_UNKNOWN_FIELD_EQUATE;
  if (!is_ascii_letter(name[0])) return MSG_NAME_NEEDS_LETTER;
  size_t start = 0;  // first character after the prefix
  bool prefixed = false;
  bool suffixed = false;
  for (size_t i = 1; i < name.size(); ++i) {
    char c = name[i];
    if (is_ascii_letter(c) || is_ascii_digit(c) || c == '_') continue;
    if (mode == NameMode::label) return MSG_NAME_INVALID_CHARACTER;
    if (c == '"' || c == '#' || c == '$') {
      // A type suffix stands last, and only on a name without prefix.
      if (i + 1 == name.size() && !prefixed) {
        suffixed = true;
        continue;
      }
      return MSG_NAME_INVALID_CHARACTER;
    }
    if (c == ':') {
      if (prefixed || i > MAX_PREFIX_LENGTH) return MSG_INVALID_PREFIX;
      if (i + 1 >= name.size() || !is_ascii_letter(name[i + 1])) return MSG_NAME_NEEDS_LETTER;
      prefixed = true;
      start = i + 1;
      continue;
    }
    return MSG_NAME_INVALID_CHARACTER;
  }
  std::string_view own = name.substr(start);
  if (own.size() > MAX_NAME_LENGTH) return MSG_LABEL_TOO_LONG;
  if (!suffixed && code_keyword(own) != TOK_NAME)
    return mode == NameMode::label ? MSG_RESERVED_LABEL : MSG_RESERVED_WORD_IN_NAME;
  return 0;
}

void split_prefix(std::string_view full, std::string_view& prefix, std::string_view& name) {
  size_t colon = full.find(':');
  if (colon == std::string_view::npos) {
    prefix = {};
    name = full;
  } else {
    prefix = full.substr(0, colon);
    name = full.substr(colon + 1);
  }
}

}  // namespace tvor
