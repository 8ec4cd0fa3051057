// Reading a value back from display text, the inverse of format_value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "values/picture.h"

namespace tvor {

// Longest display text taken without a picture (with one: its width).
constexpr size_t READ_VALUE_MAX_INPUT = 300;

// Room a caller's buffer needs for any result of read_value.
constexpr size_t READ_VALUE_OUTPUT_SIZE = 320;

// Reads display text laid out by `picture` (or free text when picture is null)
// and returns the value as plain text: a decimal number for numeric,
// scientific, pattern, string and no picture; the serial in decimal for date
// and time pictures ("0" when not valid). The text ends at its first zero byte.
// Never fails: unreadable parts read as 0.
std::string read_value(std::string_view display, const Picture* picture);

// The same into a caller's buffer of READ_VALUE_OUTPUT_SIZE bytes, zero-terminated.
void read_value(const char* display, size_t length, const Picture* picture, char* output);

}  // namespace tvor
