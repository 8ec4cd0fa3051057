/*
 * Converts case, collates, compares and justifies text using the runtime's OptionsBlock, which is
 * fetched on every call. Case conversion takes a plain ASCII path when both alphabets equal the
 * built-in ones. Otherwise it finds the character's position in one alphabet and returns the
 * letter at the same position in the other. Comparisons pass each character through an optional
 * mapping, identity or to_upper, and then through the collation table, and compare the resulting
 * bytes as unsigned numbers.
 */
#include "values/text_utils.h"

#include <algorithm>
#include <cstring>

#include "runtime/startup/options_block.h"

namespace tvor {

namespace {

// Finds c among the first `pairs` letters of `from` and gives its partner in
// `to`. Only positions present in both alphabets pair up.
char convert_case(char c, const char* from, const char* to) {
  if (c == '\0') return c;
  // The shorter alphabet sets how many letters pair up, and strnlen keeps each length within
  // ALPHABET_MAX bytes.
  const size_t pairs = std::min(strnlen(from, ALPHABET_MAX), strnlen(to, ALPHABET_MAX));
  // memchr finds the first match, so a letter listed twice pairs by its first place.
  const void* hit = std::memchr(from, c, pairs);
  if (hit == nullptr) return c;
  return to[static_cast<const char*>(hit) - from];
}

// The built-in alphabets are plain ASCII; with them case conversion needs no
// search. Both are compared with their terminating zero.
constexpr char DEFAULT_UPPER[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char DEFAULT_LOWER[] = "abcdefghijklmnopqrstuvwxyz";

bool default_alphabets(const OptionsBlock& o) {
  // sizeof counts the terminating zero, so an alphabet that starts with the default letters but
  // has more does not take the ASCII path.
  return std::memcmp(o.upper_alphabet, DEFAULT_UPPER, sizeof DEFAULT_UPPER) == 0 &&
         std::memcmp(o.lower_alphabet, DEFAULT_LOWER, sizeof DEFAULT_LOWER) == 0;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

uint8_t collated(char c) { return options_block().collation[static_cast<uint8_t>(c)]; }

// Only called with bytes that differ, so it never has to return 0.
int sign_of_difference(uint8_t a, uint8_t b) { return a < b ? -1 : 1; }

template <typename Map>
int compare_mapped(const char* a, const char* b, size_t n, Map map) {
  const bool to_end = n == 0;
  if (to_end) n = std::strlen(a);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t x = collated(map(a[i]));
    const uint8_t y = collated(map(b[i]));
    if (x != y) return sign_of_difference(x, y);
    // Measured by a, b may end first; never read past its terminator.
    if (to_end && b[i] == '\0') return 1;
  }
  return 0;
}

}  // namespace

char to_upper(char c) {
  const OptionsBlock& o = options_block();
  if (default_alphabets(o)) return ascii_upper(c);
  return convert_case(c, o.lower_alphabet, o.upper_alphabet);
}

void upper_copy(const char* src, size_t n, char* dest) {
  const OptionsBlock& o = options_block();
  if (default_alphabets(o)) {
    for (size_t i = 0; i < n; ++i) dest[i] = ascii_upper(src[i]);
    return;
  }
  for (size_t i = 0; i < n; ++i) dest[i] = convert_case(src[i], o.lower_alphabet, o.upper_alphabet);
}

char to_lower(char c) {
  const OptionsBlock& o = options_block();
  // Lower-casing always searches the alphabets, with no ASCII path.
  return convert_case(c, o.upper_alphabet, o.lower_alphabet);
}

void upper_text(char* text, size_t n) {
  if (n == 0) n = std::strlen(text);
  upper_copy(text, n, text);
}

void lower_text(char* text, size_t n) {
  if (n == 0) n = std::strlen(text);
  for (size_t i = 0; i < n; ++i) text[i] = to_lower(text[i]);
}

void collate_text(size_t n, char* dest, const char* src) {
  const bool to_end = n == 0;
  if (to_end) n = std::strlen(src);
  for (size_t i = 0; i < n; ++i) dest[i] = static_cast<char>(collated(src[i]));
  // The terminator is written only when n is 0; with a given n, dest is not terminated here.
  if (to_end) dest[n] = '\0';
}

int collated_compare(const char* a, const char* b, size_t n) {
  return compare_mapped(a, b, n, [](char c) { return c; });
}

int compare_text(const char* a, const char* b, size_t n) {
  return compare_mapped(a, b, n, [](char c) { return to_upper(c); });
}

int text_equal(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 1 : 0; }

void left_justify(char* text) {
  const size_t len = std::strlen(text);
  // "  AB" becomes "AB  ", keeping the same length.
  if (len == 0 || text[0] != ' ') return;
  size_t lead = 0;
  while (lead < len && text[lead] == ' ') ++lead;
  if (lead == len) return;
  std::memmove(text, text + lead, len - lead);
  std::memset(text + len - lead, ' ', lead);
}

void right_justify_n(char* text, size_t n) {
  if (n == 0 || text[n - 1] != ' ') return;
  size_t trail = 0;
  while (trail < n && text[n - 1 - trail] == ' ') ++trail;
  if (trail == n) return;
  // "AB  " becomes "  AB" within the same n characters.
  std::memmove(text + trail, text, n - trail);
  std::memset(text, ' ', trail);
}

void right_justify(char* text) { right_justify_n(text, std::strlen(text)); }

void fill_bytes(void* dest, size_t n, uint8_t value) { std::memset(dest, value, n); }

}  // namespace tvor
