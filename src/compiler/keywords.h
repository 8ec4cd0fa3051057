// The two keyword tables of the scanner: the code keyword table (also the list
// of reserved words for names) and the data keyword table.
#pragma once

#include <cstdint>
#include <string_view>

namespace tvor {

// Code of `word` (upper case) in the data keyword table, or TOK_NAME (127).
uint16_t data_keyword(std::string_view word);
// Code of `word` in the code keyword table, or TOK_NAME (127).
uint16_t code_keyword(std::string_view word);

}  // namespace tvor
