// Text services shared by keys, pictures and numbers: case conversion through
// the national alphabets, collation, comparison, equality and justification.
// The alphabets and the collation table are those of the runtime's
// OptionsBlock. The n-th upper-case letter pairs with the n-th lower-case
// letter; when the alphabets differ in length, letters beyond the shorter one
// have no partner and stay unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvor {

// The upper-case partner of c, or c itself.
char to_upper(char c);

// Writes the upper-case forms of n characters of src to dest (which may be
// src itself).
void upper_copy(const char* src, size_t n, char* dest);

// The lower-case partner of c, or c itself.
char to_lower(char c);

// Convert n characters in place; n = 0 means up to the terminating zero.
void upper_text(char* text, size_t n);
void lower_text(char* text, size_t n);

// Writes the collation bytes of n source characters to dest; n = 0 means up to
// the terminating zero, which is then written too.
void collate_text(size_t n, char* dest, const char* src);

// Compares the collation bytes of a and b as unsigned numbers over n
// characters (n = 0: the length of a, and a text that ends first sorts
// first). Returns 0, -1 (a before b) or 1.
int collated_compare(const char* a, const char* b, size_t n);

// As collated_compare, on the upper-cased texts.
int compare_text(const char* a, const char* b, size_t n);

// 1 when both zero-terminated texts are equal byte for byte, else 0.
int text_equal(const char* a, const char* b);

// Moves a zero-terminated text left over its leading blanks, blank-filling the
// end; length unchanged. Nothing happens when the first character is not a
// blank or the text is all blanks.
void left_justify(char* text);

// Moves a zero-terminated text right over its trailing blanks, blank-filling
// the front; nothing happens when the last character is not a blank or the
// text is all blanks.
void right_justify(char* text);

// right_justify on the first n characters, ignoring any zero among them.
void right_justify_n(char* text, size_t n);

// Sets n bytes to value.
void fill_bytes(void* dest, size_t n, uint8_t value);

}  // namespace tvor
