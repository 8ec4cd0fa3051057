// Code page 437, the character set of the 80x25 text screen, and Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvor {

// The Unicode character a terminal shows for a screen character.
char16_t cp437_to_unicode(uint8_t c);

// The screen character for a typed Unicode character, or -1 when code page 437
// has none. Control codes (below 0x20) have none: they are keys, not glyphs.
int unicode_to_cp437(uint32_t code_point);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, uint32_t code_point);

// A UTF-8 text as screen characters: each character as code page 437 has
// it, "?" for one it has not and for every byte of a broken sequence; an
// ASCII control code stays as it is.
std::string utf8_to_cp437(std::string_view text);

}  // namespace tvor
