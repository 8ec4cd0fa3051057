// String constants of the source language ('It''s', '<13,10>', 'A{5}') and
// print tokens (@B, @CR, @FF, @LF with a count).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tvor {

constexpr size_t STRING_CONSTANT_MAX_BYTES = 256;

// Decodes a string constant token (with its quotes) into `out`.
// Returns 0, or -1 with `fault` set to the offset of the faulty character
// within the token text.
int decode_string(std::string_view token_text, std::string& out, size_t& fault);

// The canonical string constant (with its quotes) that decodes to `bytes`.
std::string encode_string(std::string_view bytes);

// The bytes a print token stands for (1 to 255), or false for an invalid one.
bool print_token_bytes(std::string_view token_text, std::string& out);

}  // namespace tvor
