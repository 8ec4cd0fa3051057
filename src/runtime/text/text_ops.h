// runtime/text: Text of fixed-width fields: trimming, padding, scanning, letter
// case.
//
// Text operations for fixed-width, blank-padded fields and the names they
// hold: trimming, padding, centring and scanning. Case conversion through the
// national alphabets is in values/text_utils.h, plain ASCII case in
// platform/ascii_case.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvor {

// Cuts after the last non-blank; the new length.
size_t rtrim(std::string& text);
// The text without its trailing blanks.
std::string trimmed(std::string_view text);
// A fixed-width field's text: up to its first zero byte, without trailing
// blanks.
std::string_view trimmed_field(std::string_view field);
// Appends blanks up to `length`; a longer text is left alone; 0 does nothing.
void pad_blanks(std::string& text, size_t length);
// The text filled with `fill` up to `width` characters; a longer text is kept
// whole (a fixed-width record field cuts it when it is written).
std::string padded(std::string text, size_t width, char fill = ' ');
// 1 when empty or only blanks.
int is_blank(std::string_view text);
// Moves the trimmed text to offset (length + 1 - trimmed) / 2, blank-padded
// to the length.
void centre_text(std::string& text);
// Cuts at the first `c`; the new length.
size_t cut_at(std::string& text, char c);
// n copies of c.
void fill_text(std::string& text, char c, size_t n);
// Position of the first character above 0x20 (or the end).
size_t skip_white(std::string_view text);
// Position of the first character other than c (or the end).
size_t skip_char(std::string_view text, char c);
// Position of the first c (or the end).
size_t first_of(std::string_view text, char c);
// Sign of the byte comparison (unsigned) of the first n bytes; a shorter text
// compares as if zero-terminated.
int compare_n(std::string_view a, std::string_view b, size_t n);
// Position of the last c in the area, or -1.
int64_t last_of(std::string_view area, char c);
// Position of the first digit / letter (or the end).
size_t first_digit(std::string_view text);
size_t first_letter(std::string_view text);
// Exactly `width` bytes of `field`, every zero byte a blank, into `out`;
// 1 when the field held no zero byte, else 0.
int field_to_text(const uint8_t* field, size_t width, std::string& out);
// Expands tabs to the next multiple of 8 outside quotes into exactly `width`
// characters (dropping the rest, blank-filling a short line). Nothing is done
// when `on` is false or width is 0.
void expand_tabs(bool on, std::string_view line, std::string& out, size_t width);

}  // namespace tvor
